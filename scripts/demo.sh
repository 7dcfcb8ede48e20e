#!/usr/bin/env bash
# The main job: the emulated handheld and Quorvant.exe, connected through the stand-in RAPI.
#
#   bash scripts/demo.sh [--size WIDTHxHEIGHT] [--name NAME]   (240x320 by default)
#
# With a usable display (DISPLAY reachable, not CI) the viewer opens there: choose
# File > Connect and work the handheld; closing the viewer stops everything. Without one it
# runs in a Wine virtual desktop on its own Xvfb, connects, taps, types and draws on the
# handheld through the viewer, writes screenshots of both and prints a short summary. The run
# itself is tools/harness/demo.py, with the session the end-to-end tests use; everything it
# starts is stopped by pid (wineserver -k only for the prefixes made here). NAME (default
# demo) names the run's folder BUILD/NAME and its prefixes, so that two runs never meet.
# QUORVANT_SKIP_BUILD=1 runs the build as it is.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUORVANT_BUILD:-$root/build}
export QUORVANT_BUILD=$build
size=240x320
name=demo
usage() { echo "usage: bash scripts/demo.sh [--size WIDTHxHEIGHT] [--name NAME]" >&2; exit 2; }
while [ $# -gt 0 ]; do
  case "$1" in
    --size) size=${2:?--size needs WIDTHxHEIGHT}; shift 2 ;;
    --size=*) size=${1#--size=}; shift ;;
    --name) name=${2:?--name needs a name}; shift 2 ;;
    --name=*) name=${1#--name=}; shift ;;
    *) usage ;;
  esac
done
case "$name" in '' | *[!A-Za-z0-9_-]*) usage ;; esac

cd "$root/tools"
# A size the demo cannot serve is refused before anything is built or started.
python3 -B -m harness.demo --check-size --size="$size" || exit

# shellcheck source=../tools/wine-env.sh
source "$root/tools/wine-env.sh"
# Everything the harness starts carries this mark. The harness ends what it started on TERM,
# HUP and Ctrl+C; the exit here ends what carries the mark still, after the harness was killed
# or cut off. What a run killed with this script left behind, the next run of NAME ends first.
qv_end_orphans QV_DEMO_OWNER "$build/$name" 30
export QV_DEMO_OWNER
QV_DEMO_OWNER=$(qv_owner_mark "$build/$name")
harness_pid=
stop_everything() {
  # The harness's own stop ends the viewer and the handheld in order; given time for that.
  qv_terminate "$harness_pid" 60
  qv_end_marked "QV_DEMO_OWNER=$QV_DEMO_OWNER" 30 || true
}
qv_on_exit stop_everything

[ -n "${QUORVANT_SKIP_BUILD:-}" ] || qv_waited bash "$root/scripts/build.sh"
# In the background and waited for, so that the exit knows its pid.
python3 -B -m harness.demo --size="$size" --name "$name" &
harness_pid=$!
status=0
wait "$harness_pid" || status=$?
harness_pid=
exit "$status"
