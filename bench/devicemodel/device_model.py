#!/usr/bin/env python3
"""The handheld's CPU per frame, as a model for planning.

Builds DeviceModel (the device library's screen request compiled natively with the host g++
and zlib), runs it under Callgrind on every screen snapshot the benchmark saved, and prints
the instructions of one frame per stage with the frames per second a handheld CPU of the
stated clock could serve at the stated cycles per instruction.

    device_model.py BUILD_DIR RESULTS_DIR

Snapshots are RESULTS_DIR/screen-WxH-KIND.bmp (16 bits per pixel, as the benchmark saves them).
"""
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
SOURCES = ["device/ScreenCapture.cpp", "device/ScreenServer.cpp", "device/InputInjection.cpp",
           "common/DIBSection.cpp", "common/FrameCodec.cpp", "common/GrowBuffer.cpp", "common/ImageHeader.cpp", "bench/devicemodel/DeviceModelMain.cpp"]
CLOCK_HZ = 400e6
CPI = 2.0
CPI_RANGE = (1.5, 3.0)
SIZES = ["240x320", "480x640", "800x480"]
KINDS = ["ui", "photo", "blank"]


def build(out_dir):
    exe = os.path.join(out_dir, "DeviceModel")
    command = ["g++", "-O2", "-std=c++17", "-I", os.path.join(HERE, "include"), "-I", os.path.join(ROOT, "common"),
               "-I", os.path.join(ROOT, "device")] + [os.path.join(ROOT, s) for s in SOURCES] + ["-lz", "-o", exe]
    subprocess.run(command, check=True)
    return exe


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
    exe = build(work)
    rows = []
    for size in SIZES:
        for kind in KINDS:
            bmp = os.path.join(results, "screen-%s-%s.bmp" % (size, kind))
            if os.path.exists(bmp):
                rows.append((size, kind, count_frame(exe, bmp, work)))
    if not rows:
        print("device model: no screen snapshots in %s" % results, file=sys.stderr)
        return 1
    lo, hi = CPI_RANGE
    print("Device model (a model for planning, not a measurement): instructions of one frame of the device "
          "library, counted by Callgrind on a native x86-64 build of its screen request (g++ -O2, the system's "
          "zlib), with the screen copy replaced by row copies of the snapshot of that row's screen. "
          "Frames per second = %.0f MHz / (instructions x CPI), assuming the handheld's ARM runs the same number "
          "of instructions at CPI %.1f (range %.1f to %.1f), with the desktop link and the screen read of the real "
          "device not counted.\n" % (CLOCK_HZ / 1e6, CPI, lo, hi))
    print("| screen | kind | compressed bytes | capture copy | payload layout and the rest | compress | "
          "instructions per frame | model: frames/s at %.0f MHz, CPI %.1f (CPI %.1f to %.1f) |"
          % (CLOCK_HZ / 1e6, CPI, hi, lo))
    print("|---|---|---:|---:|---:|---:|---:|---:|")
    for size, kind, c in rows:
        print("| %s | %s | %d | %s | %s | %s | %s | %.1f (%.1f to %.1f) |" % (
            size, kind, c["compressed"], "{:,}".format(c["copy"]), "{:,}".format(c["rest"]),
            "{:,}".format(c["compress"]), "{:,}".format(c["total"]), fps(c["total"], CPI), fps(c["total"], hi),
            fps(c["total"], lo)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
