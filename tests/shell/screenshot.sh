#!/usr/bin/env bash
# Starts the built Quorvant.exe on a display of its own and saves a picture of it.
#   screenshot.sh BUILD_DIR [OUTPUT.png]
# The program runs in a Wine virtual desktop of a prefix of its own (BUILD_DIR/wine/shot), so
# that Wine draws the window's caption and no other test's screen is disturbed. Checks that
# the view is white and the toolbar strip is painted, then closes the program with Alt+F4.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?usage: screenshot.sh BUILD_DIR [OUTPUT.png]}" && pwd)
out=${2:-$build/screenshots/quorvant-shell.png}
mkdir -p "$(dirname "$out")"

# shellcheck source=../../tools/wine-env.sh
source "$root/tools/wine-env.sh"
trap qv_env_cleanup EXIT

qv_start_xvfb 1024x768
export DISPLAY=$QV_DISPLAY
export WINEPREFIX=$build/wine/shot
qv_prefix_init "$WINEPREFIX"
qv_start_wineserver "$WINEPREFIX"

cd "$build/bin"
wine explorer /desktop=shot,1024x768 Quorvant.exe </dev/null >/dev/null 2>&1 &
program=$!

# The frame is up once the view's white fills the middle of the screen and the toolbar strip
# (below the caption and the menu, at the left) is painted, not black. Shot until both hold,
# for up to 60 s.
mean() { convert "$out" -crop "$1" +repage -colorspace gray -format '%[fx:mean]' info:; }
view_mean=0 toolbar_mean=0
for _ in $(seq 120); do
  import -window root "$out"
  view_mean=$(mean 200x200+400+300) toolbar_mean=$(mean 300x8+150+50)
  awk -v v="$view_mean" -v t="$toolbar_mean" 'BEGIN { exit !(v > 0.99 && t > 0.5) }' && break
  sleep 0.5
done
echo "saved $out"

status=0
if ! awk -v m="$view_mean" 'BEGIN { exit !(m > 0.99) }'; then
  echo "the view never showed white in the middle of the screen in 60 s (mean $view_mean)" >&2
  status=1
fi
if ! awk -v m="$toolbar_mean" 'BEGIN { exit !(m > 0.5) }'; then
  echo "toolbar strip stayed dark for 60 s (mean $toolbar_mean)" >&2
  status=1
fi

# Alt+F4 closes the frame like the close box; the desktop goes with its last program.
xdotool mousemove 500 400 key alt+F4 || true
for _ in $(seq 240); do
  kill -0 "$program" 2>/dev/null || break
  sleep 0.25
done
if kill -0 "$program" 2>/dev/null; then
  echo "Quorvant did not end within 60 s of Alt+F4" >&2
  kill "$program" 2>/dev/null || true
  status=1
fi
wait "$program" 2>/dev/null || true
exit $status
