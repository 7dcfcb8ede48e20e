#!/usr/bin/env bash
# The emulated handheld: a Wine virtual desktop of the handheld's screen size on an Xvfb
# display of its own, with its own prefix, running the RAPI service (Pellisard.dll beside it)
# and the demo program.
#
#   bash emulator/handheld.sh start [WIDTHxHEIGHT]   (240x320 by default; on a handheld that
#                                                     is up, brings back a service or demo
#                                                     that ended)
#   bash emulator/handheld.sh restart-service        (ends the service if it runs, starts it
#                                                     again on the same port)
#   bash emulator/handheld.sh rotate [WIDTHxHEIGHT]  (swaps width and height by default)
#   bash emulator/handheld.sh status                 (exit 0 only when all of it is up)
#   bash emulator/handheld.sh stop                   (ends whatever of it still runs)
#
# QUORVANT_BUILD (default ./build) holds the programs in bin/. QUORVANT_RAPI_PORT picks the
# service's port (default 27510; 0 takes a free one). QUORVANT_HANDHELD_STATE names the state
# file (default BUILD/handheld/state.env) and QUORVANT_HANDHELD_PREFIX the Wine prefix (default
# BUILD/wine/handheld), so that several handhelds can run side by side.
#
# Every process started here is written into the state file as soon as it runs, with its
# start time, so that stop finds each one however far a start got, and never signals a later
# process that happens to have the same pid. Each also carries QV_HANDHELD_OWNER (the state
# file's path) in its environment, and so does every Wine program started from it, so that
# stop also ends what no state file records: the prefix's own programs after its server died,
# or everything after the state file was lost. No wait lasts without a bound.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUORVANT_BUILD:-$root/build}
bin=$build/bin
prefix=${QUORVANT_HANDHELD_PREFIX:-$build/wine/handheld}
state=${QUORVANT_HANDHELD_STATE:-$build/handheld/state.env}
rundir=$(dirname "$state")
owner=$(realpath -m "$state")

# Bounds, in seconds: the service and the demo start in about a second on an idle machine.
READY_BOUND=60
STOP_BOUND=10
ROTATE_BOUND=60
STATUS_BOUND=10

die() { echo "handheld: $*" >&2; exit 1; }

# shellcheck source=../tools/wine-env.sh
source "$root/tools/wine-env.sh"

# The parts of a handheld, as named in the state file (QV_HANDHELD_<PART>_PID and _STARTED).
PARTS=(DEMO SERVICE WINESERVER XVFB)

# record PART PID: that part now runs as PID (kept with its start time).
record() {
  local started
  started=$(qv_started_at "$2") || started=0
  printf -v "QV_HANDHELD_${1}_PID" '%s' "$2"
  printf -v "QV_HANDHELD_${1}_STARTED" '%s' "$started"
}

# alive PART: the recorded process of that part is still the one that was started.
alive() {
  local pid_var=QV_HANDHELD_${1}_PID started_var=QV_HANDHELD_${1}_STARTED now
  local pid=${!pid_var:-} started=${!started_var:-}
  [ -n "$pid" ] || return 1
  now=$(qv_started_at "$pid") || return 1
  [ "$now" = "$started" ]
}

desktop_alive() { alive XVFB && alive WINESERVER; }

write_state() {
  local part pid_var started_var tmp=$state.new
  mkdir -p "$rundir"
  {
    echo "QV_HANDHELD_DISPLAY=${QV_HANDHELD_DISPLAY:-}"
    echo "QV_HANDHELD_PREFIX=$QV_HANDHELD_PREFIX"
    echo "QV_HANDHELD_PORT=${QV_HANDHELD_PORT:-}"
    echo "QV_HANDHELD_SIZE=$QV_HANDHELD_SIZE"
    echo "QV_HANDHELD_DEMO_STATE=$QV_HANDHELD_DEMO_STATE"
    for part in "${PARTS[@]}"; do
      pid_var=QV_HANDHELD_${part}_PID started_var=QV_HANDHELD_${part}_STARTED
      echo "$pid_var=${!pid_var:-}"
      echo "$started_var=${!started_var:-}"
    done
  } >"$tmp"
  mv -f "$tmp" "$state"
}

load_state() {
  [ -f "$state" ] || return 1
  # shellcheck disable=SC1090
  source "$state"
}

# wait_for SECONDS WHAT COMMAND...: polls COMMAND until it succeeds; dies after SECONDS.
wait_for() {
  local limit=$1 what=$2 deadline
  shift 2
  deadline=$((SECONDS + limit))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || die "gave up after $limit s waiting for $what"
    sleep 0.1
  done
}

# end_parts PART...: ends those parts that still run (TERM, then KILL), each within a bound.
end_parts() {
  local part pid_var left
  for part in "$@"; do
    pid_var=QV_HANDHELD_${part}_PID
    alive "$part" && kill "${!pid_var}" 2>/dev/null || true
  done
  local deadline=$((SECONDS + STOP_BOUND))
  while [ "$SECONDS" -lt "$deadline" ]; do
    left=0
    for part in "$@"; do alive "$part" && left=1; done
    [ $left -eq 0 ] && return 0
    sleep 0.1
  done
  for part in "$@"; do
    pid_var=QV_HANDHELD_${part}_PID
    alive "$part" && kill -9 "${!pid_var}" 2>/dev/null || true
  done
  deadline=$((SECONDS + STOP_BOUND))
  while [ "$SECONDS" -lt "$deadline" ]; do
    left=""
    for part in "$@"; do alive "$part" && left+=" $part"; done
    [ -z "$left" ] && return 0
    sleep 0.1
  done
  echo "handheld: still running after KILL:$left" >&2
  return 1
}

# end_marked: ends every process with this handheld's mark (TERM, then KILL), within bounds.
end_marked() { qv_end_marked "QV_HANDHELD_OWNER=$owner" "$STOP_BOUND"; }

# The service's ready file gets the port it listens on; the demo writes its state file once
# it shows.
service_ready() { [ -s "$rundir/service.ready" ] || { alive SERVICE || die "the service ended: $(cat "$rundir/service.log")"; return 1; }; }
demo_ready() { [ -s "$QV_HANDHELD_DEMO_STATE" ] || { alive DEMO || die "the demo program ended: $(cat "$rundir/demo.log")"; return 1; }; }

# start_service PORT: the RAPI service in the handheld's desktop, recorded and ready.
start_service() {
  rm -f "$rundir/service.ready"
  QV_HANDHELD_OWNER=$owner DISPLAY=$QV_HANDHELD_DISPLAY WINEPREFIX=$QV_HANDHELD_PREFIX QUORVANT_RAPI_PORT=$1 \
    wine "$bin/RapiService.exe" --ready-file "$(qv_winpath "$rundir/service.ready")" \
    </dev/null >"$rundir/service.log" 2>&1 &
  record SERVICE $!
  write_state
  wait_for "$READY_BOUND" "the RAPI service to listen" service_ready
  QV_HANDHELD_PORT=$(tr -dc 0-9 <"$rundir/service.ready")
  write_state
}

start_demo() {
  rm -f "$QV_HANDHELD_DEMO_STATE"
  QV_HANDHELD_OWNER=$owner DISPLAY=$QV_HANDHELD_DISPLAY WINEPREFIX=$QV_HANDHELD_PREFIX \
    QUORVANT_DEMO_STATE=$(qv_winpath "$QV_HANDHELD_DEMO_STATE") \
    wine "$bin/HandheldDemo.exe" </dev/null >"$rundir/demo.log" 2>&1 &
  record DEMO $!
  write_state
  wait_for "$READY_BOUND" "the demo program to show" demo_ready
}

# Undoes a start or restart that did not finish: ends what it started, keeps what it found.
undo_parts=()
undo() {
  qv_env_cleanup # what wine-env.sh started and no state file records yet
  [ ${#undo_parts[@]} -gt 0 ] || return 0
  if [[ " ${undo_parts[*]} " == *" WINESERVER "* ]] && alive WINESERVER; then
    qv_prefix_stop "$QV_HANDHELD_PREFIX"
  fi
  end_parts "${undo_parts[@]}" || true
  # A start that made the desktop also owns whatever Wine programs came up in it.
  if [[ " ${undo_parts[*]} " == *" WINESERVER "* ]]; then
    end_marked || true
  fi
  if alive XVFB || alive WINESERVER || alive SERVICE || alive DEMO; then
    write_state
  else
    rm -f "$state"
  fi
}

check_programs() {
  local f
  for f in RapiService.exe Pellisard.dll HandheldDemo.exe HandheldRotate.exe; do
    [ -f "$bin/$f" ] || die "$bin/$f is missing; build first: bash scripts/build.sh"
  done
}

announce() {
  echo "Handheld $QV_HANDHELD_SIZE running on display $QV_HANDHELD_DISPLAY, RAPI service on 127.0.0.1:$QV_HANDHELD_PORT."
  echo "Viewer on this machine: QUORVANT_RAPI_PORT=$QV_HANDHELD_PORT with RAPI.DLL from $bin."
  echo "State: $state"
  echo "Stop it with: bash emulator/handheld.sh stop"
}

start() {
  local size=${1:-}
  [ -z "$size" ] || [[ $size =~ ^[1-9][0-9]*x[1-9][0-9]*$ ]] || die "size must be WIDTHxHEIGHT, not '$size'"
  check_programs
  if load_state; then
    if desktop_alive; then
      [ -z "$size" ] || [ "$size" = "$QV_HANDHELD_SIZE" ] ||
        die "running at $QV_HANDHELD_SIZE (see $state); stop it first for $size"
      alive SERVICE && alive DEMO && die "already running (see $state); stop it first"
      # The desktop is up: bring back what ended, the service on the port it had.
      qv_on_exit undo
      if ! alive SERVICE; then
        undo_parts=(SERVICE)
        start_service "$QV_HANDHELD_PORT"
        echo "RAPI service started again on 127.0.0.1:$QV_HANDHELD_PORT."
      fi
      if ! alive DEMO; then
        undo_parts+=(DEMO)
        start_demo
        echo "Demo program started again."
      fi
      undo_parts=()
      trap - EXIT
      return 0
    fi
    # What is left of a handheld whose desktop went: end it before starting afresh.
    stop_recorded
  fi
  end_marked || die "could not end what an earlier start of this handheld left running"
  size=${size:-240x320}
  local server
  if server=$(qv_prefix_server_pid "$prefix"); then
    die "a wineserver (pid $server) already serves $prefix, not one that this state file records; end it with: WINEPREFIX=$prefix wineserver -k"
  fi

  QV_HANDHELD_PREFIX=$prefix QV_HANDHELD_SIZE=$size QV_HANDHELD_DEMO_STATE=$rundir/demo.state
  QV_HANDHELD_DISPLAY="" QV_HANDHELD_PORT=""
  for part in "${PARTS[@]}"; do record "$part" ""; done
  qv_on_exit undo # undone once everything is up

  # The X screen is square, so the desktop still fits after a rotation.
  local width=${size%x*} height=${size#*x} side
  side=$(( (width > height ? width : height) + 32 ))
  undo_parts=(XVFB)
  QV_HANDHELD_OWNER=$owner qv_start_xvfb "${side}x${side}"
  record XVFB "${QV_PIDS[-1]}"
  QV_HANDHELD_DISPLAY=$QV_DISPLAY
  write_state
  QV_HANDHELD_OWNER=$owner qv_prefix_init "$prefix" "$size"
  undo_parts+=(WINESERVER)
  QV_HANDHELD_OWNER=$owner qv_start_wineserver "$prefix"
  record WINESERVER "${QV_PIDS[-1]}"
  write_state
  QV_PIDS=() QV_PREFIXES=() # the state file owns them from now on

  undo_parts+=(SERVICE DEMO)
  start_service "${QUORVANT_RAPI_PORT:-27510}"
  start_demo

  # Injected input is undone unless the X pointer lies inside the handheld's desktop.
  DISPLAY=$QV_HANDHELD_DISPLAY qv_bounded 30 "xdotool to move the pointer" xdotool mousemove 1 1
  undo_parts=()
  trap - EXIT
  announce
}

restart_service() {
  load_state || die "not running (no $state)"
  desktop_alive || die "the handheld's desktop is not running; start it: bash emulator/handheld.sh start"
  if alive SERVICE; then
    end_parts SERVICE || die "the old service does not end"
  fi
  qv_on_exit undo
  undo_parts=(SERVICE)
  start_service "$QV_HANDHELD_PORT"
  undo_parts=()
  trap - EXIT
  echo "RAPI service running again on 127.0.0.1:$QV_HANDHELD_PORT."
}

# Ends every recorded part that still runs: the prefix's own Wine processes through its
# server, then each recorded pid, then whatever else carries the mark. Keeps the state file
# while anything survives.
stop_recorded() {
  alive WINESERVER && qv_prefix_stop "$QV_HANDHELD_PREFIX"
  end_parts "${PARTS[@]}" && end_marked || die "could not end everything; the state stays in $state"
  rm -f "$state"
}

stop() {
  # Every wait of a stop is bounded: a second signal must not leave it half done.
  trap '' INT TERM HUP
  if ! load_state; then
    if [ -n "$(qv_marked "QV_HANDHELD_OWNER=$owner")" ]; then
      end_marked || die "could not end everything that this handheld started"
      echo "Handheld: no state file; ended what it had started."
    else
      echo "Handheld: not running (no $state)."
    fi
    return 0
  fi
  stop_recorded
  echo "Handheld stopped."
}

rotate() {
  load_state || die "not running (no $state)"
  desktop_alive || die "the handheld's desktop is not running"
  QV_HANDHELD_OWNER=$owner DISPLAY=$QV_HANDHELD_DISPLAY WINEPREFIX=$QV_HANDHELD_PREFIX \
    qv_bounded "$ROTATE_BOUND" "the rotation" wine "$bin/HandheldRotate.exe" "$@" </dev/null
}

# service_answers PORT: the service takes a status request and answers it in full.
service_answers() {
  local got
  got=$(timeout "$STATUS_BOUND" bash -c 'exec 3<>"/dev/tcp/127.0.0.1/$1" && printf "\x51\x52\x50\x49\x03\x00\x00\x00" >&3 && head -c 20 <&3 | wc -c' _ "$1" 2>/dev/null) || return 1
  [ "$got" = 20 ]
}

status() {
  load_state || { echo "handheld: not running (no $state)"; return 1; }
  cat "$state"
  local up=0
  alive XVFB && echo "display: running" || { echo "display: not running"; up=1; }
  alive WINESERVER && echo "wineserver: running" || { echo "wineserver: not running"; up=1; }
  if ! alive SERVICE; then
    echo "service: not running"
    up=1
  elif service_answers "$QV_HANDHELD_PORT"; then
    echo "service: running, answering on 127.0.0.1:$QV_HANDHELD_PORT"
  else
    echo "service: running, but not answering on 127.0.0.1:$QV_HANDHELD_PORT"
    up=1
  fi
  alive DEMO && echo "demo: running" || { echo "demo: not running"; up=1; }
  return $up
}

case "${1:-}" in
  start) shift; start "$@" ;;
  restart-service) restart_service ;;
  stop) stop ;;
  rotate) shift; rotate "$@" ;;
  status) status ;;
  *) echo "usage: bash emulator/handheld.sh start [WIDTHxHEIGHT] | restart-service | rotate [WIDTHxHEIGHT] | status | stop" >&2; exit 2 ;;
esac
