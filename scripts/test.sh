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
trap qv_env_cleanup EXIT

qv_start_test_groups "$build"

# Most tests wait on Wine and X more than they compute, so four run side by side; with fewer
# than eight cores (nproc counts only the cores this process may use), two.
jobs=$(($(nproc) >= 8 ? 4 : 2))
cd "$build"
ctest --output-on-failure -j"$jobs" "$@"
