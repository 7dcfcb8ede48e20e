#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless under Wine. Owns what it
# starts (two Xvfb displays, two prefixes with their wineservers) and stops it by pid, also
# on failure. Extra arguments go to ctest (for example -R device). QUORVANT_SKIP_BUILD=1 runs
# the build as it is (the stress script builds once for many runs).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUORVANT_BUILD:-$root/build}
export QUORVANT_BUILD=$build

[ -n "${QUORVANT_SKIP_BUILD:-}" ] || bash "$root/scripts/build.sh"

# shellcheck source=../tools/wine-env.sh
source "$root/tools/wine-env.sh"
# Everything started from here carries this mark. A TERM to the whole process group (a runner's
# time-out) ends the prefixes' servers at once, and Wine's own programs, which run in sessions
# of their own, would outlive them: the trap ends what still carries the mark.
export QV_TEST_OWNER="$(realpath -m "$build")/$$"
stop_everything() {
  qv_env_cleanup
  qv_end_marked "QV_TEST_OWNER=$QV_TEST_OWNER" 30 || true
}
trap stop_everything EXIT

qv_start_test_groups "$build"

# Most tests wait on Wine and X more than they compute, so four run side by side; with fewer
# than eight cores (nproc counts only the cores this process may use), two.
jobs=$(($(nproc) >= 8 ? 4 : 2))
cd "$build"
ctest --output-on-failure -j"$jobs" "$@"
