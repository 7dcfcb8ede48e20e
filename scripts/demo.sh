#!/usr/bin/env bash
# The main job: the emulated handheld and Quorvant.exe, connected through the stand-in RAPI.
#
#   bash scripts/demo.sh [--size WIDTHxHEIGHT]     (240x320 by default)
#
# With a usable display (DISPLAY reachable, not CI) the viewer opens there: choose
# File > Connect and work the handheld; closing the viewer stops everything. Without one it
# runs in a Wine virtual desktop on its own Xvfb, connects, taps, types and draws on the
# handheld through the viewer, writes screenshots of both and prints a short summary. The run
# itself is tools/harness/demo.py, with the session the end-to-end tests use; everything it
# starts is stopped by pid (wineserver -k only for the prefixes made here).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUORVANT_BUILD:-$root/build}
export QUORVANT_BUILD=$build
size=240x320
while [ $# -gt 0 ]; do
  case "$1" in
    --size) size=${2:?--size needs WIDTHxHEIGHT}; shift 2 ;;
    --size=*) size=${1#--size=}; shift ;;
    *) echo "usage: bash scripts/demo.sh [--size WIDTHxHEIGHT]" >&2; exit 2 ;;
  esac
done

cd "$root/tools"
# A size the demo cannot serve is refused before anything is built or started.
python3 -B -m harness.demo --check-size --size="$size" || exit
bash "$root/scripts/build.sh"
exec python3 -B -m harness.demo --size="$size"
