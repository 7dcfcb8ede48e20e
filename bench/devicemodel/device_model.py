#!/usr/bin/env python3
"""The handheld's CPU per frame, as a model for planning.

Runs DeviceModel (the device library's screen request built natively by the build's model
tree, build/model) under Callgrind on every screen snapshot the benchmark saved, and the
handheld's own ARM Pellisard.dll in the ARM loader under qemu-arm with the counting plugin
(tools/qemuplugin), built at each of ARM_LEVELS from the build's sources and toolchain in trees
of its own (build/device-model/arm-Os, ...); prints the instructions of one frame per stage,
the counts, the DLL's size at each level and which of them ships (build/bin/arm), the frames
per second a handheld CPU of the stated clock could serve at the stated cycles per
instruction, from the shipped level's count, and how long each count took.

    device_model.py BUILD_DIR RESULTS_DIR

Snapshots are RESULTS_DIR/screen-WxH-KIND.bmp (16 bits per pixel, as the benchmark saves them).
"""
import os
import re
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tools", "qemuplugin"))
import armcount  # noqa: E402

CLOCK_HZ = 400e6
CPI = 2.0
CPI_RANGE = (1.5, 3.0)
SIZES = ["240x320", "480x640", "800x480"]
KINDS = ["ui", "photo", "blank"]
# The optimisation levels the ARM DLL is counted at, side by side.
ARM_LEVELS = ["-Os", "-O2"]


def model_exe(build_dir):
    """The device model the build made (scripts/build.sh builds it with everything else)."""
    exe = os.path.join(build_dir, "model", "bin", "DeviceModel")
    if not os.access(exe, os.X_OK):
        raise FileNotFoundError("%s is not built (scripts/build.sh builds it)" % exe)
    return exe


def arm_paths(build_dir):
    loader = os.path.join(build_dir, "tests", "arm", "loader", "arm_loader")
    dll = os.path.join(build_dir, "bin", "arm", "Pellisard.dll")
    plugin = os.path.join(build_dir, "tools", "qemuplugin", "libarmcount.so")
    return loader, dll, plugin


def ce_binutils():
    return os.environ.get("QUORVANT_CE_BINUTILS") or subprocess.run(
        ["bash", os.path.join(ROOT, "scripts", "arm-toolchain.sh")], check=True, capture_output=True,
        text=True).stdout.strip()


def arm_dll_at(build_dir, level):
    """The ARM DLL built at an optimisation level (as the build's ARM tree makes it, with that
    level in place of its own) in a tree of the device model's; returns its path."""
    tree = os.path.join(build_dir, "device-model", "arm" + level)
    flags = "%s -DNDEBUG" % level
    for command in (["cmake", "-S", ROOT, "-B", tree, "-DCMAKE_TOOLCHAIN_FILE=%s/cmake/arm-wince-clang.cmake" % ROOT,
                     "-DCMAKE_BUILD_TYPE=Release", "-DCMAKE_C_FLAGS_RELEASE=" + flags,
                     "-DCMAKE_CXX_FLAGS_RELEASE=" + flags, "-DQUORVANT_CE_BINUTILS=" + ce_binutils(),
                     "-DQUORVANT_BIN_DIR=%s/bin" % tree],
                    ["cmake", "--build", tree, "-j%d" % (os.cpu_count() or 1)]):
        run = subprocess.run(command, capture_output=True, text=True)
        if run.returncode != 0:
            raise RuntimeError("building the ARM DLL at %s failed: %s" % (level, (run.stdout + run.stderr)[-2000:]))
    return os.path.join(tree, "bin", "Pellisard.dll")


def count_arm_frame(build_dir, bmp, dll=None):
    """Instructions of the ARM DLL's own code (its mapped code section: the device library, its
    zlib and its runtime helpers; not the loader's coredll stand-ins) in its second frame of the
    snapshot on an emulated XScale. The loader marks each command read to the plugin, so the
    second frame is what runs between the second and third marks. The DLL is the build's
    unless one is given. Returns (instructions, compressed bytes, the plugin's report)."""
    loader, shipped, plugin = arm_paths(build_dir)
    done, report = armcount.run(plugin, [loader, dll or shipped, "--frames", bmp])
    if done.returncode != 0 or len(report.frames) < 3:
        raise RuntimeError("the ARM loader failed on %s: %s" % (bmp, done.stdout[-2000:]))
    return report.frames[1], int(re.search(r"compressed (\d+)", done.stdout).group(1)), report


def arm_isa(build_dir):
    """What the ARM DLL's code was built for, read from the code: returns through bx are
    ARMv4T's interworking; an ARMv4 build (mov pc, lr) has none."""
    _, dll, _ = arm_paths(build_dir)
    objdump = os.path.join(ce_binutils(), "bin", "arm-mingw32ce-objdump")
    text = subprocess.run([objdump, "-d", dll], check=True, capture_output=True, text=True).stdout
    bx = len(re.findall(r"^\s*[0-9a-f]+:\s+[0-9a-f]{8}\s+bx", text, re.M))
    return "ARMv4T (%d bx)" % bx if bx else "ARMv4 (no bx)"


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
    started = time.monotonic()
    dlls = {level: arm_dll_at(build_dir, level) for level in ARM_LEVELS}
    build_s = time.monotonic() - started
    with open(arm_paths(build_dir)[1], "rb") as f:
        shipped_bytes = f.read()
    sizes, shipped = {}, None
    for level, dll in dlls.items():
        with open(dll, "rb") as f:
            data = f.read()
        sizes[level] = len(data)
        if data == shipped_bytes:
            shipped = level
    if shipped is None:
        raise RuntimeError("the build's ARM DLL is none of the levels' DLLs %s" % ", ".join(ARM_LEVELS))
    rows = []
    for size in SIZES:
        for kind in KINDS:
            bmp = os.path.join(results, "screen-%s-%s.bmp" % (size, kind))
            if os.path.exists(bmp):
                started = time.monotonic()
                c = count_frame(exe, bmp, work)
                c["callgrind_s"] = time.monotonic() - started
                started = time.monotonic()
                for level, dll in dlls.items():
                    c[level], arm_compressed, _ = count_arm_frame(build_dir, bmp, dll)
                    if arm_compressed != c["compressed"]:
                        raise RuntimeError("the ARM DLL at %s compressed %s to %d bytes, the model to %d" %
                                           (level, bmp, arm_compressed, c["compressed"]))
                c["arm"] = c[shipped]
                c["qemu_s"] = time.monotonic() - started
                rows.append((size, kind, c))
    if not rows:
        print("device model: no screen snapshots in %s" % results, file=sys.stderr)
        return 1
    lo, hi = CPI_RANGE
    isa = arm_isa(build_dir)
    print("Device model (a model for planning, not a measurement): instructions of one frame of the device "
          "library. The stages are counted by Callgrind on a native x86-64 build of its screen request (g++ -O2, "
          "the system's zlib), with the screen copy replaced by row copies of the snapshot. The ARM count is the "
          "handheld's own Pellisard.dll (code built for %s; its zlib) run by the ARM loader under qemu-arm as an "
          "XScale, the same snapshot served by the loader's screen: the instructions of the DLL's own code "
          "(device library, zlib, runtime helpers; not the loader's coredll stand-ins), counted by our qemu "
          "plugin. Frames per second = %.0f MHz / (ARM instructions x CPI) at CPI %.1f (range %.1f to %.1f), "
          "with the desktop link and the screen read of the real device not counted.\n"
          % (isa, CLOCK_HZ / 1e6, CPI, lo, hi))
    levels = ARM_LEVELS
    print("The ARM DLL at each level: %s; the build ships %s, and the frames per second are its.\n" % (
        ", ".join("%s %s bytes" % (level, "{:,}".format(sizes[level])) for level in levels), shipped))
    print("| screen | kind | compressed bytes | capture copy | payload layout and the rest | compress | "
          "x86-64 instructions per frame | %s | %s | model: frames/s at %.0f MHz, CPI %.1f (CPI %.1f to %.1f) |" % (
              " | ".join("ARM %s instructions per frame" % level for level in levels),
              " | ".join("ARM %s / x86-64" % level for level in levels), CLOCK_HZ / 1e6, CPI, hi, lo))
    print("|---|---|---:|---:|---:|---:|---:|%s%s---:|" % ("---:|" * len(levels), "---:|" * len(levels)))
    for size, kind, c in rows:
        print("| %s | %s | %d | %s | %s | %s | %s | %s | %s | %.1f (%.1f to %.1f) |" % (
            size, kind, c["compressed"], "{:,}".format(c["copy"]), "{:,}".format(c["rest"]),
            "{:,}".format(c["compress"]), "{:,}".format(c["total"]),
            " | ".join("{:,}".format(c[level]) for level in levels),
            " | ".join("%.3f" % (c[level] / c["total"]) for level in levels),
            fps(c["arm"], CPI), fps(c["arm"], hi), fps(c["arm"], lo)))
    print()
    print("Time of the device model's counts (wall, s; the ARM DLLs at %s built in %.1f s):\n"
          % (" and ".join(levels), build_s))
    print("| screen | kind | Callgrind (x86-64 model) | qemu-arm with the plugin (%s) |" % ", ".join(levels))
    print("|---|---|---:|---:|")
    for size, kind, c in rows:
        print("| %s | %s | %.1f | %.1f |" % (size, kind, c["callgrind_s"], c["qemu_s"]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
