#!/usr/bin/env bash
# Fuzzes both ends at length: scripts/fuzz.sh [CASES [SEED]] runs CASES cases per end
# (200,000 unless asked otherwise) from SEED (a random one unless given), both ends side by
# side. It prints each end's seed, count and time; a failing case is shrunk (each try in a
# process of its own, so a crash counts) and the smallest failing case is printed with the
# command that replays it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUORVANT_BUILD:-$root/build}
export QUORVANT_BUILD=$build
cases=${1:-200000}
seed=${2:-$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')}

bash "$root/scripts/build.sh"

# shellcheck source=../tools/wine-env.sh
source "$root/tools/wine-env.sh"
trap qv_env_cleanup EXIT
qv_start_test_groups "$build"

run=$root/scripts/lib/wine-run.sh
logs=$build/fuzz
mkdir -p "$logs"
QV_GROUP=desktop "$run" "$build/bin/view-fuzz/view_fuzz.exe" --cases "$cases" --seed "$seed" >"$logs/view.log" 2>&1 &
view=$!
QV_GROUP=device "$run" "$build/bin/device_fuzz.exe" --cases "$cases" --seed "$seed" >"$logs/device.log" 2>&1 &
device=$!
status=0
for end in view device; do
  pid=${!end}
  if wait "$pid"; then
    grep -a 'cases passed' "$logs/$end.log"
    continue
  fi
  status=1
  group=desktop exe=$build/bin/view-fuzz/view_fuzz.exe
  [ "$end" = device ] && group=device exe=$build/bin/device_fuzz.exe
  grep -a -E 'cases from seed|FAILED|CRASH' "$logs/$end.log" || tail -n 20 "$logs/$end.log"
  choices=$(grep -a '^choices: ' "$logs/$end.log" | tail -n 1 | sed 's/^choices: //' | tr -d '\r' || true)
  if [ -n "$choices" ]; then
    echo "$end: shrinking the failing case..."
    QV_GROUP=$group "$run" "$exe" --shrink "$choices" 2>&1 | grep -a -v '^choices: ' || true
    echo "replay one case: QV_GROUP=$group scripts/lib/wine-run.sh $exe --replay <choices>"
  fi
done
exit $status
