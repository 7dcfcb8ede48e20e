#!/usr/bin/env bash
# The main job: builds the deliverables and says what is there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUORVANT_BUILD:-$root/build}
export QUORVANT_BUILD=$build
bash "$root/scripts/build.sh"
echo "Built into $build/bin:"
ls -1 "$build/bin" | grep -E '\.(exe|dll)$' | grep -v -i test || true
