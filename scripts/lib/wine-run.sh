#!/usr/bin/env bash
# Runs a Windows program of the build under Wine in the prefix and on the display of its test
# group, as the test command set them up: "device" tests see the emulated handheld's screen,
# all others the desktop's.
case "${QV_GROUP:-desktop}" in
  device) export WINEPREFIX=${QV_DEVICE_PREFIX:-$WINEPREFIX} DISPLAY=${QV_DEVICE_DISPLAY:-$DISPLAY} ;;
  *)      export WINEPREFIX=${QV_DESKTOP_PREFIX:-$WINEPREFIX} DISPLAY=${QV_DESKTOP_DISPLAY:-$DISPLAY} ;;
esac
export WINEDEBUG=${WINEDEBUG:--all}
exec wine "$@"
