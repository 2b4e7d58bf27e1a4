#!/usr/bin/env bash
# The Windows part of the demo: where KVJFWRIT.KXF is and what it exports,
# and, with Wine, one sample converted by xdlhost.exe through the DLL and
# compared with what the native demo wrote for it.
# Usage: scripts/demo-win32.sh WIN32_BUILD_DIR NATIVE_BUILD_DIR
#        (make demo passes build/win32 build/native, after scripts/demo.sh)
set -euo pipefail

if [[ $# -ne 2 ]]; then
  echo "usage: $0 WIN32_BUILD_DIR NATIVE_BUILD_DIR" >&2
  exit 2
fi
top=$(cd "$(dirname "$0")/.." && pwd)
win32=$(cd "$1" && pwd)
native=$(cd "$2" && pwd)
cd "$top"
kxf="$win32/plugin/KVJFWRIT.KXF"
exe="$win32/host/xdlhost.exe"

echo "== the Windows plug-in"
if [[ ! -f $kxf ]]; then
  echo "not built: make build-win32 makes $(realpath --relative-to="$top" "$kxf")"
  exit 0
fi
echo "$(realpath --relative-to="$top" "$kxf"): $(stat -c %s "$kxf") bytes, 32-bit Windows DLL"
if command -v i686-w64-mingw32-objdump >/dev/null; then
  i686-w64-mingw32-objdump -p "$kxf" |
    awk '/^\[Ordinal\/Name Pointer\] Table/ { names = 1; next } names && /^$/ { names = 0 }
         names { gsub(/[][]/, " "); printf "  export @%d %s\n", $1 + 1, $2 }
         /DLL Name:/ { printf "  imports %s\n", $3 }' | sort -t@ -k2 -n
fi
echo

if ! command -v wine >/dev/null; then
  echo "Wine is not installed: xdlhost.exe is not run (scripts/install-deps.sh installs it)"
  exit 0
fi
sample="$native/samples/photo.bmp"
native_out=demo-out/photo-bmp.jpg
if [[ ! -x $exe && ! -f $exe ]] || [[ ! -f $sample ]]; then
  echo "xdlhost.exe or the samples are missing: run make demo"
  exit 0
fi
echo "== the same photo through the DLL under Wine"
run="$top/scripts/wine-run.sh --prefix $win32/wineprefix"
$run --start
trap '$run --stop' EXIT
$run "$exe" info --plugin "$kxf"
$run "$exe" convert "$sample" demo-out/photo-win32.jpg --plugin "$kxf" --verbose 2>&1
if cmp -s demo-out/photo-win32.jpg "$native_out"; then
  echo "demo-out/photo-win32.jpg is byte for byte $native_out (the native plug-in's)"
  echo "xdlhost.exe is $(realpath --relative-to="$top" "$exe"); make dist packs it with the plug-in into a zip"
else
  echo "demo-out/photo-win32.jpg differs from $native_out" >&2
  exit 1
fi
