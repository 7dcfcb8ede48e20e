# The Wine environment of every script and of the Python harness: an Xvfb display of its own,
# a Wine prefix of its own with a persistent wineserver, Windows paths, and taking them down
# again. Everything started here is remembered by pid and stopped by pid.
#
# Shell: source it, call the qv_* functions, and qv_env_cleanup on exit.
# Python (tools/harness/xenv.py) runs it as a command, so both use this one implementation:
#   bash tools/wine-env.sh env                      the variables every Wine process gets
#   bash tools/wine-env.sh xvfb WIDTHxHEIGHT FD     becomes Xvfb; writes its display number to FD
#   bash tools/wine-env.sh prefix DIR [SIZE]        qv_prefix_init
#   bash tools/wine-env.sh wineserver DIR           becomes the prefix's persistent wineserver
#   bash tools/wine-env.sh wineserver-ready DIR     waits for it and starts the prefix's services
#   bash tools/wine-env.sh prefix-stop DIR          ends every Wine process of the prefix
#   bash tools/wine-env.sh winpath PATH             Windows form of PATH
# The two that start a server replace themselves with it (exec), so the caller owns its pid.

export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree,mshtml="}
export WINEARCH=win32

QV_PIDS=()
QV_PREFIXES=()

# Bounds, in seconds, of what may take long on a loaded machine: making a prefix (about 8 s
# idle), a Wine program of the set-up, and a prefix's server ending or being ended.
QV_PREFIX_BOUND=300
QV_WINE_BOUND=120

# qv_bounded [-q] SECONDS WHAT COMMAND...: COMMAND, ended after SECONDS; a command it ends
# fails, saying (on standard error) what was waited for. With -q the command's own input and
# output are /dev/null.
qv_bounded() {
  local quiet=0 rc=0
  if [ "$1" = -q ]; then
    quiet=1
    shift
  fi
  local limit=$1 what=$2
  shift 2
  if [ $quiet -eq 1 ]; then
    timeout -k 5 "$limit" "$@" </dev/null >/dev/null 2>&1 || rc=$?
  else
    timeout -k 5 "$limit" "$@" || rc=$?
  fi
  if [ $rc -eq 124 ] || [ $rc -eq 137 ]; then
    echo "gave up after $limit s waiting for $what" >&2
  fi
  return $rc
}

# qv_marked NAME=VALUE: the live processes whose environment holds exactly that entry, one pid
# a line. An exported mark reaches everything started under it, Wine's own programs too, which
# leave the session they start in and outlive a server that was ended with its session.
qv_marked() {
  local file pid stat
  for file in $(grep -lzxF "$1" /proc/[0-9]*/environ 2>/dev/null); do
    pid=${file#/proc/}
    pid=${pid%/environ}
    stat=$(cat "/proc/$pid/stat" 2>/dev/null) || continue
    stat=${stat##*) } # the command name may hold spaces and parentheses
    case "$stat" in Z* | X*) ;; *) echo "$pid" ;; esac
  done
}

# qv_end_marked NAME=VALUE SECONDS: ends every process qv_marked finds (TERM, then KILL), each
# signal within SECONDS; fails, naming them, if any are left.
qv_end_marked() {
  local mark=$1 bound=$2 sig pids deadline
  for sig in TERM KILL; do
    pids=$(qv_marked "$mark")
    [ -n "$pids" ] || return 0
    # shellcheck disable=SC2086
    kill -s "$sig" $pids 2>/dev/null || true
    deadline=$((SECONDS + bound))
    while [ -n "$(qv_marked "$mark")" ] && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.1; done
  done
  pids=$(qv_marked "$mark")
  [ -z "$pids" ] || { echo "still running after KILL: $pids" >&2; return 1; }
}

# qv_started_at PID: the process's start time (clock ticks after boot); fails when there is no
# such process or it has ended and waits only to be reaped. With the pid it names one process
# for good: a later process that gets the same pid starts later.
qv_started_at() {
  local stat rest
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  rest=${stat##*) } # the command name may hold spaces and parentheses
  # shellcheck disable=SC2086
  set -- $rest
  [ "$1" != Z ] && [ "$1" != X ] || return 1
  echo "${20}"
}

# qv_owner_mark FOLDER: the value of a run's mark, FOLDER/PID:START of this shell, so that a later
# run of the same FOLDER can tell whether the run that gave it still lives.
qv_owner_mark() { printf '%s/%s:%s' "$(realpath -m "$1")" "$$" "$(qv_started_at $$)"; }

# qv_end_orphans NAME FOLDER SECONDS: ends what earlier runs of FOLDER left running when they
# were killed too hard to clean up (kill -9 of a script and its group): every process marked
# NAME=FOLDER/PID:START (qv_owner_mark) whose owner no longer runs, through qv_end_marked. A
# run whose owner lives is left alone, whoever it belongs to.
qv_end_orphans() {
  local name=$1 folder bound=$3 mark owner pid
  folder=$(realpath -m "$2")
  while IFS= read -r -d '' mark; do
    [[ $mark == "$name=$folder/"* ]] || continue
    owner=${mark#"$name=$folder/"}
    [[ $owner =~ ^[0-9]+:[0-9]+$ ]] || continue # a run of a folder inside this one
    pid=${owner%%:*}
    [ "$(qv_started_at "$pid")" = "${owner#*:}" ] && continue
    echo "ending what an earlier run left behind (${mark#*=}, its owner gone): $(qv_marked "$mark" | wc -l) process(es)" >&2
    qv_end_marked "$mark" "$bound" || return 1
  done < <(grep -ahzx -- "$name=.*" /proc/[0-9]*/environ 2>/dev/null | sort -zu)
}

# qv_on_exit COMMAND: runs COMMAND when the shell exits, however that comes: its end, an error,
# TERM, INT or HUP. The signals are trapped: left to bash, two TERMs that come together (a
# runner's time-out sends one to the script and one to its group) kill it before its exit
# trap has run. A trapped signal waits for the foreground command to end, so what may take
# long runs through qv_waited. While COMMAND runs, those signals are ignored, so that a second
# stop cannot cut it off, and so do the commands it starts.
qv_on_exit() {
  # shellcheck disable=SC2064
  trap "trap '' INT TERM HUP; $1" EXIT
  trap 'qv_stop 143' TERM
  trap 'qv_stop 130' INT
  trap 'qv_stop 129' HUP
}
qv_stop() {
  [ -z "${QV_STOPPING:-}" ] || return 0
  QV_STOPPING=1
  exit "$1"
}

# qv_waited COMMAND...: runs COMMAND in the background and waits for it, with its status; a
# stop that qv_on_exit traps is then handled at once.
qv_waited() {
  "$@" &
  wait $!
}

# qv_server_tag DIR: the name of the folder that a wineserver of that prefix works in.
qv_server_tag() {
  local dev ino
  dev=$(stat -c %d "$1" 2>/dev/null) && ino=$(stat -c %i "$1" 2>/dev/null) || return 1
  printf 'server-%x-%x' "$dev" "$ino"
}

# qv_prefix_server_pid DIR: prints the pid of a running wineserver of that prefix, if any (a
# server's working folder is its tag folder).
qv_prefix_server_pid() {
  local tag p
  tag=$(qv_server_tag "$1") || return 1
  for p in /proc/[0-9]*; do
    case "$(readlink "$p/cwd" 2>/dev/null)" in
      */"$tag") echo "${p#/proc/}"; return 0 ;;
    esac
  done
  return 1
}

# qv_winpath PATH: the Windows form of a path under / (every prefix maps drive Z: to the root).
qv_winpath() { local p; p=$(realpath -m "$1"); printf 'Z:%s' "${p//\//\\}"; }

# qv_exec_xvfb WIDTHxHEIGHT FD: replaces the shell with an Xvfb on a display number it picks
# as free, written to FD.
qv_exec_xvfb() {
  exec Xvfb -displayfd "$2" -nolisten tcp -noreset -screen 0 "${1}x24" </dev/null >/dev/null 2>&1
}

# qv_start_xvfb WIDTHxHEIGHT -> sets QV_DISPLAY (":N").
qv_start_xvfb() {
  local geometry=${1:-1280x1024}
  local fifo
  fifo=$(mktemp -u /tmp/qv-xvfb.XXXXXX)
  mkfifo "$fifo"
  (qv_exec_xvfb "$geometry" 3) 3>"$fifo" &
  QV_PIDS+=($!)
  local n
  read -r -t 20 n <"$fifo" || { rm -f "$fifo"; echo "Xvfb did not start" >&2; return 1; }
  rm -f "$fifo"
  QV_DISPLAY=":$n"
}

# qv_prefix_init DIR [VIRTUAL_DESKTOP_SIZE] -> a ready 32-bit prefix in DIR with Wine's own
# fonts, no crash dialog (a crashing program must end, not wait for a click) and no crash
# debugger (see below); with a size,
# every program of the prefix runs in a virtual desktop of that size, without one in none (a
# prefix keeps the setting of an earlier call otherwise).
qv_prefix_init() {
  local dir size=${2:-}
  dir=$(realpath -m "$1") # Wine takes an absolute prefix only
  mkdir -p "$dir"
  if [ ! -f "$dir/.qv-ready" ]; then
    WINEPREFIX=$dir qv_bounded -q "$QV_PREFIX_BOUND" "wineboot to make $dir" wineboot -i
    qv_prefix_wait "$dir"
    mkdir -p "$dir/drive_c/windows/Fonts"
    cp -n /usr/share/wine/fonts/* "$dir/drive_c/windows/Fonts/" 2>/dev/null || true
    touch "$dir/.qv-ready"
  fi
  # Also for prefixes made before the setting existed.
  if [ ! -f "$dir/.qv-no-crash-dialog" ]; then
    qv_prefix_reg "$dir" add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f
    qv_prefix_wait "$dir"
    touch "$dir/.qv-no-crash-dialog"
  fi
  # With Wine's automatic debugger a crashed program's exit status is a race: under load about
  # one crash in twelve exited 0 (5 and 2 of 60 runs, "starting debugger..." printed each
  # time), so a crashing test could pass. With no debugger to start, the program ends itself
  # with the fault's code (60 of 60 under the same load exited 5, 0xC0000005's low byte).
  if [ ! -f "$dir/.qv-no-crash-debugger" ]; then
    qv_prefix_reg "$dir" add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /d '' /f
    qv_prefix_wait "$dir"
    touch "$dir/.qv-no-crash-debugger"
  fi
  if [ -n "$size" ]; then
    # Written only when not there yet: each Wine run of the set-up costs seconds.
    if ! qv_user_reg_has "$dir" 'Software\\Wine\\Explorer' '"Desktop"="handheld"' ||
       ! qv_user_reg_has "$dir" 'Software\\Wine\\Explorer\\Desktops' "\"handheld\"=\"$size\""; then
      qv_prefix_reg "$dir" add 'HKCU\Software\Wine\Explorer' /v Desktop /d handheld /f
      qv_prefix_reg "$dir" add 'HKCU\Software\Wine\Explorer\Desktops' /v handheld /d "$size" /f
      qv_prefix_wait "$dir"
    fi
  elif awk '/^\[/ { in_explorer = ($0 ~ /^\[Software\\\\Wine\\\\Explorer\]/) }
            in_explorer && /^"Desktop"=/ { found = 1 } END { exit !found }' "$dir/user.reg" 2>/dev/null; then
    qv_prefix_reg "$dir" delete 'HKCU\Software\Wine\Explorer' /v Desktop /f
    qv_prefix_wait "$dir"
  fi
}

# qv_user_reg_has DIR KEY LINE: whether the prefix's user.reg holds LINE in key KEY, both as
# that file writes them (backslashes doubled).
qv_user_reg_has() {
  QV_KEY="[$2]" QV_LINE=$3 awk '
    /^\[/ { k = ENVIRON["QV_KEY"]; inkey = (substr($0, 1, length(k)) == k && substr($0, length(k) + 1, 1) ~ /^( |)$/) }
    inkey && $0 == ENVIRON["QV_LINE"] { found = 1 }
    END { exit !found }' "$1/user.reg" 2>/dev/null
}

# qv_prefix_reg DIR ARGS...: Wine's reg command in that prefix, quietly (its result is what
# the registry then holds, which the callers rely on only through the programs they run).
qv_prefix_reg() {
  local dir=$1
  shift
  WINEPREFIX=$dir qv_bounded -q "$QV_WINE_BOUND" "wine reg $1 in $dir" wine reg "$@" || true
}

# qv_prefix_wait DIR: waits for the prefix's set-up server to end (it does a few seconds after
# its last program), so that what it wrote is on disk before a server of our own starts.
qv_prefix_wait() {
  WINEPREFIX=$1 qv_bounded "$QV_WINE_BOUND" "the set-up wineserver of $1 to end (is another server of this prefix running?)" \
    wineserver -w
}

# qv_exec_wineserver DIR: replaces the shell with a persistent server for the prefix, so each
# program start is quick.
qv_exec_wineserver() {
  WINEPREFIX=$1 exec wineserver -f -p </dev/null >/dev/null 2>&1
}

# qv_wineserver_ready DIR: waits for the prefix's server socket, so the first client does not
# start another server, then starts the prefix's own background services.
qv_wineserver_ready() {
  local dir=$1 tag
  # Wine puts the socket under /tmp/.wine-UID or, on this Wine, a /tmp/wine-XXXXXX folder of its own.
  tag=$(qv_server_tag "$dir")
  local socket found=0
  for _ in $(seq 100); do
    for socket in /tmp/.wine-"$(id -u)"/"$tag"/socket /tmp/wine-*/"$tag"/socket; do
      [ -S "$socket" ] && found=1
    done
    [ $found -eq 1 ] && break
    sleep 0.1
  done
  # Started later by a test, the services would inherit the test's pipes and keep ctest
  # waiting after it ends, so they start now, detached from our output. They include the
  # prefix's virtual desktop, which stays up and must therefore get the display this prefix
  # is paired with (the one qv_start_xvfb gave last), or every later program in that desktop
  # has no screen.
  DISPLAY=${QV_DISPLAY:-${DISPLAY:-}} WINEPREFIX=$dir \
    qv_bounded -q "$QV_WINE_BOUND" "the services of $dir to start" wine cmd /c exit || true
}

# qv_start_wineserver DIR: qv_exec_wineserver in the background, then qv_wineserver_ready.
qv_start_wineserver() {
  local dir=$1
  (qv_exec_wineserver "$dir") &
  QV_PIDS+=($!)
  qv_wineserver_ready "$dir"
  QV_PREFIXES+=("$dir")
}

# qv_keep_desktop DIR PROGRAM: runs PROGRAM (QvKeepDesktop.exe) in the prefix until cleanup, so
# that its desktop process starts once, now, and not with each test program: a newly started
# one empties the clipboard while that program may already have put something there. Waits
# for its "ready" (the desktop's clipboard manager has settled).
qv_keep_desktop() {
  local dir=$1 program=$2 fifo line
  fifo=$(mktemp -u /tmp/qv-keep.XXXXXX)
  mkfifo "$fifo"
  (DISPLAY=${QV_DISPLAY:-${DISPLAY:-}} WINEPREFIX=$dir exec wine "$program" </dev/null >"$fifo" 2>/dev/null) &
  QV_PIDS+=($!)
  read -r -t 60 line <"$fifo" || true
  rm -f "$fifo"
  line=${line%$'\r'} # a Windows program's line end
  [ "$line" = ready ] || { echo "the desktop of $dir did not settle (QvKeepDesktop: '${line}')" >&2; return 1; }
}

# qv_prefix_stop DIR: ends every Wine process of that prefix only, and its server.
qv_prefix_stop() { WINEPREFIX=$1 qv_bounded -q "$QV_WINE_BOUND" "the Wine processes of $1 to end" wineserver -k || true; }

# qv_start_test_groups BUILD: the two test groups' screens and prefixes, exported as the test
# programs expect them: desktop programs on a plain desktop, device programs on the emulated
# handheld's 240x320 screen on a display of its own.
qv_start_test_groups() {
  local build=$1
  qv_start_xvfb 1280x1024
  export QV_DESKTOP_DISPLAY=$QV_DISPLAY QV_DESKTOP_PREFIX=$build/wine/desktop
  qv_prefix_init "$QV_DESKTOP_PREFIX"
  qv_start_wineserver "$QV_DESKTOP_PREFIX"
  if [ -f "$build/bin/QvKeepDesktop.exe" ]; then
    qv_keep_desktop "$QV_DESKTOP_PREFIX" "$build/bin/QvKeepDesktop.exe"
  fi
  qv_start_xvfb 640x700
  export QV_DEVICE_DISPLAY=$QV_DISPLAY QV_DEVICE_PREFIX=$build/wine/device
  qv_prefix_init "$QV_DEVICE_PREFIX" 240x320
  qv_start_wineserver "$QV_DEVICE_PREFIX"
}

qv_env_cleanup() {
  local pid dir
  # End every Wine process of the prefixes we serve (only ours), then our own servers/displays.
  for dir in "${QV_PREFIXES[@]}"; do
    qv_prefix_stop "$dir"
  done
  QV_PREFIXES=()
  for ((i=${#QV_PIDS[@]}-1; i>=0; i--)); do
    pid=${QV_PIDS[i]}
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${QV_PIDS[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  QV_PIDS=()
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -eu
  case "${1:-}" in
    env) printf 'WINEDEBUG=%s\nWINEDLLOVERRIDES=%s\nWINEARCH=%s\n' "$WINEDEBUG" "$WINEDLLOVERRIDES" "$WINEARCH" ;;
    xvfb) qv_exec_xvfb "${2:?size}" "${3:?fd}" ;;
    prefix) qv_prefix_init "${2:?dir}" "${3:-}" ;;
    wineserver) qv_exec_wineserver "${2:?dir}" ;;
    wineserver-ready) qv_wineserver_ready "${2:?dir}" ;;
    prefix-stop) qv_prefix_stop "${2:?dir}" ;;
    winpath) qv_winpath "${2:?path}" ;;
    *) echo "usage: bash tools/wine-env.sh env | xvfb SIZE FD | prefix DIR [SIZE] | wineserver DIR | wineserver-ready DIR | prefix-stop DIR | winpath PATH" >&2; exit 2 ;;
  esac
fi
