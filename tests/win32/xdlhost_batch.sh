#!/usr/bin/env bash
# xdlhost.exe batch under Wine on real folders: a tree walked with -r and
# mirrored (hidden files and a link loop passed over) gives the native
# host's files; a pair of inputs that would share an output is skipped while
# the rest converts; inputs from a list (Windows lines, and NUL-separated);
# --update converts only a stale file on the second run; the report of a
# cancelled run has one JSON line for every input; links planted in the
# output tree are not followed out of it.
#
#   xdlhost_batch.sh WINE_RUN PREFIX XDLHOST_EXE KXF NATIVE_XDLHOST NATIVE_PLUGIN MAKE_SAMPLES OUT
set -euo pipefail
source "$(dirname "$0")/xdlhost_checks.sh"
no_leftovers() { [[ -z $(find "$1" -name '*.part') ]]; }
# report_says FILE PYTHON-CONDITION: over rows, the report's lines as dicts.
report_says() {
  python3 -c 'import json, sys; rows = [json.loads(l) for l in open(sys.argv[1], encoding="utf-8")]; sys.exit(0 if eval(sys.argv[2]) else 1)' "$1" "$2"
}

mkdir -p photos/2024/01 photos/2024/02 photos/.thumbnails
cp samples/photo.bmp photos/2024/01/IMG_0001.bmp
cp samples/photo.png photos/2024/01/IMG_0002.png
cp samples/palette8.bmp photos/2024/02/IMG_0001.bmp
cp samples/grey.pgm photos/top.pgm
cp samples/grey.bmp photos/.hidden.bmp
cp samples/grey.bmp photos/.thumbnails/IMG_0001.bmp
echo "not a picture" > photos/notes.txt
ln -s .. photos/2024/loop

# 1: the tree mirrored, as the native host mirrors it.
status=$(status_of wine_host batch -r -o wine/tree photos)
native_host batch -r -o native/tree photos
check "a tree walked with -r (exit $status)" test "$status" -eq 0
check "the mirrored tree holds the native host's files and bytes" same_trees native/tree wine/tree
check "the mirrored tree: four pictures, nothing hidden" test "$(find wine/tree -type f | wc -l)" -eq 4
check "the mirrored tree: no temporary file" no_leftovers wine/tree

# 2: a clash skips both inputs and converts the rest.
mkdir -p clash
cp samples/photo.bmp clash/cmyk.bmp
cp samples/photo.ppm clash/cmyk.ppm
cp samples/grey.bmp clash/other.bmp
status=$(status_of wine_host batch -o wine/clash clash/cmyk.bmp clash/cmyk.ppm clash/other.bmp)
check "a clash ends with 2 (exit $status)" test "$status" -eq 2
check "a clash: the rest converted, neither of the pair" test "$(ls wine/clash)" = "other.jpg"
check "a clash: both named" grep -q "cmyk.ppm: not converted: clash.cmyk.bmp would be written" errors.txt
status=$(status_of wine_host batch --keep-extension -o wine/kept clash/cmyk.bmp clash/cmyk.ppm)
check "--keep-extension keeps both (exit $status)" test "$(ls wine/kept | tr '\n' ' ')" = "cmyk.bmp.jpg cmyk.ppm.jpg "

# 3: inputs from a list with Windows line ends, and NUL-separated on standard input.
printf 'clash/other.bmp\r\nphotos/top.pgm\r\n' > list.txt
status=$(status_of wine_host batch --files-from list.txt -o wine/listed)
check "--files-from (exit $status)" test "$(ls wine/listed | tr '\n' ' ')" = "other.jpg top.jpg "
check "--files-from: the native host's bytes" cmp -s wine/listed/top.jpg native/tree/top.jpg
printf 'clash/other.bmp\0photos/top.pgm\0' > list0
set +e
wine_host batch --files-from - -0 -o wine/listed0 < list0 2>>errors.txt
status=$?
set -e
check "--files-from - -0 (exit $status)" test "$(ls wine/listed0 | tr '\n' ' ')" = "other.jpg top.jpg "

# 4: --update converts only the stale file.
status=$(status_of wine_host batch -r -o wine/update photos)
touch -d '+10 seconds' photos/2024/02/IMG_0001.bmp
status=$(status_of wine_host batch -r --update --report update.jsonl -o wine/update photos)
check "--update (exit $status)" test "$status" -eq 0
check "--update: only the stale file converted, the others up to date" report_says update.jsonl \
  '[r["status"] for r in rows].count("skipped") == 3 and [r["input"].replace("\\", "/") for r in rows if r["status"] == "converted"] == ["photos/2024/02/IMG_0001.bmp"]'

# 5: a cancelled run's report: every input once, converted or cancelled.
mkdir -p many
for i in 1 2 3 4 5 6 7 8; do cp samples/photo.bmp "many/p$i.bmp"; done
set +e
XDLHOST_CANCEL_AT_PROGRESS=30 wine_host batch -j 2 --report cancelled.jsonl -o wine/cancelled many/*.bmp 2>>errors.txt
status=$?
set -e
check "a cancelled batch ends with 130 (exit $status)" test "$status" -eq 130
check "its report has every input once" report_says cancelled.jsonl \
  'sorted(r["input"] for r in rows) == sorted("many/p%d.bmp" % i for i in range(1, 9))'
check "its report: converted or cancelled, some cancelled" report_says cancelled.jsonl \
  'set(r["status"] for r in rows) <= {"converted", "cancelled"} and any(r["status"] == "cancelled" and r["exit"] == 130 for r in rows)'
check "a cancelled batch: no temporary file" no_leftovers wine/cancelled

# Links planted in the output tree lead nothing out of it: a folder link is
# refused (Wine shows it as a reparse point), and a file link is replaced
# by the new file rather than followed.
mkdir -p planted/out elsewhere
echo keep > elsewhere/top.jpg
ln -s "$PWD/elsewhere" planted/out/2024
ln -s "$PWD/elsewhere/top.jpg" planted/out/top.jpg
status=$(status_of wine_host batch -r -o planted/out photos)
check "a folder link planted in the output tree fails its files (exit $status)" test "$status" -eq 4
check "nothing was written through the links" test "$(ls elsewhere)" = "top.jpg"
check "the file a link pointed at is as it was" grep -qx keep elsewhere/top.jpg

finish
