#!/usr/bin/env python3
"""The handheld's CPU per frame, as a model for planning.

Runs DeviceModel (the device library's screen request built natively by the build's model
tree, build/model) under Callgrind on every screen snapshot the benchmark saved, and the
handheld's own ARM Pellisard.dll (build/bin/arm) in the ARM loader under qemu-arm, one
instruction per trace line; prints the instructions of one frame per stage, both counts, and
the frames per second a handheld CPU of the stated clock could serve at the stated cycles per
instruction, from the ARM count.

    device_model.py BUILD_DIR RESULTS_DIR

Snapshots are RESULTS_DIR/screen-WxH-KIND.bmp (16 bits per pixel, as the benchmark saves them).
"""
import os
import re
import subprocess
import sys
import tempfile

CLOCK_HZ = 400e6
CPI = 2.0
CPI_RANGE = (1.5, 3.0)
SIZES = ["240x320", "480x640", "800x480"]
KINDS = ["ui", "photo", "blank"]


def model_exe(build_dir):
    """The device model the build made (scripts/build.sh builds it with everything else)."""
    exe = os.path.join(build_dir, "model", "bin", "DeviceModel")
    if not os.access(exe, os.X_OK):
        raise FileNotFoundError("%s is not built (scripts/build.sh builds it)" % exe)
    return exe


def count_arm_frame(build_dir, bmp):
    """Instructions the ARM DLL's second frame of the snapshot costs on an emulated XScale:
    qemu-arm logs one line per executed instruction (-singlestep, unchained), and the loader
    calls FrameBoundary before each command read, so the second frame is what runs between
    its second and third calls (the command read, the frame, its writes). Returns
    (instructions, compressed bytes)."""
    loader = os.path.join(build_dir, "tests", "arm", "loader", "arm_loader")
    dll = os.path.join(build_dir, "bin", "arm", "Pellisard.dll")
    plain = subprocess.run(["qemu-arm", "-cpu", "pxa270", loader, dll, "--frames", bmp], check=True,
                           capture_output=True, text=True).stdout
    compressed = int(re.search(r"compressed (\d+)", plain).group(1))
    boundary = b"/%08x/" % int(re.search(r"frame boundary (0x[0-9a-f]+)", plain).group(1), 16)
    with tempfile.TemporaryDirectory() as work:
        fifo = os.path.join(work, "trace")
        os.mkfifo(fifo)
        qemu = subprocess.Popen(["qemu-arm", "-cpu", "pxa270", "-singlestep", "-d", "exec,nochain", "-D", fifo,
                                 loader, dll, "--frames", bmp], stdout=subprocess.DEVNULL)
        seen, count = 0, 0
        with open(fifo, "rb") as trace:
            for line in trace:
                if boundary in line:
                    seen += 1
                elif seen == 2:
                    count += 1
        if qemu.wait() != 0 or seen < 3:
            raise RuntimeError("the ARM loader's traced run failed on %s" % bmp)
    return count, compressed


def inclusive_counts(dump):
    """Function name -> inclusive instruction count, from a Callgrind dump."""
    text = subprocess.run(["callgrind_annotate", "--inclusive=yes", "--threshold=100", dump], check=True,
                          capture_output=True, text=True).stdout
    counts = {}
    for line in text.splitlines():
        m = re.match(r"\s*([\d,]+) \([^)]*\)\s+\S*?:(.+?) \[", line)
        if m:
            counts.setdefault(m.group(2), int(m.group(1).replace(",", "")))
    return counts


def count_frame(exe, bmp, work):
    out = os.path.join(work, "callgrind.out")
    for f in os.listdir(work):
        if f.startswith("callgrind.out"):
            os.remove(os.path.join(work, f))
    run = subprocess.run(["valgrind", "--tool=callgrind", "--dump-instr=no", "--callgrind-out-file=" + out, exe, bmp],
                         check=True, capture_output=True, text=True)
    compressed = int(re.search(r"compressed (\d+)", run.stdout).group(1))
    counts = inclusive_counts(out + ".1")  # the dump of the second frame alone
    total = counts["CScreenServer::SendScreen()"]
    copy = counts.get("ModelCaptureCopy", 0)
    packed = counts.get("ModelCompress", 0)
    return {"total": total, "copy": copy, "compress": packed, "rest": total - copy - packed,
            "compressed": compressed}


def fps(instructions, cpi):
    return CLOCK_HZ / (instructions * cpi)


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    build_dir, results = sys.argv[1], sys.argv[2]
    work = os.path.join(build_dir, "device-model")
    os.makedirs(work, exist_ok=True)
    exe = model_exe(build_dir)
    rows = []
    for size in SIZES:
        for kind in KINDS:
            bmp = os.path.join(results, "screen-%s-%s.bmp" % (size, kind))
            if os.path.exists(bmp):
                c = count_frame(exe, bmp, work)
                c["arm"], arm_compressed = count_arm_frame(build_dir, bmp)
                if arm_compressed != c["compressed"]:
                    raise RuntimeError("the ARM DLL compressed %s to %d bytes, the model to %d" %
                                       (bmp, arm_compressed, c["compressed"]))
                rows.append((size, kind, c))
    if not rows:
        print("device model: no screen snapshots in %s" % results, file=sys.stderr)
        return 1
    lo, hi = CPI_RANGE
    print("Device model (a model for planning, not a measurement): instructions of one frame of the device "
          "library. The stages are counted by Callgrind on a native x86-64 build of its screen request (g++ -O2, "
          "the system's zlib), with the screen copy replaced by row copies of the snapshot. The ARM count is the "
          "handheld's own Pellisard.dll (ARMv4T, its zlib) run by the ARM loader under qemu-arm as an XScale, "
          "the same snapshot served by the loader's screen, one trace line per instruction. "
          "Frames per second = %.0f MHz / (ARM instructions x CPI) at CPI %.1f (range %.1f to %.1f), with the "
          "desktop link and the screen read of the real device not counted.\n" % (CLOCK_HZ / 1e6, CPI, lo, hi))
    print("| screen | kind | compressed bytes | capture copy | payload layout and the rest | compress | "
          "x86-64 instructions per frame | ARM instructions per frame | ARM / x86-64 | "
          "model: frames/s at %.0f MHz, CPI %.1f (CPI %.1f to %.1f) |" % (CLOCK_HZ / 1e6, CPI, hi, lo))
    print("|---|---|---:|---:|---:|---:|---:|---:|---:|---:|")
    for size, kind, c in rows:
        print("| %s | %s | %d | %s | %s | %s | %s | %s | %.2f | %.1f (%.1f to %.1f) |" % (
            size, kind, c["compressed"], "{:,}".format(c["copy"]), "{:,}".format(c["rest"]),
            "{:,}".format(c["compress"]), "{:,}".format(c["total"]), "{:,}".format(c["arm"]),
            c["arm"] / c["total"], fps(c["arm"], CPI), fps(c["arm"], hi), fps(c["arm"], lo)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
