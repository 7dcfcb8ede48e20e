#!/usr/bin/env bash
# Makes the handheld's linker and assembler (binutils for arm-mingw32ce, from Debian's
# binutils-source) and unpacks zlib's sources from the same tarball, once per machine, into a
# cache outside the work tree that every clone reuses. Prints the cache folder.
#
# Safe to run from two work trees at once: the build holds a lock, happens in a scratch folder
# and is renamed into place whole, so a reader never sees half a toolchain.
set -euo pipefail

tarball=/usr/src/binutils/binutils-2.40.tar.xz
version=$(basename "$tarball" .tar.xz)
default_cache=/var/cache/quorvant
[ "$(id -u)" -eq 0 ] || default_cache=${XDG_CACHE_HOME:-$HOME/.cache}/quorvant
cache_root=${QUORVANT_CACHE:-$default_cache}
dest=$cache_root/arm-mingw32ce-$version
target=arm-mingw32ce

ready() { [ -x "$dest/bin/$target-ld" ] && [ -f "$dest/zlib/deflate.c" ]; }

if ready; then
  echo "$dest"
  exit 0
fi

mkdir -p "$cache_root"
exec 9>"$cache_root/.arm-mingw32ce.lock"
flock 9
if ready; then # another run built it while this one waited
  echo "$dest"
  exit 0
fi

scratch=$(mktemp -d "$cache_root/.build-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
{
  tar -xJf "$tarball" -C "$scratch"
  mkdir "$scratch/obj"
  cd "$scratch/obj"
  # Only what links a CE DLL: no debugger, simulator, profiler or translations.
  "../$version/configure" --target=$target --prefix="$dest" \
    --disable-nls --disable-werror --disable-gdb --disable-gdbserver --disable-sim \
    --disable-gprofng --disable-readline --disable-plugins MAKEINFO=true
  make -j"$(nproc)" MAKEINFO=true
  make install DESTDIR="$scratch/root" MAKEINFO=true
  mkdir -p "$scratch/root$dest/zlib"
  cp "../$version"/zlib/*.[ch] "$scratch/root$dest/zlib/"
  cp "../$version"/zlib/README "$scratch/root$dest/zlib/"
} >"$scratch/build.log" 2>&1 || {
  tail -40 "$scratch/build.log" >&2
  echo "arm-toolchain: building binutils for $target failed" >&2
  exit 1
}
rm -rf "$dest"
mv "$scratch/root$dest" "$dest"
echo "$dest"
