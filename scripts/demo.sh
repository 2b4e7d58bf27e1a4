#!/usr/bin/env bash
# The xdlhost demo: makes the sample images in BUILD_DIR/samples, converts
# each to demo-out/ at the top of the repository, and shows what it wrote.
# Usage: scripts/demo.sh BUILD_DIR   (make demo passes build/native)
set -euo pipefail

if [[ $# -ne 1 ]]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
xdlhost="$build/host/xdlhost"
cd "$top"
# Short names in what is shown: relative to the top where possible.
samples=$(realpath --relative-to="$top" "$build/samples")
out=demo-out

[[ -x "$xdlhost" ]] || { echo "demo: $xdlhost is not built" >&2; exit 1; }

python3 "$top/scripts/make_samples.py" "$samples"
mkdir -p "$out"

echo "== the plug-in"
"$xdlhost" info
echo

echo "== one file at a time (quality 75, the plug-in's default, in the precise arithmetic)"
for input in "$samples"/*; do
  name=$(basename "$input")
  # photo.bmp -> photo-bmp.jpg: one output per sample, whatever its format.
  "$xdlhost" convert "$input" "$out/${name/./-}.jpg" --verbose 2>&1
done
echo

echo "== quality 30 and 95 of the same photo"
"$xdlhost" convert "$samples/photo.bmp" "$out/photo-q30.jpg" -q 30 --verbose 2>&1
"$xdlhost" convert "$samples/photo.bmp" "$out/photo-q95.jpg" -q 95 --verbose 2>&1
echo

echo "== the classic arithmetic (--exact): the stream every host toolkit gets from the plug-in"
"$xdlhost" convert "$samples/photo.bmp" "$out/photo-exact.jpg" --exact --verbose 2>&1
echo

echo "== all samples at once, four at a time, into demo-out/batch/"
rm -rf "$out/batch"
"$xdlhost" batch -j 4 -o "$out/batch" "$samples"/photo.bmp "$samples"/grey.pgm "$samples"/palette*.bmp --verbose 2>&1
echo

echo "== what the files are"
python3 - "$out"/*.jpg "$out"/batch/*.jpg <<'PY'
import os, struct, sys

def frame(data):
    """Height, width and components from the SOF0 segment."""
    at = 2
    while at + 4 <= len(data) and data[at] == 0xFF:
        marker, length = data[at + 1], struct.unpack(">H", data[at + 2:at + 4])[0]
        if marker == 0xC0:
            return struct.unpack(">HHB", data[at + 5:at + 10])
        at += 2 + length
    return None

print("%-32s %8s  %s" % ("file", "bytes", "picture"))
for path in sys.argv[1:]:
    data = open(path, "rb").read()
    height, width, components = frame(data)
    kind = "grey, 1 component" if components == 1 else "colour, %d components" % components
    print("%-32s %8d  %dx%d %s" % (path, len(data), width, height, kind))
PY
echo
echo "xdlhost is $(realpath --relative-to="$top" "$xdlhost"); the JPEG files are in $out/"
