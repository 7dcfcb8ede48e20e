# Shell functions that give a script its own Xvfb display and its own Wine prefix with a
# persistent wineserver, and take them down again. Source it; call qv_env_cleanup on exit.
# Everything started here is remembered by pid and stopped by pid.

export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree,mshtml="}
export WINEARCH=win32

QV_PIDS=()
QV_PREFIXES=()

# qv_start_xvfb WIDTHxHEIGHT -> sets QV_DISPLAY (":N"), a display number Xvfb picked as free.
qv_start_xvfb() {
  local geometry=${1:-1280x1024}
  local fifo
  fifo=$(mktemp -u /tmp/qv-xvfb.XXXXXX)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 "${geometry}x24" 3>"$fifo" </dev/null >/dev/null 2>&1 &
  QV_PIDS+=($!)
  local n
  read -r -t 20 n <"$fifo" || { rm -f "$fifo"; echo "Xvfb did not start" >&2; return 1; }
  rm -f "$fifo"
  QV_DISPLAY=":$n"
}

# qv_prefix_init DIR [VIRTUAL_DESKTOP_SIZE] -> a ready 32-bit prefix in DIR with Wine's own
# fonts; with a size, every program of the prefix runs in a virtual desktop of that size.
qv_prefix_init() {
  local dir=$1 size=${2:-}
  mkdir -p "$dir"
  if [ ! -f "$dir/.qv-ready" ]; then
    WINEPREFIX=$dir wineboot -i </dev/null >/dev/null 2>&1
    WINEPREFIX=$dir wineserver -w
    mkdir -p "$dir/drive_c/windows/Fonts"
    cp -n /usr/share/wine/fonts/* "$dir/drive_c/windows/Fonts/" 2>/dev/null || true
    touch "$dir/.qv-ready"
  fi
  if [ -n "$size" ]; then
    WINEPREFIX=$dir wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d handheld /f >/dev/null 2>&1
    WINEPREFIX=$dir wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v handheld /d "$size" /f >/dev/null 2>&1
    WINEPREFIX=$dir wineserver -w
  fi
}

# qv_start_wineserver DIR: a persistent server for the prefix, so each program start is quick.
qv_start_wineserver() {
  local dir=$1
  WINEPREFIX=$dir wineserver -f -p </dev/null >/dev/null 2>&1 &
  QV_PIDS+=($!)
  # Wait for the prefix's server socket, so the first client does not start another server.
  # Wine puts it under /tmp/.wine-UID or, on this Wine, a /tmp/wine-XXXXXX folder of its own.
  local tag
  tag=$(printf 'server-%x-%x' "$(stat -c %d "$dir")" "$(stat -c %i "$dir")")
  for _ in $(seq 100); do
    ls /tmp/.wine-"$(id -u)"/"$tag"/socket /tmp/wine-*/"$tag"/socket >/dev/null 2>&1 && break
    sleep 0.1
  done
  QV_PREFIXES+=("$dir")
  # Start the prefix's own background services now, detached from our output: started later
  # by a test, they would inherit the test's pipes and keep ctest waiting after it ends.
  # They include the prefix's virtual desktop, which stays up and must therefore get the
  # display this prefix is paired with (the one qv_start_xvfb gave last), or every later
  # program in that desktop has no screen.
  DISPLAY=${QV_DISPLAY:-${DISPLAY:-}} WINEPREFIX=$dir wine cmd /c exit </dev/null >/dev/null 2>&1 || true
}

# qv_start_test_groups: the two test groups' screens and prefixes, exported as the test
# programs expect them: desktop programs on a plain desktop, device programs on the emulated
# handheld's 240x320 screen on a display of its own.
qv_start_test_groups() {
  local build=$1
  qv_start_xvfb 1280x1024
  export QV_DESKTOP_DISPLAY=$QV_DISPLAY QV_DESKTOP_PREFIX=$build/wine/desktop
  qv_prefix_init "$QV_DESKTOP_PREFIX"
  qv_start_wineserver "$QV_DESKTOP_PREFIX"
  qv_start_xvfb 640x700
  export QV_DEVICE_DISPLAY=$QV_DISPLAY QV_DEVICE_PREFIX=$build/wine/device
  qv_prefix_init "$QV_DEVICE_PREFIX" 240x320
  qv_start_wineserver "$QV_DEVICE_PREFIX"
}

qv_env_cleanup() {
  local pid dir
  # End every Wine process of the prefixes we serve (only ours), then our own servers/displays.
  for dir in "${QV_PREFIXES[@]}"; do
    WINEPREFIX=$dir wineserver -k 2>/dev/null || true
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
QV_PREFIXES=()
}
