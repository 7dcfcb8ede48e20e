#!/usr/bin/env bash
# Launcher of the connection's end-to-end test: starts an emulated handheld of its own (own
# prefix, display, state file and a free port), runs the test program against it in the
# desktop prefix, and stops the handheld again whatever the outcome.
#   connection-e2e.sh TEST_PROGRAM [gtest arguments]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
program=$1
shift
build=${QUORVANT_BUILD:-$(cd "$(dirname "$program")/.." && pwd)}
export QUORVANT_BUILD=$build
export QUORVANT_HANDHELD_STATE=$build/handheld-link-e2e/state.env
export QUORVANT_HANDHELD_PREFIX=$build/wine/handheld-link-e2e
export QUORVANT_RAPI_PORT=0

stop_handheld() { bash "$root/emulator/handheld.sh" stop >/dev/null 2>&1 || true; }
trap stop_handheld EXIT
[ -f "$QUORVANT_HANDHELD_STATE" ] && stop_handheld
bash "$root/emulator/handheld.sh" start </dev/null
# shellcheck disable=SC1090
source "$QUORVANT_HANDHELD_STATE"

# shellcheck source=../../tools/wine-env.sh
source "$root/tools/wine-env.sh"
export QUORVANT_RAPI_PORT=$QV_HANDHELD_PORT
export QV_E2E_DEMO_STATE
QV_E2E_DEMO_STATE=$(qv_winpath "$QV_HANDHELD_DEMO_STATE")
"$root/scripts/lib/wine-run.sh" "$program" "$@"
