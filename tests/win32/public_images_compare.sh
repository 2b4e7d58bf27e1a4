#!/usr/bin/env bash
# The public test images of Debian's source packages (tests/host/public_images.sh)
# through the native xdlhost and through xdlhost.exe under Wine: each host
# must meet the table, and both must write the same bytes.
#
#   public_images_compare.sh TABLE SOURCES OUT NATIVE_XDLHOST NATIVE_PLUGIN WINE_RUN PREFIX XDLHOST_EXE KXF
set -euo pipefail
[[ $# -eq 9 ]] || {
  echo "usage: $0 TABLE SOURCES OUT NATIVE_XDLHOST NATIVE_PLUGIN WINE_RUN PREFIX XDLHOST_EXE KXF" >&2
  exit 2
}
table=$1 sources=$2 out=$3 native=$4 native_plugin=$5 wine_run=$6 prefix=$7 exe=$8 kxf=$9
run_table=$(cd "$(dirname "$0")/../host" && pwd)/public_images.sh

bash "$run_table" "$table" "$sources" "$out/native" "$native_plugin" "$native"
bash "$run_table" "$table" "$sources" "$out/wine" "$kxf" "$wine_run" --prefix "$prefix" "$exe"

differ=0
count=0
for file in "$out/native"/*.jpg; do
  count=$((count + 1))
  if ! cmp -s "$file" "$out/wine/$(basename "$file")"; then
    echo "differs: $(basename "$file")"
    differ=$((differ + 1))
  fi
done
[[ $count -gt 0 ]] || { echo "no outputs to compare" >&2; exit 1; }
echo "public images: $count outputs compared, $differ differ"
[[ $differ -eq 0 ]]
