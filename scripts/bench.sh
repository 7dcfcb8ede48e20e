#!/usr/bin/env bash
# Builds and runs the frame-pipeline benchmark headless and prints its markdown table.
#
# The handheld and the viewer each get their own Xvfb display and Wine prefix: in one prefix
# the screen metrics of every process follow the newest virtual desktop. For every screen
# size and kind, BenchDevice.exe makes a virtual desktop of that size in the handheld's
# prefix, covers it with the content, and serves the device library's CScreenServer beside
# the shipped device service; FramePipelineBench.exe then drives the real view against both.
# Both write raw rows; bench/report.py joins them and prints the tables. At the end,
# bench/devicemodel counts the instructions the device library spends per frame on the saved
# screens. The time each step took is printed at the end. Everything started here is stopped
# by pid.
#
# Environment: QUORVANT_BUILD (default build-bench), QV_BENCH_FRAMES (frames per median,
# default 60, at least 30), QV_BENCH_SIZES, QV_BENCH_KINDS (space-separated subsets).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUORVANT_BUILD:-$root/build-bench}
export QUORVANT_BUILD=$build
frames=${QV_BENCH_FRAMES:-60}
read -r -a sizes <<<"${QV_BENCH_SIZES:-240x320 480x640 800x480}"
read -r -a kinds <<<"${QV_BENCH_KINDS:-ui photo blank}"

# step NAME: the wall time since the previous step (or the start) was NAME's.
step_names=()
step_seconds=()
step_start=$EPOCHREALTIME
step() {
  local now=$EPOCHREALTIME
  step_names+=("$1")
  step_seconds+=("$(awk -v a="$step_start" -v b="$now" 'BEGIN { printf "%.1f", b - a }')")
  step_start=$now
}
bench_start=$EPOCHREALTIME

# shellcheck source=../tools/wine-env.sh
source "$root/tools/wine-env.sh"
# Everything started from here carries this mark: Wine's own programs leave our session and
# outlive servers ended with it, and the exit ends them too. What a run killed too hard for
# that left behind, the next run ends first.
qv_end_orphans QV_BENCH_OWNER "$build" 30
export QV_BENCH_OWNER
QV_BENCH_OWNER=$(qv_owner_mark "$build")
stop_everything() {
  qv_env_cleanup
  qv_end_marked "QV_BENCH_OWNER=$QV_BENCH_OWNER" 30 || true
}
qv_on_exit stop_everything

mkdir -p "$build"
if ! qv_waited bash "$root/scripts/build.sh" >"$build/bench-build.log" 2>&1; then
  tail -40 "$build/bench-build.log" >&2
  exit 1
fi
step "build (scripts/build.sh)"

bin=$build/bin
out=$build/bench-results
mkdir -p "$out"
rm -f "$out"/*.txt "$out"/*.tsv "$out"/*.log "$out"/*.dib "$out"/*.bmp "$out"/*.png "$out"/*.md

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

qv_start_xvfb 1280x1024
viewer_display=$QV_DISPLAY
viewer_prefix=$build/wine/bench-viewer
qv_prefix_init "$viewer_prefix"
qv_start_wineserver "$viewer_prefix"

# Large enough for the largest virtual desktop; only one exists at a time.
qv_start_xvfb 1024x768
device_display=$QV_DISPLAY
device_prefix=$build/wine/bench-device
qv_prefix_init "$device_prefix"
qv_start_wineserver "$device_prefix"
step "displays, Wine prefixes and servers"

load_start=$(cut -d' ' -f1-3 /proc/loadavg)
status=0
for size in "${sizes[@]}"; do
  for kind in "${kinds[@]}"; do
    host_port=$(free_port)
    service_port=$(free_port)
    floor_port=$(free_port)
    # Injected moves are undone while the X pointer lies outside the handheld's desktop.
    DISPLAY=$device_display xdotool mousemove 1 1 2>/dev/null || true

    WINEPREFIX=$device_prefix DISPLAY=$device_display QUORVANT_RAPI_PORT=$service_port \
      wine "$bin/BenchDevice.exe" launch "bench$size$kind" "${size%x*}" "${size#*x}" \
      serve "$kind" "$host_port" "$floor_port" "$frames" "$(qv_winpath "$out/device-$size-$kind.tsv")" \
      "$(qv_winpath "$out/screen-$size-$kind.dib")" "$(qv_winpath "$bin/RapiService.exe")" \
      </dev/null >"$out/device-$size-$kind.log" 2>&1 &
    device_pid=$!

    printf '%s\t%s\t%s\n' "$size" "$kind" "$(cut -d' ' -f1 /proc/loadavg)" >>"$out/rows.tsv"
    if ! WINEPREFIX=$viewer_prefix DISPLAY=$viewer_display QUORVANT_RAPI_PORT=$service_port \
      qv_waited wine "$bin/FramePipelineBench.exe" "${size%x*}" "${size#*x}" "$host_port" "$floor_port" "$frames" \
      "$(qv_winpath "$out/viewer-$size-$kind.tsv")" </dev/null; then
      status=1
    fi
    # The host ends by itself once its connection has ended (or after its wait for one).
    wait "$device_pid" || status=1
    step "frames and taps: $size $kind"
  done
done

python3 -B "$root/bench/report.py" "$out" | tee "$out/table.md"
step "report"
echo
# The handheld's CPU per frame, from the snapshots of this run's screens.
if qv_waited python3 "$root/bench/devicemodel/device_model.py" "$build" "$out" >"$out/device-model.md"; then
  tee -a "$out/table.md" <"$out/device-model.md"
else
  echo "The device model did not run (it needs valgrind, qemu-user and the build's model and ARM trees, which scripts/setup.sh and scripts/build.sh provide)" >&2
  status=1
fi
step "device model (Callgrind and qemu-arm)"
for bmp in "$out"/screen-*.bmp; do
  [ -f "$bmp" ] || continue
  if command -v convert >/dev/null && convert "$bmp" "${bmp%.bmp}.png" 2>/dev/null; then
    rm -f "$bmp"
  fi
done
step "screens to PNG"
{
  echo
  echo "Time of each step (wall, s):"
  echo "| step | s |"
  echo "|---|---:|"
  for i in "${!step_names[@]}"; do
    echo "| ${step_names[$i]} | ${step_seconds[$i]} |"
  done
  echo "| whole run | $(awk -v a="$bench_start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }') |"
} | tee -a "$out/table.md"
echo
echo "Machine: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(wine --version)"
echo "Load average at the start: $load_start; at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "Results and captured screens: $out"
exit $status
