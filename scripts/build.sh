#!/usr/bin/env bash
# Configures and builds everything into the build folder (QUORVANT_BUILD, default ./build).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUORVANT_BUILD:-$root/build}
bash "$root/scripts/setup.sh"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j"$(nproc)"
