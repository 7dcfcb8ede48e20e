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

# Desktop programs: a plain desktop screen.
qv_start_xvfb 1280x1024
export QV_DESKTOP_DISPLAY=$QV_DISPLAY QV_DESKTOP_PREFIX=$build/wine/desktop
qv_prefix_init "$QV_DESKTOP_PREFIX"
qv_start_wineserver "$QV_DESKTOP_PREFIX"

# Device library: the emulated handheld's 240x320 screen, on a display of its own.
qv_start_xvfb 640x700
export QV_DEVICE_DISPLAY=$QV_DISPLAY QV_DEVICE_PREFIX=$build/wine/device
qv_prefix_init "$QV_DEVICE_PREFIX" 240x320
qv_start_wineserver "$QV_DEVICE_PREFIX"

cd "$build"
ctest --output-on-failure -j4 "$@"
