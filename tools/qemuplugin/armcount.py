"""Runs an ARM Linux program under qemu-arm with the counting plugin (armcount.c) and reads the
plugin's report. The ARM tests and the benchmark's device model share it.

    run(plugin, [program, args...], align=True, coverage=True) -> (completed process, Report)
"""
import os
import subprocess
import tempfile


class Report:
    """What the plugin counted: the code range the program named, instructions executed in it
    (whole run and per frame mark), misaligned accesses, and how often each word ran."""

    def __init__(self, text):
        self.begin = self.end = 0
        self.executed = 0
        self.not_4_byte = 0
        self.frames = []
        self.misaligned = None  # None: not counted (align=off)
        self.misaligned_accesses = []  # (instruction offset in the range, address, size, "load"/"store")
        self.ran = {}  # offset of a word in the range -> times it ran
        self.marks_lost = False
        for line in text.splitlines():
            f = line.split()
            if not f:
                continue
            if f[0] == "range":
                self.begin, self.end = int(f[1], 16), int(f[2], 16)
            elif f[0] == "executed":
                self.executed = int(f[1])
            elif f[0] == "not-4-byte-instructions":
                self.not_4_byte = int(f[1])
            elif f[0] == "frame":
                self.frames.append(int(f[2]))
            elif f[0] == "marks-lost":
                self.marks_lost = True
            elif f[0] == "misaligned":
                self.misaligned = int(f[1])
            elif f[0] == "misaligned-access":
                self.misaligned_accesses.append((int(f[2], 16) - self.begin, int(f[4], 16), int(f[6]), f[7]))
            elif f[0] == "ran":
                self.ran[int(f[1], 16)] = int(f[2])
        if self.end == 0:
            raise RuntimeError("the program named no code range to the plugin")


def run(plugin, command, align=False, coverage=False, cpu="pxa270", timeout=None):
    """Runs command (program and arguments) on an emulated CPU with the plugin; returns the
    completed process (text output captured) and the plugin's Report."""
    with tempfile.TemporaryDirectory(prefix="armcount-") as work:
        out = os.path.join(work, "report")
        options = "out=%s,align=%s,coverage=%s" % (out, "on" if align else "off", "on" if coverage else "off")
        done = subprocess.run(["qemu-arm", "-cpu", cpu, "-plugin", "%s,%s" % (plugin, options)] + list(command),
                              capture_output=True, text=True, timeout=timeout)
        if not os.path.exists(out):
            raise RuntimeError("the plugin wrote no report (exit %d): %s" % (done.returncode, done.stderr[-2000:]))
        with open(out) as f:
            return done, Report(f.read())
