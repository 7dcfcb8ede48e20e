#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless under Wine. Owns what it
# starts (two Xvfb displays, two prefixes with their wineservers) and stops it by pid, also
# on failure. Extra arguments go to ctest (for example -R device).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUORVANT_BUILD:-$root/build}
export QUORVANT_BUILD=$build

bash "$root/scripts/build.sh"

# shellcheck source=../tools/wine-env.sh
source "$root/tools/wine-env.sh"
trap qv_env_cleanup EXIT

qv_start_test_groups "$build"

cd "$build"
ctest --output-on-failure -j4 "$@"
