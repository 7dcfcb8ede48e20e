#!/usr/bin/env bash
# Soak of the main job with real processes: 20,000 frames on one connection and 1,000
# connect/disconnect cycles between Quorvant.exe and the emulated handheld, with the GDI
# objects and handles of both ends sampled every 500 frames and every 50 cycles. Prints the
# samples and whether they stay flat; exits non-zero when they grow. Takes a few minutes, so
# it is not part of scripts/test.sh. Extra arguments go to tests/e2e/soak.py (--frames N,
# --frame-step N, --cycles N, --cycle-step N, --size WxH).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export QUORVANT_BUILD=${QUORVANT_BUILD:-$root/build}
bash "$root/scripts/build.sh" >/dev/null
export PYTHONPATH=$root/tools${PYTHONPATH:+:$PYTHONPATH}
exec python3 -B "$root/tests/e2e/soak.py" "$@"
