#!/usr/bin/env bash
# xdlhost.exe under Wine keeps users' files: outputs whose names differ only
# in case are one file on Windows and are refused as a collision; an output
# that is its input under another case is refused; a cancelled job leaves the
# existing output as it was; a finished one replaces it with the bytes the
# native host writes; a read-only one is not replaced; a standard stream
# redirected to the input is refused; NUL is a stream.
# Nothing of the temporary files stays behind.
#
#   xdlhost_file_safety.sh WINE_RUN PREFIX XDLHOST_EXE KXF NATIVE_XDLHOST NATIVE_PLUGIN MAKE_SAMPLES OUT
set -euo pipefail
source "$(dirname "$0")/xdlhost_checks.sh"
no_leftovers() { [[ -z $(find "$1" -name '*.part') ]]; }

# Two inputs whose outputs differ only in case, converted at once.
mkdir -p lower upper collide
cp samples/photo.bmp lower/a.bmp
cp samples/grey.bmp upper/A.bmp
status=$(status_of wine_host batch -j 2 -o collide lower/a.bmp upper/A.bmp)
check "case-colliding outputs are each skipped (exit $status)" test "$status" -eq 2
check "case-colliding outputs: nothing written" test -z "$(ls collide)"
check "case-colliding outputs: each is named" grep -q "a.bmp: not converted: .*A.bmp would be written to the same" errors.txt
check "case-colliding outputs: the other way round too" grep -q "A.bmp: not converted: .*a.bmp would be written to the same" errors.txt

# The output is the input under another case.
mkdir -p dl
cp samples/photo.bmp dl/holiday.JPG
status=$(status_of wine_host batch -o dl dl/holiday.JPG)
check "an output that is its input in another case is refused (exit $status)" test "$status" -eq 2
check "the input is untouched" cmp -s samples/photo.bmp dl/holiday.JPG

# A cancelled job into an existing output, then a finished one.
mkdir -p kept
echo "a file the user wants to keep" > kept/photo.jpg
cp kept/photo.jpg precious
status=$(XDLHOST_CANCEL_AT_PROGRESS=2 status_of wine_host convert samples/photo.bmp kept/photo.jpg)
check "a cancelled conversion exits 130 (exit $status)" test "$status" -eq 130
check "a cancelled conversion leaves the existing output" cmp -s precious kept/photo.jpg
check "a cancelled conversion leaves no temporary file" no_leftovers kept
status=$(status_of wine_host convert samples/photo.bmp kept/photo.jpg)
"$native" convert samples/photo.bmp native.jpg --plugin "$native_plugin" --quiet
check "a finished conversion replaces the output (exit $status)" cmp -s native.jpg kept/photo.jpg
check "a finished conversion leaves no temporary file" no_leftovers kept

# A read-only file is not replaced, as it would not be overwritten.
echo "read-only" > kept/locked.jpg
chmod a-w kept/locked.jpg
status=$(status_of wine_host convert samples/photo.bmp kept/locked.jpg)
check "a read-only output is refused (exit $status)" test "$status" -eq 4
check "a read-only output stays as it was" grep -q "read-only" kept/locked.jpg
check "a read-only output: no temporary file" no_leftovers kept

# Standard input goes through a temporary file in the user's temporary
# folder (the C runtime's tmpfile() would want the root of the drive), which
# goes when the job ends.
# Other tests share the prefix and spool at the same time, so a spool counts as
# left behind only if it appeared during this job and is still there after a
# while (theirs go when their jobs end).
spools() { find "$prefix/drive_c" -name 'xdl*.tmp' 2>/dev/null | sort; }
spools > spools-before.txt
set +e
wine_host convert - - < samples/photo.ppm > piped.jpg 2>>errors.txt
status=$?
set -e
native_host convert samples/photo.ppm native-piped.jpg
check "standard input to standard output (exit $status)" cmp -s native-piped.jpg piped.jpg
no_new_spool() {
  for _ in $(seq 1 30); do
    [[ -z "$(spools | comm -13 spools-before.txt -)" ]] && return 0
    sleep 1
  done
  return 1
}
check "no temporary file is left in the temporary folder" no_new_spool

# A standard stream redirected to the other operand's file is that file:
# refused as any other name of it, the input untouched. The redirections are
# cmd.exe's, so that xdlhost.exe gets Windows file handles (Wine's handles on
# inherited Unix descriptors know no volume).
windows_path() { local p; p=$(realpath "$1"); echo "Z:${p//\//\\}"; }
in_cmd() { "$wine_run" --prefix "$prefix" cmd /c "$(windows_path "$exe") $* --plugin $(windows_path "$kxf") --quiet"; }
cp samples/photo.ppm same.ppm
set +e
in_cmd "convert same.ppm - >> same.ppm" 2>>errors.txt
out_status=$?
in_cmd "convert - same.ppm < same.ppm" 2>>errors.txt
in_status=$?
set -e
check "standard output onto the input is refused (exit $out_status)" test "$out_status" -eq 2
check "standard input as the output is refused (exit $in_status)" test "$in_status" -eq 2
check "the input redirected to a standard stream is untouched" cmp -s samples/photo.ppm same.ppm

# A device is written as a stream, with no temporary file beside it.
mkdir -p device
status=$(status_of wine_host convert samples/photo.bmp device/NUL)
check "NUL takes the output (exit $status)" test "$status" -eq 0
check "NUL: nothing is left in the folder" test -z "$(ls device)"

finish
