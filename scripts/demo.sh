#!/usr/bin/env bash
# The main job: the emulated handheld and Quorvant.exe, connected through the stand-in RAPI.
#
#   bash scripts/demo.sh [--size WIDTHxHEIGHT]     (240x320 by default)
#
# With a usable display (DISPLAY reachable, not CI) the viewer opens there: choose
# File > Connect and work the handheld; closing the viewer stops everything. Without one it
# runs on its own Xvfb, connects, taps, types and draws on the handheld through the viewer,
# writes screenshots of both and prints a short summary. Everything started here is stopped
# by pid (wineserver -k only for the prefixes made here).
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

bash "$root/scripts/build.sh"
bin=$build/bin
out=$build/demo
mkdir -p "$out"
rm -f "$out"/*.png "$out"/meter.*

# shellcheck source=lib/wine-env.sh
source "$root/scripts/lib/wine-env.sh"
handheld_state=$out/handheld.env
meter_pid=""
cleanup() {
  set +e
  [ -n "$meter_pid" ] && kill "$meter_pid" 2>/dev/null && wait "$meter_pid" 2>/dev/null
  [ -f "$handheld_state" ] && QUORVANT_HANDHELD_STATE=$handheld_state bash "$root/emulator/handheld.sh" stop >/dev/null
  qv_env_cleanup
}
trap cleanup EXIT

# The handheld, on a free port.
QUORVANT_HANDHELD_STATE=$handheld_state QUORVANT_RAPI_PORT=0 bash "$root/emulator/handheld.sh" start "$size" >/dev/null
# shellcheck disable=SC1090
source "$handheld_state"

# The frame meter sits between the viewer's RAPI.DLL and the service and counts what crosses.
python3 -B "$root/tests/e2e/harness/framemeter.py" --target "$QV_HANDHELD_PORT" \
  --port-file "$out/meter.port" --stats-file "$out/meter.json" &
meter_pid=$!
for _ in $(seq 100); do [ -s "$out/meter.port" ] && break; sleep 0.1; done
[ -s "$out/meter.port" ] || { echo "demo: the frame meter did not start" >&2; exit 1; }
viewer_port=$(tr -dc 0-9 <"$out/meter.port")

interactive=0
if [ -z "${CI:-}" ] && [ -n "${DISPLAY:-}" ] && xdotool getdisplaygeometry >/dev/null 2>&1; then
  interactive=1
  viewer_display=$DISPLAY
else
  qv_start_xvfb 1024x768
  viewer_display=$QV_DISPLAY
fi
viewer_prefix=$build/wine/demo-viewer
QV_DISPLAY=$viewer_display qv_prefix_init "$viewer_prefix"
QV_DISPLAY=$viewer_display qv_start_wineserver "$viewer_prefix"
vwine() { DISPLAY=$viewer_display WINEPREFIX=$viewer_prefix QUORVANT_RAPI_PORT=$viewer_port wine "$@"; }

summary() {
  python3 - "$out/meter.json" <<'PY'
import json, sys
s = json.load(open(sys.argv[1]))
print("Frames received: %d over %d connection(s)" % (s["frames"], s["connections"]))
if s["frames"]:
    print("Compressed bytes per frame: %.0f on average (%d bytes in all)"
          % (s["bytes_per_frame"], s["compressed_bytes"]))
print("Input records sent to the handheld: %d" % s["inputs"])
if s["last_size"]:
    print("Frame size: %dx%d" % tuple(s["last_size"]))
PY
}

if [ "$interactive" -eq 1 ]; then
  echo "Handheld $size on display $QV_HANDHELD_DISPLAY; the viewer opens on $viewer_display."
  echo "Choose File > Connect, then tap, drag and type in the view. Close the viewer to stop."
  vwine "$bin/Quorvant.exe" </dev/null >/dev/null 2>&1 || true
  sleep 1.2 # the meter writes its counts every second
  summary
  exit 0
fi

echo "No usable display: running headless on Xvfb $viewer_display (handheld on $QV_HANDHELD_DISPLAY)."
vwine "$bin/Quorvant.exe" </dev/null >/dev/null 2>&1 &
viewer_pid=$!
driver() { vwine "$bin/QvDriver.exe" "$@" </dev/null 2>/dev/null | tr -d '\r' | grep -v '^ok$' || true; }

# The viewer's frame and view, once the view is laid out (client area in screen coordinates).
frame="" client=""
for _ in $(seq 100); do
  read -r frame view l t r b <<<"$(driver viewer 200 |
    sed -nE 's/^frame=([0-9]+) view=([0-9]+) pid=[0-9]+ client=([-0-9]+),([-0-9]+),([-0-9]+),([-0-9]+).*/\1 \2 \3 \4 \5 \6/p')" || true
  if [ -n "${r:-}" ] && [ "$r" -gt "$l" ]; then client=$l,$t; break; fi
  sleep 0.1
done
[ -n "$client" ] || { echo "demo: the viewer window did not appear" >&2; exit 1; }
IFS=, read -r vx vy <<<"$client"

# File > Connect, as the menu sends it.
driver send "$frame" 0x0111 32775 0 15000 >/dev/null
sleep 1

demo_field() { awk -v k="$1" '$1 == k { $1 = ""; print substr($0, 2) }' "$QV_HANDHELD_DEMO_STATE"; }
vxdo() { DISPLAY=$viewer_display xdotool "$@"; }
taps_before=$(demo_field taps)
read -r bx by bw bh <<<"$(demo_field button)"
read -r ex ey ew eh <<<"$(demo_field edit)"
read -r sx sy sw sh <<<"$(demo_field sketch)"
driver foreground "$frame" >/dev/null || true
# Two taps on the button, a tap in the text box and a few keys, a stroke in the drawing area.
vxdo mousemove $((vx + bx + bw / 2)) $((vy + by + bh / 2)) click 1
sleep 0.8 # longer than a double click
vxdo click 1
sleep 0.3
vxdo mousemove $((vx + ex + ew / 2)) $((vy + ey + eh / 2)) click 1
vxdo type --delay 80 "Hello from Quorvant"
vxdo mousemove $((vx + sx + 12)) $((vy + sy + sh - 12)) mousedown 1
for i in $(seq 1 12); do
  vxdo mousemove $((vx + sx + 12 + i * (sw - 24) / 12)) $((vy + sy + sh - 12 - i * (sh - 24) / 12))
  sleep 0.03
done
vxdo mouseup 1
sleep 1.5

import -display "$viewer_display" -window root "$out/viewer.png"
import -display "$QV_HANDHELD_DISPLAY" -window root -crop "$(demo_field screen | tr ' ' x)+0+0" +repage "$out/handheld.png"

# Closing the viewer ends the connection; its exit code is 1 after a normal close.
driver post "$frame" 0x0010 0 0 >/dev/null
code=0
wait "$viewer_pid" || code=$?
sleep 1.2

echo "Screenshots: $out/viewer.png (the viewer) and $out/handheld.png (the handheld's own screen)"
echo "Taps counted on the handheld: $taps_before -> $(demo_field taps); its text box: \"$(demo_field text)\""
echo "Viewer exit code: $code"
summary
