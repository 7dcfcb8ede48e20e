#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless under Wine. Owns what it
# starts (two Xvfb displays, two prefixes with their wineservers, ctest and the tests) and
# ends it however the run ends. Extra arguments go to ctest (for example -R device).
# QUORVANT_SKIP_BUILD=1 runs the build as it is (the stress script builds once for many runs).
# QUORVANT_TEST_PREFIXES (default BUILD/wine/) goes before the names of the two prefixes,
# desktop and device: a test command of a test's own takes prefixes beside these, made from
# the same template.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUORVANT_BUILD:-$root/build}
export QUORVANT_BUILD=$build

# shellcheck source=../tools/wine-env.sh
source "$root/tools/wine-env.sh"
# Everything started from here carries this mark. A TERM to the whole process group (a runner's
# time-out) ends the prefixes' servers at once, and Wine's own programs, which run in sessions
# of their own, would outlive them: the exit ends what still carries the mark. A run killed
# too hard for that leaves its mark on what survives it, and the next run ends that first.
qv_end_orphans QV_TEST_OWNER "$build" 30
export QV_TEST_OWNER
QV_TEST_OWNER=$(qv_owner_mark "$build")
ctest_pid=
stop_everything() {
  # ctest first, so that it starts no test while the rest goes.
  qv_terminate "$ctest_pid" 10
  qv_env_cleanup
  qv_end_marked "QV_TEST_OWNER=$QV_TEST_OWNER" 30 || true
}
qv_on_exit stop_everything

[ -n "${QUORVANT_SKIP_BUILD:-}" ] || qv_waited bash "$root/scripts/build.sh"

qv_start_test_groups "$build" "${QUORVANT_TEST_PREFIXES:-}"

# Most tests wait on Wine and X more than they compute, so four run side by side; with fewer
# than eight cores (nproc counts only the cores this process may use), two.
jobs=$(($(nproc) >= 8 ? 4 : 2))
cd "$build"
# In the background and waited for, so that its pid is known to the exit.
ctest --output-on-failure -j"$jobs" "$@" &
ctest_pid=$!
status=0
wait "$ctest_pid" || status=$?
ctest_pid=
exit "$status"
