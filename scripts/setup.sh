#!/usr/bin/env bash
# Installs what building and testing need on a Debian 12 machine. Safe to run again:
# it only installs what is missing. Needs root (or sudo) for apt.
set -euo pipefail

packages=(
  g++-mingw-w64-i686 gcc-mingw-w64-i686 binutils-mingw-w64-i686 libz-mingw-w64-dev
  wine wine32 fonts-wine xvfb xauth cmake make googletest
  xdotool imagemagick x11-apps python3 zlib1g-dev
  g++ valgrind
  binutils-source clang flex bison m4 qemu-user g++-arm-linux-gnueabi
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
# wine32 is only installable once the i386 architecture is known.
need_i386=0
dpkg --print-foreign-architectures | grep -qx i386 || need_i386=1

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

if [ "$need_i386" -eq 1 ]; then
  "${sudo_cmd[@]}" dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
if [ "${#missing[@]}" -ne 0 ] || [ "$need_i386" -eq 1 ]; then
  "${sudo_cmd[@]}" apt-get update -q </dev/null
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
fi

# The handheld's linker and assembler, built once per machine into a cache (about 100 s).
bash "$(dirname "$0")/arm-toolchain.sh" >/dev/null
