# The Wine environment of every script and of the Python harness: an Xvfb display of its own,
# a Wine prefix of its own with a persistent wineserver, Windows paths, and taking them down
# again. Everything started here is remembered by pid and stopped by pid.
#
# Shell: source it, call the qv_* functions, and qv_env_cleanup on exit.
# Python (tools/harness/xenv.py) runs it as a command, so both use this one implementation:
#   bash tools/wine-env.sh env                      the variables every Wine process gets
#   bash tools/wine-env.sh xvfb WIDTHxHEIGHT FD     becomes Xvfb; writes its display number to FD
#   bash tools/wine-env.sh prefix DIR [SIZE]        qv_prefix_init
#   bash tools/wine-env.sh make-prefix DIR KEY      qv_prefix_make (qv_prefix_init runs it locked)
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

# qv_terminate PID SECONDS: sends PID a TERM, if it still runs, and waits up to SECONDS for it
# to end, so that what it ends on TERM goes before whatever the caller ends next.
qv_terminate() {
  local deadline=$((SECONDS + $2))
  [ -n "$1" ] && kill "$1" 2>/dev/null || return 0
  while qv_started_at "$1" >/dev/null && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.1; done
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

# Prefixes. Debian's Wine copies its builtin DLLs into every prefix (about 590 MB), so each
# folder of prefixes holds one template, made once, and every prefix in it is a copy made in
# a fraction of a second: hard links for what Wine only reads, a file of its own for what it
# writes in place (the wineserver rewrites the registry files in the same inode, and wineboot
# truncates the update stamp), so that using a prefix never changes the template or another
# prefix. A prefix or template is ready only once its mark is there, written last into a
# folder made under another name and then renamed into place; makers of one folder take
# turns (a lock), so what a maker finds half-made was left by one that was cut off.
QV_PREFIX_MARK=.qv-ready
QV_PREFIX_TEMPLATE=.qv-template
QV_PREFIX_LOCK=.qv-prefixes.lock
QV_PREFIX_MAKING=.qv-making-
QV_PREFIX_OWN_FILES=(system.reg user.reg userdef.reg .update-timestamp)
# What a prefix cannot work without; one that lacks any of them is made again.
QV_PREFIX_SYSTEM_FILES=(system.reg user.reg userdef.reg drive_c/windows/system32/kernel32.dll dosdevices/c:)
# Longer than a maker's own bounds together, so that a waiting maker outlasts a working one.
QV_PREFIX_LOCK_BOUND=900
QV_WINE_ENV_SH=$(realpath "${BASH_SOURCE[0]}")

# qv_prefix_init DIR [VIRTUAL_DESKTOP_SIZE] -> a ready 32-bit prefix in DIR, made from the
# template of DIR's folder unless it is already whole; with a size, every program of the
# prefix runs in a virtual desktop of that size, without one in none.
qv_prefix_init() {
  local dir size=${2:-} key parent rc=0
  dir=$(realpath -m "$1") # Wine takes an absolute prefix only
  parent=$(dirname "$dir")
  key=$(qv_prefix_key) || return 1
  if ! qv_prefix_whole "$dir" "$key"; then
    mkdir -p "$parent"
    # -o: the lock stays with flock, not with the Wine programs the maker starts, which may
    # outlive it.
    flock -o -w "$QV_PREFIX_LOCK_BOUND" -E 200 "$parent/$QV_PREFIX_LOCK" \
      bash "$QV_WINE_ENV_SH" make-prefix "$dir" "$key" || rc=$?
    if [ $rc -eq 200 ]; then
      echo "gave up after $QV_PREFIX_LOCK_BOUND s waiting for another maker of prefixes in $parent" >&2
    fi
    [ $rc -eq 0 ] || return $rc
  fi
  qv_prefix_desktop "$dir" "$size"
}

# qv_prefix_key: a name for what makes prefixes differ: Wine's version; the time of its
# wine.inf (Wine updates a prefix whose stamp differs from it, rewriting system32 in place,
# which would write through the links into the template); the environment the prefix is made
# in; and how the template is made.
qv_prefix_key() {
  local version
  version=$(wine --version 2>&1) || { echo "wine --version failed: $version" >&2; return 1; }
  {
    echo "$version"
    stat -c %Y /usr/share/wine/wine.inf 2>/dev/null || true
    echo "$WINEARCH $WINEDLLOVERRIDES"
    declare -f qv_template_make
  } | sha256sum | cut -c1-16
}

# qv_prefix_whole DIR KEY: whether DIR is a finished prefix of that key with its system files.
qv_prefix_whole() {
  local f
  [ "$(cat "$1/$QV_PREFIX_MARK" 2>/dev/null)" = "$2" ] || return 1
  for f in "${QV_PREFIX_SYSTEM_FILES[@]}"; do
    [ -e "$1/$f" ] || return 1
  done
}

# qv_prefix_make DIR KEY (with the folder's lock held): DIR made afresh from the folder's
# template, the template first if it is not whole.
qv_prefix_make() {
  local dir=$1 key=$2 parent template making f
  parent=$(dirname "$dir")
  template=$parent/$QV_PREFIX_TEMPLATE
  rm -rf "${parent:?}/$QV_PREFIX_MAKING"* || true # Wine of a maker killed with -9 may still write there
  qv_prefix_whole "$dir" "$key" && return 0 # made by the maker this one waited for
  if ! qv_prefix_whole "$template" "$key"; then
    making=$(mktemp -d "$parent/${QV_PREFIX_MAKING}XXXXXX")
    if ! qv_template_make "$making" "$making.log"; then
      rm -rf "$making" "$making.log"
      return 1
    fi
    echo "$key" >"$making/$QV_PREFIX_MARK"
    rm -rf "$template" "$making.log"
    mv -T "$making" "$template"
    # Prefixes of an older template (or of no template) would be made again at their next use;
    # removed now, they no longer hold on to the old files.
    for f in "$parent"/*/"$QV_PREFIX_MARK"; do
      if [ -f "$f" ] && [ "$(cat "$f")" != "$key" ]; then
        rm -rf "$(dirname "$f")"
      fi
    done
  fi
  making=$(mktemp -d "$parent/${QV_PREFIX_MAKING}XXXXXX")
  cp -al "$template/." "$making/"
  for f in "${QV_PREFIX_OWN_FILES[@]}" "$QV_PREFIX_MARK"; do
    rm -f "$making/$f"
    [ "$f" = "$QV_PREFIX_MARK" ] || cp -p "$template/$f" "$making/$f"
  done
  echo "$key" >"$making/$QV_PREFIX_MARK"
  rm -rf "$dir"
  mv -T "$making" "$dir"
}

# qv_template_make DIR LOG: a whole prefix in DIR with Wine's own fonts, no crash dialog (a
# crashing program must end, not wait for a click) and no crash debugger (see below). What
# Wine says goes to LOG, and is shown when a step fails.
qv_template_make() {
  local dir=$1 log=$2 f what
  what="the template of the Wine prefixes in $(dirname "$dir")"
  WINEPREFIX=$dir qv_prefix_step "$log" "$QV_PREFIX_BOUND" "wineboot to make $what" wineboot -i || return 1
  qv_prefix_wait "$dir" || return 1
  mkdir -p "$dir/drive_c/windows/Fonts"
  cp -n /usr/share/wine/fonts/* "$dir/drive_c/windows/Fonts/" 2>/dev/null || true
  WINEPREFIX=$dir qv_prefix_step "$log" "$QV_WINE_BOUND" "wine reg to turn the crash dialog off in $what" \
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f || return 1
  # With Wine's automatic debugger a crashed program's exit status is a race: under load about
  # one crash in twelve exited 0 (5 and 2 of 60 runs, "starting debugger..." printed each
  # time), so a crashing test could pass. With no debugger to start, the program ends itself
  # with the fault's code (60 of 60 under the same load exited 5, 0xC0000005's low byte).
  WINEPREFIX=$dir qv_prefix_step "$log" "$QV_WINE_BOUND" "wine reg to name no crash debugger in $what" \
    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /d '' /f || return 1
  qv_prefix_wait "$dir" || return 1
  # Debian's Wine notes its server's folder here; each prefix must note its own.
  rm -f "$dir/wineserver"
  for f in "${QV_PREFIX_SYSTEM_FILES[@]}"; do
    if [ ! -e "$dir/$f" ]; then
      echo "making $what left no $f; Wine said:" >&2
      cat "$log" >&2
      return 1
    fi
  done
}

# qv_prefix_step LOG SECONDS WHAT COMMAND...: a Wine step of making a prefix, bounded as
# qv_bounded does, its output added to LOG; when it fails, says so with what Wine said.
qv_prefix_step() {
  local log=$1 rc=0
  shift
  qv_bounded "$@" </dev/null >>"$log" 2>&1 || rc=$?
  if [ $rc -ne 0 ]; then
    echo "$2 failed (exit $rc); Wine said:" >&2
    cat "$log" >&2
  fi
  return $rc
}

# qv_prefix_desktop DIR [SIZE]: the prefix's virtual desktop setting, written into its user.reg
# as text, which costs no Wine run. A running server of the prefix would write its own copy
# back, so it is waited for first (at once when there is none).
qv_prefix_desktop() {
  local dir=$1 size=$2 reg=$1/user.reg
  qv_user_reg_with_desktop "$reg" "$size" | cmp -s - "$reg" && return 0
  qv_prefix_wait "$dir" || return 1
  qv_user_reg_with_desktop "$reg" "$size" >"$reg.qv-new" && mv -f "$reg.qv-new" "$reg"
}

# qv_user_reg_with_desktop USER_REG [SIZE]: the file with the desktop values set to SIZE (or
# removed without one) and everything else as it was, so that a file already so gives itself.
qv_user_reg_with_desktop() {
  QV_SIZE=$2 QV_NOW=$(date +%s) awk '
    BEGIN {
      explorer = "[Software\\\\Wine\\\\Explorer]"; desktops = "[Software\\\\Wine\\\\Explorer\\\\Desktops]"
      size = ENVIRON["QV_SIZE"]
    }
    function is_key(line, key) { return substr(line, 1, length(key)) == key && substr(line, length(key) + 1, 1) ~ /^( |)$/ }
    function value(s) { return s == "E" ? "\"Desktop\"=\"handheld\"" : "\"handheld\"=\"" size "\"" }
    # Our value goes last in its key, before the blank lines that end it.
    function end_section() {
      if (size != "" && (section == "E" || section == "D")) print value(section)
      for (; blanks > 0; blanks--) print ""
      section = ""
    }
    /^\[/ {
      end_section()
      if (is_key($0, explorer)) { section = "E"; seen["E"] = 1 }
      else if (is_key($0, desktops)) { section = "D"; seen["D"] = 1 }
    }
    section != "" && /^$/ { blanks++; next }
    section == "E" && /^"Desktop"=/ { next }
    section == "D" && /^"handheld"=/ { next }
    { for (; blanks > 0; blanks--) print ""; print }
    END {
      end_section()
      if (size == "") exit
      if (!seen["E"]) printf "\n%s %s\n%s\n", explorer, ENVIRON["QV_NOW"], value("E")
      if (!seen["D"]) printf "\n%s %s\n%s\n", desktops, ENVIRON["QV_NOW"], value("D")
    }' "$1"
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

# qv_start_test_groups BUILD [PREFIXES]: the two test groups' screens and prefixes (PREFIXES
# followed by desktop and device, by default BUILD/wine/), exported as the test programs
# expect them: desktop programs on a plain desktop, device programs on the emulated handheld's
# 240x320 screen on a display of its own.
qv_start_test_groups() {
  local build=$1 prefixes=${2:-$1/wine/}
  qv_start_xvfb 1280x1024
  export QV_DESKTOP_DISPLAY=$QV_DISPLAY QV_DESKTOP_PREFIX=${prefixes}desktop
  qv_prefix_init "$QV_DESKTOP_PREFIX"
  qv_start_wineserver "$QV_DESKTOP_PREFIX"
  if [ -f "$build/bin/QvKeepDesktop.exe" ]; then
    qv_keep_desktop "$QV_DESKTOP_PREFIX" "$build/bin/QvKeepDesktop.exe"
  fi
  qv_start_xvfb 640x700
  export QV_DEVICE_DISPLAY=$QV_DISPLAY QV_DEVICE_PREFIX=${prefixes}device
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
    make-prefix) qv_prefix_make "${2:?dir}" "${3:?key}" ;;
    wineserver) qv_exec_wineserver "${2:?dir}" ;;
    wineserver-ready) qv_wineserver_ready "${2:?dir}" ;;
    prefix-stop) qv_prefix_stop "${2:?dir}" ;;
    winpath) qv_winpath "${2:?path}" ;;
    *) echo "usage: bash tools/wine-env.sh env | xvfb SIZE FD | prefix DIR [SIZE] | wineserver DIR | wineserver-ready DIR | prefix-stop DIR | winpath PATH" >&2; exit 2 ;;
  esac
fi
