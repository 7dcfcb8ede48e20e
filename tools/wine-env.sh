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
    WINEPREFIX=$dir wineboot -i </dev/null >/dev/null 2>&1
    WINEPREFIX=$dir wineserver -w
    mkdir -p "$dir/drive_c/windows/Fonts"
    cp -n /usr/share/wine/fonts/* "$dir/drive_c/windows/Fonts/" 2>/dev/null || true
    touch "$dir/.qv-ready"
  fi
  # Also for prefixes made before the setting existed.
  if [ ! -f "$dir/.qv-no-crash-dialog" ]; then
    WINEPREFIX=$dir wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
    WINEPREFIX=$dir wineserver -w
    touch "$dir/.qv-no-crash-dialog"
  fi
  # With Wine's automatic debugger a crashed program's exit status is a race: under load about
  # one crash in twelve exited 0 (5 and 2 of 60 runs, "starting debugger..." printed each
  # time), so a crashing test could pass. With no debugger to start, the program ends itself
  # with the fault's code (60 of 60 under the same load exited 5, 0xC0000005's low byte).
  if [ ! -f "$dir/.qv-no-crash-debugger" ]; then
    WINEPREFIX=$dir wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /d '' /f >/dev/null 2>&1
    WINEPREFIX=$dir wineserver -w
    touch "$dir/.qv-no-crash-debugger"
  fi
  if [ -n "$size" ]; then
    WINEPREFIX=$dir wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d handheld /f >/dev/null 2>&1
    WINEPREFIX=$dir wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v handheld /d "$size" /f >/dev/null 2>&1
    WINEPREFIX=$dir wineserver -w
  elif awk '/^\[/ { in_explorer = ($0 ~ /^\[Software\\\\Wine\\\\Explorer\]/) }
            in_explorer && /^"Desktop"=/ { found = 1 } END { exit !found }' "$dir/user.reg" 2>/dev/null; then
    WINEPREFIX=$dir wine reg delete 'HKCU\Software\Wine\Explorer' /v Desktop /f >/dev/null 2>&1
    WINEPREFIX=$dir wineserver -w
  fi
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
  tag=$(printf 'server-%x-%x' "$(stat -c %d "$dir")" "$(stat -c %i "$dir")")
  for _ in $(seq 100); do
    ls /tmp/.wine-"$(id -u)"/"$tag"/socket /tmp/wine-*/"$tag"/socket >/dev/null 2>&1 && break
    sleep 0.1
  done
  # Started later by a test, the services would inherit the test's pipes and keep ctest
  # waiting after it ends, so they start now, detached from our output. They include the
  # prefix's virtual desktop, which stays up and must therefore get the display this prefix
  # is paired with (the one qv_start_xvfb gave last), or every later program in that desktop
  # has no screen.
  DISPLAY=${QV_DISPLAY:-${DISPLAY:-}} WINEPREFIX=$dir wine cmd /c exit </dev/null >/dev/null 2>&1 || true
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
qv_prefix_stop() { WINEPREFIX=$1 wineserver -k 2>/dev/null || true; }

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
