#!/usr/bin/env bash
# Runs the test command (scripts/test.sh) many times from one build, to show that no test
# fails now and then on a good tree: RUNS times (default 6) under a steady CPU load on every
# core, then twice confined to two cores with taskset. Prints each run's wall time and, per
# test, how often it failed. The load processes are its own and are stopped by pid on every
# exit. Reads no standard input, so it also runs in the background or under CI.
#   bash scripts/stress-tests.sh [RUNS]
# Logs: build/stress/ (one ctest log per run, and the summary).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUORVANT_BUILD:-$root/build}
runs=${1:-6}
case "$runs" in '' | *[!0-9]*) echo "usage: bash scripts/stress-tests.sh [RUNS]" >&2; exit 2 ;; esac
logs=$build/stress
export QUORVANT_BUILD=$build

load_pids=()
test_pid=
# A test run in progress has a session of its own (setsid), so a signal to this script ends
# that run's whole group, whose test.sh then stops its displays and prefixes.
stop_tests() {
  if [ -n "$test_pid" ]; then
    kill -TERM -- "-$test_pid" 2>/dev/null || true
    wait "$test_pid" 2>/dev/null || true
    test_pid=
  fi
}
stop_load() {
  local pid
  for pid in "${load_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${load_pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  load_pids=()
}
trap 'stop_tests; stop_load' EXIT
trap 'exit 130' INT TERM HUP

# One busy process per core, at normal priority: the tests share every core with them.
start_load() {
  local i
  for ((i = 0; i < $(nproc); i++)); do
    (exec bash -c 'while :; do :; done') </dev/null >/dev/null 2>&1 &
    load_pids+=($!)
  done
}

bash "$root/scripts/build.sh" </dev/null
rm -rf "$logs"
mkdir -p "$logs"

# run NAME [PREFIX...]: one test command, built already; its ctest log goes to NAME.log.
results=()
run() {
  local name=$1 start end status=0
  shift
  start=$(date +%s)
  # In the background and waited for, so that a signal is handled at once.
  setsid "$@" env QUORVANT_SKIP_BUILD=1 bash "$root/scripts/test.sh" </dev/null >"$logs/$name.log" 2>&1 &
  test_pid=$!
  wait "$test_pid" || status=$?
  test_pid=
  end=$(date +%s)
  results+=("$name $((end - start)) $status")
  printf '%-12s %4d s  exit %d  (load average %s)\n' "$name" "$((end - start))" "$status" \
    "$(cut -d' ' -f1-3 /proc/loadavg)"
}

echo "Stress: $runs runs under load on $(nproc) cores, then 2 on two cores; logs in $logs"
start_load
for ((n = 1; n <= runs; n++)); do
  run "load-$n"
done
stop_load
for n in 1 2; do
  run "2cores-$n" taskset -c 0,1
done

# Per test: failed runs out of the runs that reached ctest. A run that never reached ctest
# (the build or the displays failed) counts under "(no tests run)".
{
  echo
  echo "Wall time per run (s):"
  for r in "${results[@]}"; do
    set -- $r
    printf '  %-12s %4d  exit %d\n' "$1" "$2" "$3"
  done
  echo
  echo "Failures per test, out of $((runs + 2)) runs:"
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
    }' "$logs"/*.log | sort
} | tee "$logs/summary.txt"

failed=0
for r in "${results[@]}"; do
  set -- $r
  [ "$3" = 0 ] || failed=1
done
exit "$failed"
