#!/usr/bin/env bash
# The emulated handheld: a Wine virtual desktop of the handheld's screen size on an Xvfb
# display of its own, with its own prefix, running the RAPI service (Pellisard.dll beside it)
# and the demo program.
#
#   bash emulator/handheld.sh start [WIDTHxHEIGHT]   (240x320 by default)
#   bash emulator/handheld.sh rotate [WIDTHxHEIGHT]  (swaps width and height by default)
#   bash emulator/handheld.sh status
#   bash emulator/handheld.sh stop
#
# QUORVANT_BUILD (default ./build) holds the programs in bin/. QUORVANT_RAPI_PORT picks the
# service's port (default 27510; 0 takes a free one). QUORVANT_HANDHELD_STATE names the state
# file (default BUILD/handheld/state.env) and QUORVANT_HANDHELD_PREFIX the Wine prefix (default
# BUILD/wine/handheld), so that several handhelds can run side by side.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUORVANT_BUILD:-$root/build}
bin=$build/bin
prefix=${QUORVANT_HANDHELD_PREFIX:-$build/wine/handheld}
state=${QUORVANT_HANDHELD_STATE:-$build/handheld/state.env}
rundir=$(dirname "$state")

die() { echo "handheld: $*" >&2; exit 1; }

# shellcheck source=../tools/wine-env.sh
source "$root/tools/wine-env.sh"

alive() { [ -n "${1:-}" ] && kill -0 "$1" 2>/dev/null; }

load_state() {
  [ -f "$state" ] || die "not running (no $state)"
  # shellcheck disable=SC1090
  source "$state"
}

start() {
  local size=${1:-240x320}
  [[ $size =~ ^[1-9][0-9]*x[1-9][0-9]*$ ]] || die "size must be WIDTHxHEIGHT, not '$size'"
  if [ -f "$state" ]; then
    if (source "$state"; alive "$QV_HANDHELD_SERVICE_PID"); then
      die "already running (see $state); stop it first"
    fi
    rm -f "$state"
  fi
  local f
  for f in RapiService.exe Pellisard.dll HandheldDemo.exe HandheldRotate.exe; do
    [ -f "$bin/$f" ] || die "$bin/$f is missing; build first: bash scripts/build.sh"
  done

  trap qv_env_cleanup EXIT # undone once everything is up

  # The X screen is square, so the desktop still fits after a rotation.
  local width=${size%x*} height=${size#*x} side
  side=$(( (width > height ? width : height) + 32 ))
  qv_start_xvfb "${side}x${side}"
  local xvfb_pid=${QV_PIDS[-1]} display=$QV_DISPLAY
  qv_prefix_init "$prefix" "$size"
  qv_start_wineserver "$prefix"
  local wineserver_pid=${QV_PIDS[-1]}

  mkdir -p "$rundir"
  local ready=$rundir/service.ready demo_state=$rundir/demo.state
  rm -f "$ready" "$demo_state"
  local port=${QUORVANT_RAPI_PORT:-27510}
  DISPLAY=$display WINEPREFIX=$prefix QUORVANT_RAPI_PORT=$port \
    wine "$bin/RapiService.exe" --ready-file "$(qv_winpath "$ready")" </dev/null >"$rundir/service.log" 2>&1 &
  local service_pid=$!
  DISPLAY=$display WINEPREFIX=$prefix QUORVANT_DEMO_STATE=$(qv_winpath "$demo_state") \
    wine "$bin/HandheldDemo.exe" </dev/null >"$rundir/demo.log" 2>&1 &
  local demo_pid=$!
  QV_PIDS+=("$service_pid" "$demo_pid")

  local i
  for i in $(seq 300); do
    [ -s "$ready" ] && [ -s "$demo_state" ] && break
    alive "$service_pid" || die "the service ended: $(cat "$rundir/service.log")"
    alive "$demo_pid" || die "the demo program ended: $(cat "$rundir/demo.log")"
    sleep 0.1
  done
  [ -s "$ready" ] && [ -s "$demo_state" ] || die "not ready after 30 s"
  port=$(tr -dc 0-9 <"$ready")

  # Injected input is undone unless the X pointer lies inside the handheld's desktop.
  DISPLAY=$display xdotool mousemove 1 1

  cat >"$state" <<STATE
QV_HANDHELD_DISPLAY=$display
QV_HANDHELD_PREFIX=$prefix
QV_HANDHELD_PORT=$port
QV_HANDHELD_SIZE=$size
QV_HANDHELD_DEMO_STATE=$demo_state
QV_HANDHELD_XVFB_PID=$xvfb_pid
QV_HANDHELD_WINESERVER_PID=$wineserver_pid
QV_HANDHELD_SERVICE_PID=$service_pid
QV_HANDHELD_DEMO_PID=$demo_pid
STATE
  trap - EXIT
  echo "Handheld $size running on display $display, RAPI service on 127.0.0.1:$port."
  echo "Viewer on this machine: QUORVANT_RAPI_PORT=$port with RAPI.DLL from $bin."
  echo "State: $state"
  echo "Stop it with: bash emulator/handheld.sh stop"
}

stop() {
  load_state
  # Every Wine process of the handheld's own prefix, and its server.
  qv_prefix_stop "$QV_HANDHELD_PREFIX"
  local pid pids=("$QV_HANDHELD_DEMO_PID" "$QV_HANDHELD_SERVICE_PID" "$QV_HANDHELD_WINESERVER_PID" "$QV_HANDHELD_XVFB_PID")
  for pid in "${pids[@]}"; do
    alive "$pid" && kill "$pid" 2>/dev/null || true
  done
  local i
  for i in $(seq 50); do
    local left=0
    for pid in "${pids[@]}"; do alive "$pid" && left=1; done
    [ $left -eq 0 ] && break
    sleep 0.1
  done
  for pid in "${pids[@]}"; do
    alive "$pid" && kill -9 "$pid" 2>/dev/null || true
  done
  rm -f "$state"
  echo "Handheld stopped."
}

rotate() {
  load_state
  alive "$QV_HANDHELD_SERVICE_PID" || die "not running"
  DISPLAY=$QV_HANDHELD_DISPLAY WINEPREFIX=$QV_HANDHELD_PREFIX wine "$bin/HandheldRotate.exe" "$@" </dev/null
}

status() {
  load_state
  cat "$state"
  alive "$QV_HANDHELD_SERVICE_PID" && echo "service: running" || echo "service: not running"
  alive "$QV_HANDHELD_DEMO_PID" && echo "demo: running" || echo "demo: not running"
}

case "${1:-}" in
  start) shift; start "$@" ;;
  stop) stop ;;
  rotate) shift; rotate "$@" ;;
  status) status ;;
  *) echo "usage: bash emulator/handheld.sh start [WIDTHxHEIGHT] | rotate [WIDTHxHEIGHT] | status | stop" >&2; exit 2 ;;
esac
