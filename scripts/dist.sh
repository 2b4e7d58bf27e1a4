#!/usr/bin/env bash
# The Windows release: builds KVJFWRIT.KXF and xdlhost.exe in a build tree of
# their own and writes OUT_DIR/kvjfwrit-VERSION-win32.zip with the stripped
# binaries, the contract header, the C example host, the README and a list of
# SHA-256 checksums. The zip depends on the sources alone: the PE headers
# carry no time stamp, every file in it has the commit's time and fixed
# permissions, and the entries are in sorted order.
# With --built, BUILD_DIR is a Win32 tree that is built already (the win32
# preset's): its binaries are packed as they are, nothing is configured or built.
# Usage: scripts/dist.sh [--built] [BUILD_DIR [OUT_DIR]]   (defaults build/dist and dist)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
built=false
if [[ ${1:-} == --built ]]; then
  built=true
  shift
fi
build=${1:-$top/build/dist}
out=${2:-$top/dist}
mkdir -p "$out"
out=$(cd "$out" && pwd)
jobs=${JOBS:-$(nproc)}

if ! $built; then
  cmake -S "$top" -B "$build" --toolchain "$top/cmake/mingw-i686.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DKVJF_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" --target kvjfwrit xdlhost -j "$jobs" >/dev/null
fi
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name=kvjfwrit-$version-win32

stage=$build/stage
rm -rf "$stage"
mkdir -p "$stage/$name"
# strip writes the current time into the PE header unless told a date; 0 is
# what the linker left there (-Wl,--no-insert-timestamp).
SOURCE_DATE_EPOCH=0 i686-w64-mingw32-strip --strip-all -o "$stage/$name/KVJFWRIT.KXF" "$build/plugin/KVJFWRIT.KXF"
SOURCE_DATE_EPOCH=0 i686-w64-mingw32-strip --strip-all -o "$stage/$name/xdlhost.exe" "$build/host/xdlhost.exe"
cp "$top/include/xdl_host.h" "$top/examples/minimal_host.c" "$top/README.md" "$stage/$name/"
(cd "$stage/$name" && LC_ALL=C sha256sum $(LC_ALL=C ls) >SHA256SUMS)

# The commit's time when there is one; zip cannot store a time before 1980.
stamp=$(git -C "$top" log -1 --format=%ct 2>/dev/null || echo 315532800)
find "$stage" -exec touch -h -d "@$stamp" {} +
chmod 755 "$stage/$name"
chmod 644 "$stage/$name"/*

rm -f "$out/$name.zip"
# -X: no owner ids or extra time fields; the times are read in UTC.
(cd "$stage" && find "$name" | LC_ALL=C sort | TZ=UTC zip -X -D -q "$out/$name.zip" -@)
echo "$out/$name.zip: $(stat -c %s "$out/$name.zip") bytes, sha256 $(sha256sum "$out/$name.zip" | cut -d' ' -f1)"
