#!/usr/bin/env bash
# Makes the handheld's linker and assembler (binutils for arm-mingw32ce, from Debian's
# binutils-source) and unpacks zlib's sources from the same tarball, once per machine, into a
# cache outside the work tree that every clone reuses. Prints the cache folder.
#
# The folder is named by the installed binutils-source package's version and this script's own
# hash, so that a package update or a change to how it is built makes a new toolchain instead
# of reusing the old one. Folders of other keys are left alone: another work tree may use them.
#
# Safe to run from two work trees at once: the build holds a lock, happens in a scratch folder
# and is renamed into place whole, so a reader never sees half a toolchain.
set -euo pipefail

tarballs=(/usr/src/binutils/binutils-*.tar.xz)
if [ "${#tarballs[@]}" -ne 1 ] || [ ! -f "${tarballs[0]}" ]; then
  echo "arm-toolchain: expected one binutils tarball from binutils-source in /usr/src/binutils" >&2
  exit 1
fi
tarball=${tarballs[0]}
version=$(basename "$tarball" .tar.xz)
package=$(dpkg-query -W -f='${Version}' binutils-source | tr ':/' '__')
script_hash=$(sha256sum "${BASH_SOURCE[0]}" | cut -c1-12)
default_cache=/var/cache/quorvant
[ "$(id -u)" -eq 0 ] || default_cache=${XDG_CACHE_HOME:-$HOME/.cache}/quorvant
cache_root=${QUORVANT_CACHE:-$default_cache}
dest=$cache_root/arm-mingw32ce-$version-deb$package-$script_hash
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
