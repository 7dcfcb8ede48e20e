#!/usr/bin/env bash
# Runs the test command (scripts/test.sh) many times from one build, to show that no test
# fails now and then on a good tree. Prints each run's wall time and load average and, per
# test, how often it failed. Every load process is its own and is stopped by pid (each in a
# session of its own, so with its children) on every exit, and so is whatever it started that
# left its session (found by a mark in its environment). Reads no standard input, so it also
# runs in the background or under CI.
#   bash scripts/stress-tests.sh [RUNS]          RUNS runs (default 6) beside one busy process
#                                                per core, then 2 confined to two cores
#   bash scripts/stress-tests.sh --heavy [RUNS]  RUNS runs (default 5) beside what a shared CI
#                                                machine carries: three busy processes per
#                                                core, a parallel build of these sources in a
#                                                scratch folder, looped, and a second test
#                                                command on its own build tree, looped
# Logs: build/stress/ (one ctest log per run, the second command's logs, the load samples and
# the summary).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUORVANT_BUILD:-$root/build}
usage() { echo "usage: bash scripts/stress-tests.sh [--heavy] [RUNS]" >&2; exit 2; }
heavy=0
if [ "${1:-}" = --heavy ]; then
  heavy=1
  shift
fi
[ $# -le 1 ] || usage
runs=${1:-$((heavy ? 5 : 6))}
case "$runs" in '' | *[!0-9]*) usage ;; esac
logs=$build/stress
# The heavy load's second test command keeps its build tree between runs of this script, so
# that only the first one builds it; the looped build starts from nothing every time.
second_build=$build/stress-second
scratch=
export QUORVANT_BUILD=$build
# shellcheck source=../tools/wine-env.sh
source "$root/tools/wine-env.sh" # for qv_marked and qv_end_marked

load_pids=()
test_pid=
# Every load process carries this mark in its environment, and so does all it starts. Wine's
# own programs (services.exe, winedevice.exe, explorer.exe...) leave the session they were
# started in; a cut-off test command's trap ends them by its own mark, but may itself be cut
# off or still at work when the load stops: this mark is how stop_load finds what is left.
load_mark="QV_STRESS_LOAD=$(realpath -m "$logs")/$$"
# stop_group PID: ends a process started by start_group, and everything in its session
# (a test command's trap then stops its displays and prefixes).
stop_group() {
  kill -TERM -- "-$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
stop_tests() {
  if [ -n "$test_pid" ]; then
    stop_group "$test_pid"
    test_pid=
  fi
}
stop_load() {
  local pid pids
  for pid in "${load_pids[@]}"; do
    kill -TERM -- "-$pid" 2>/dev/null || true
  done
  for pid in "${load_pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  load_pids=()
  # Then whatever left those sessions.
  pids=$(qv_marked "$load_mark")
  [ -z "$pids" ] || echo "stress: ending $(wc -w <<<"$pids") load process(es) that left their sessions"
  qv_end_marked "$load_mark" 30 || echo "stress: could not end every load process" >&2
}
cleanup() {
  stop_tests
  stop_load
  if [ -n "$scratch" ]; then
    rm -rf "$scratch"
    scratch=
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

# start_group COMMAND...: in the background, in a session of its own, reading nothing.
start_group() {
  setsid env "$load_mark" "$@" </dev/null &
  load_pids+=($!)
}

# Busy processes at normal priority: the tests share every core with them.
start_busy() {
  local i
  for ((i = 0; i < $1 * $(nproc); i++)); do
    start_group bash -c 'while :; do :; done' >/dev/null 2>&1
  done
}

# The load average every 5 s, "SECONDS LOAD1", for each run's range in the summary.
start_load_samples() {
  start_group bash -c 'while :; do echo "$(date +%s) $(cut -d" " -f1 /proc/loadavg)"; sleep 5; done' \
    >>"$logs/load.txt" 2>/dev/null
}

# The heavy load's other two parts. The build copies the tracked and changed files of the tree
# (not its build folders) and builds them from nothing, again and again, with every core; the
# second test command runs the whole suite on its own build tree, again and again, on displays
# and ports of its own like any test command. Its logs are kept: its failures are findings too.
start_heavy_load() {
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/quorvant-stress.XXXXXX")
  mkdir -p "$scratch/src"
  (cd "$root" && git ls-files -z --cached --others --exclude-standard | xargs -0 tar -cf - --) |
    tar -xf - -C "$scratch/src"
  start_group env QUORVANT_BUILD="$scratch/build" bash -c '
    n=0
    while :; do
      n=$((n + 1))
      rm -rf "$QUORVANT_BUILD"
      if bash "$0/scripts/build.sh" >"$1/build-$n.log" 2>&1; then
        echo "build $n ended $(date +%s)" >>"$1/builds.txt"
      else
        echo "build $n failed $(date +%s)" >>"$1/builds.txt"
      fi
    done' "$scratch/src" "$logs" >/dev/null 2>&1
  start_group env QUORVANT_BUILD="$second_build" bash -c '
    n=0
    while :; do
      n=$((n + 1))
      bash "$0/scripts/test.sh" >"$1/second-$n.log" 2>&1 || true
    done' "$root" "$logs" >/dev/null 2>&1
}

# The second test tree (about 1 GB after a run, 0.6 GB of it its Wine prefixes) and the
# scratch build (about 0.4 GB) need about 3 GB beside this tree with room for their logs:
# refuse at once rather than fill a shared disk.
if [ "$heavy" = 1 ]; then
  free_kb=$(df -Pk "$(dirname "$build")" | awk 'NR == 2 { print $4 }')
  if [ -z "$free_kb" ] || [ "$free_kb" -lt $((3 * 1024 * 1024)) ]; then
    echo "stress --heavy: needs about 3 GB free beside $build, has $((${free_kb:-0} / 1024 / 1024)) GB" >&2
    exit 1
  fi
fi

bash "$root/scripts/build.sh" </dev/null
rm -rf "$logs"
mkdir -p "$logs"
if [ "$heavy" = 1 ]; then
  echo "Building the second test command's tree ($second_build)"
  QUORVANT_BUILD=$second_build bash "$root/scripts/build.sh" </dev/null >"$logs/second-build.log" 2>&1
fi

# run NAME [PREFIX...]: one test command, built already; its ctest log goes to NAME.log.
results=()
run() {
  local name=$1 start end status=0 range
  shift
  start=$(date +%s)
  # In the background and waited for, so that a signal is handled at once.
  setsid "$@" env QUORVANT_SKIP_BUILD=1 bash "$root/scripts/test.sh" </dev/null >"$logs/$name.log" 2>&1 &
  test_pid=$!
  wait "$test_pid" || status=$?
  test_pid=
  end=$(date +%s)
  range=$(awk -v a="$start" -v b="$end" '$1 >= a && $1 <= b {
      if (n++ == 0 || $2 < lo) lo = $2; if ($2 > hi) hi = $2 }
      END { if (n) printf "%s-%s", lo, hi; else printf "-" }' "$logs/load.txt" 2>/dev/null || echo -)
  results+=("$name $((end - start)) $status $range")
  printf '%-12s %4d s  exit %d  (load average %s during the run)\n' "$name" "$((end - start))" "$status" "$range"
}

start_load_samples
if [ "$heavy" = 1 ]; then
  echo "Stress: $runs runs beside $((3 * $(nproc))) busy processes, a looped build and a second test command on $(nproc) cores; logs in $logs"
  start_busy 3
  start_heavy_load
  for ((n = 1; n <= runs; n++)); do
    run "heavy-$n"
  done
  stop_load
else
  echo "Stress: $runs runs under load on $(nproc) cores, then 2 on two cores; logs in $logs"
  start_busy 1
  for ((n = 1; n <= runs; n++)); do
    run "load-$n"
  done
  stop_load
  start_load_samples
  for n in 1 2; do
    run "2cores-$n" taskset -c 0,1
  done
  stop_load
fi

# failures_per_test LOG...: per test, failed runs out of the runs that reached ctest. A run
# that never reached ctest (the build or the displays failed) counts under "(no tests run)".
failures_per_test() {
  awk '
    FNR == 1 { if (NR > 1 && !saw) norun++; saw = 0 }
    /Test +#[0-9]+: / {
      saw = 1
      line = $0
      sub(/.*Test +#[0-9]+: /, "", line)
      name = line; sub(/ .*/, "", name)
      seen[name] = 1
      if (line !~ / Passed +[0-9.]+ sec/) failed[name]++
    }
    END {
      if (!saw) norun++
      for (name in seen) printf "  %-50s %d\n", name, failed[name] + 0
      if (norun) printf "  %-50s %d\n", "(no tests run)", norun
    }' "$@" | sort
}

{
  echo
  echo "Wall time per run (s), load average (1 min) during it:"
  for r in "${results[@]}"; do
    set -- $r
    printf '  %-12s %4d  exit %d  load %s\n' "$1" "$2" "$3" "$4"
  done
  echo
  echo "Failures per test, out of ${#results[@]} runs:"
  run_logs=()
  for r in "${results[@]}"; do
    run_logs+=("$logs/${r%% *}.log")
  done
  failures_per_test "${run_logs[@]}"
  if [ "$heavy" = 1 ]; then
    # The second command's last run was cut off by the end of the load: only whole runs count.
    mapfile -t whole < <(grep -l 'tests passed\|tests failed' "$logs"/second-*.log 2>/dev/null || true)
    echo
    echo "The load's own test command: ${#whole[@]} whole run(s); failures per test:"
    [ "${#whole[@]}" -eq 0 ] || failures_per_test "${whole[@]}"
    builds=$(cat "$logs/builds.txt" 2>/dev/null || true)
    echo "The load's build from nothing: $(grep -c ended <<<"$builds" || true) finished, $(grep -c failed <<<"$builds" || true) failed"
  fi
} | tee "$logs/summary.txt"

failed=0
for r in "${results[@]}"; do
  set -- $r
  [ "$3" = 0 ] || failed=1
done
exit "$failed"
