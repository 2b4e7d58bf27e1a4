#!/usr/bin/env bash
# The installed tree is relocatable and usable by a host developer:
# `cmake --install` into a temporary prefix, the prefix moved elsewhere, then
# - the moved xdlhost finds its moved plug-in and converts a file to the same
#   bytes as the build tree's xdlhost, and so does a copy of it put in one
#   folder with its two libraries;
# - the C example host, built against the installed header once through
#   pkg-config and once through find_package(kvjfwrit), loads the installed
#   plug-in and writes the same bytes again.
# Usage: install_moved.sh BUILD_DIR EXAMPLE_SOURCE CONSUMER_DIR MAKE_SAMPLES WORK_DIR
set -euo pipefail
[[ $# -eq 5 ]] || { echo "usage: $0 BUILD_DIR EXAMPLE_SOURCE CONSUMER_DIR MAKE_SAMPLES WORK_DIR" >&2; exit 2; }
build=$1 example=$2 consumer=$3 make_samples=$4 work=$5

rm -rf "$work"
mkdir -p "$work"
python3 "$make_samples" "$work/samples" >/dev/null
input=$work/samples/photo.bmp
# Nothing from the environment may point at the build tree.
unset XDLHOST_PLUGIN LD_LIBRARY_PATH PKG_CONFIG_PATH CMAKE_PREFIX_PATH

cmake --install "$build" --prefix "$work/staged" >/dev/null
mv "$work/staged" "$work/moved"
prefix=$work/moved

"$build/host/xdlhost" convert "$input" "$work/expected.jpg" -q 90 --exact --quiet

info=$("$prefix/bin/xdlhost" info)
echo "$info"
grep -qF "plug-in:      $prefix/" <<<"$info" || { echo "the moved xdlhost did not use the moved plug-in" >&2; exit 1; }
for binary in bin/xdlhost lib/libkvjfwrit.so.1; do
  found=$(ldd "$prefix/$binary" | awk '$1 == "libkvplatform.so.1" { print $3 }')
  [[ -n $found && $(realpath "$found") == "$prefix"/lib/* ]] ||
    { echo "$binary takes libkvplatform from '$found', not from the moved prefix" >&2; exit 1; }
done
"$prefix/bin/xdlhost" convert "$input" "$work/moved.jpg" -q 90 --exact --quiet
cmp "$work/expected.jpg" "$work/moved.jpg"
echo "moved xdlhost: same bytes as the build tree's"

# The three files copied into one folder work as well.
mkdir "$work/together"
cp "$prefix/bin/xdlhost" "$prefix/lib/libkvplatform.so.1" "$work/together/"
cp "$prefix/lib/libkvjfwrit.so.1" "$work/together/libkvjfwrit.so"
"$work/together/xdlhost" convert "$input" "$work/together.jpg" -q 90 --exact --quiet
cmp "$work/expected.jpg" "$work/together.jpg"
echo "xdlhost copied with its libraries into one folder: same bytes"

# pkg-config: flags and the plug-in's place from the moved .pc file.
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
read -r -a cflags <<<"$(pkg-config --cflags kvjfwrit)"
read -r -a libs <<<"$(pkg-config --libs kvjfwrit)"
plugin=$(pkg-config --variable=plugin kvjfwrit)
echo "pkg-config --cflags kvjfwrit: ${cflags[*]}"
cc -std=c99 -Wall -Werror "${cflags[@]}" "$example" -o "$work/pkgconfig_host" "${libs[@]}" \
  -Wl,--export-dynamic-symbol=TavXOptBlkGet
"$work/pkgconfig_host" "$plugin" "$input" "$work/pkgconfig.jpg" 90
cmp "$work/expected.jpg" "$work/pkgconfig.jpg"
echo "C host built through pkg-config: same bytes"

# find_package(kvjfwrit) from a separate project.
cmake -S "$consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$prefix" -DEXAMPLE_SOURCE="$example" >/dev/null
cmake --build "$work/consumer" >/dev/null
"$work/consumer/minimal_host" "$(cat "$work/consumer/plugin_path.txt")" "$input" "$work/find_package.jpg" 90
cmp "$work/expected.jpg" "$work/find_package.jpg"
echo "C host built through find_package: same bytes"
