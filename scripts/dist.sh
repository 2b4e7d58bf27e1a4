#!/usr/bin/env bash
# The Windows release: KVJFWRIT.KXF and xdlhost.exe for 32-bit (x86/) and
# 64-bit (x64/) Windows, packed into OUT_DIR/kvjfwrit-VERSION-windows.zip with
# the contract header, the C example host with its .def file, the README for
# Windows users (doc/windows-README.txt) and a list of SHA-256 checksums.
# Each width is built in BUILD_DIR/x86 or BUILD_DIR/x64, unless --x86-tree or
# --x64-tree names a tree of that width that is built already (a preset's):
# its binaries are then packed as they are, nothing is configured or built.
# The zip depends on the sources alone: the PE headers carry no time stamp,
# every file in it has the commit's time (or SOURCE_DATE_EPOCH) and fixed
# permissions, and the entries are in sorted order.
# Usage: scripts/dist.sh [--x86-tree DIR] [--x64-tree DIR] [BUILD_DIR [OUT_DIR]]
#        (defaults build/dist and dist)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
declare -A built=()
while [[ ${1:-} == --x86-tree || ${1:-} == --x64-tree ]]; do
  folder=${1#--}
  built[${folder%-tree}]=$(cd "$2" && pwd)
  shift 2
done
build=${1:-$top/build/dist}
out=${2:-$top/dist}
mkdir -p "$out"
out=$(cd "$out" && pwd)
jobs=${JOBS:-$(nproc)}

# Folder in the zip, toolchain file, binutils prefix.
targets=("x86 mingw-i686 i686-w64-mingw32" "x64 mingw-x86_64 x86_64-w64-mingw32")

declare -A tree=()
for target in "${targets[@]}"; do
  read -r folder toolchain _ <<<"$target"
  if [[ -n ${built[$folder]:-} ]]; then
    tree[$folder]=${built[$folder]}
    continue
  fi
  tree[$folder]=$build/$folder
  echo "dist: building the $folder release in ${tree[$folder]}"
  cmake -S "$top" -B "${tree[$folder]}" --toolchain "$top/cmake/$toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DKVJF_BUILD_TESTS=OFF >/dev/null
  cmake --build "${tree[$folder]}" --target kvjfwrit xdlhost -j "$jobs" >/dev/null
done
version=$(cat "${tree[x86]}/version.txt")
name=kvjfwrit-$version-windows

mkdir -p "$build"
stage=$build/stage
rm -rf "$stage"
mkdir -p "$stage/$name"
for target in "${targets[@]}"; do
  read -r folder _ binutils <<<"$target"
  mkdir -p "$stage/$name/$folder"
  # strip writes the current time into the PE header unless told a date; 0
  # is what the linker left there (-Wl,--no-insert-timestamp).
  for file in plugin/KVJFWRIT.KXF host/xdlhost.exe; do
    SOURCE_DATE_EPOCH=0 "$binutils-strip" --strip-all -o "$stage/$name/$folder/$(basename "$file")" "${tree[$folder]}/$file"
  done
done
cp "$top/include/xdl_host.h" "$top/examples/minimal_host.c" "$top/examples/minimal_host.def" "$stage/$name/"
sed "s/@VERSION@/$version/g" "$top/doc/windows-README.txt" >"$stage/$name/README.txt"
(cd "$stage/$name" && find . -type f ! -name SHA256SUMS | sed 's|^\./||' | LC_ALL=C sort | xargs sha256sum >SHA256SUMS)

# SOURCE_DATE_EPOCH when it is set, else the commit's time when there is
# one; zip cannot store a time before 1980.
stamp=${SOURCE_DATE_EPOCH:-$(git -C "$top" log -1 --format=%ct 2>/dev/null || echo 315532800)}
find "$stage" -exec touch -h -d "@$stamp" {} +
find "$stage/$name" -type d -exec chmod 755 {} +
find "$stage/$name" -type f -exec chmod 644 {} +

rm -f "$out/$name.zip"
# -X: no owner ids or extra time fields; the times are read in UTC.
(cd "$stage" && find "$name" | LC_ALL=C sort | TZ=UTC zip -X -D -q "$out/$name.zip" -@)
echo "$out/$name.zip: $(stat -c %s "$out/$name.zip") bytes, sha256 $(sha256sum "$out/$name.zip" | cut -d' ' -f1)"
