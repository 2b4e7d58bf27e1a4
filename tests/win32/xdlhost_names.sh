#!/usr/bin/env bash
# xdlhost.exe under Wine takes any file name and expands batch wildcards:
# inputs, outputs and folders named in Cyrillic, Greek, Japanese and accented
# Latin (outside any one Windows code page), converted one by one and as
# `batch "folder/*.bmp"` (quoted: Windows programs get patterns as typed),
# give the files the native xdlhost writes from the same names.
#
#   xdlhost_names.sh WINE_RUN PREFIX XDLHOST_EXE KXF NATIVE_XDLHOST NATIVE_PLUGIN MAKE_SAMPLES OUT
set -euo pipefail
source "$(dirname "$0")/xdlhost_checks.sh"

folder="ïnpüt-фото"
mkdir -p "$folder" "native/ωout" "wine/ωout"
cp samples/photo.bmp "$folder/фотография.bmp"
cp samples/palette8.bmp "$folder/日本語.bmp"
cp samples/photo.ppm "$folder/café.ppm"
cp samples/grey.bmp "$folder/plain.bmp"

for name in "фотография.bmp" "日本語.bmp" "café.ppm"; do
  status=$(status_of wine_host convert "$folder/$name" "wine/ωout/$name.jpg")
  native_host convert "$folder/$name" "native/ωout/$name.jpg"
  check "convert $name (exit $status)" test "$status" -eq 0
done

# The pattern quoted, as cmd.exe would pass it; the native shell expands it.
status=$(status_of wine_host batch -o "wine/ωbatch" "$folder/*.bmp" "$folder/café.ppm")
native_host batch -o "native/ωbatch" "$folder"/*.bmp "$folder/café.ppm"
check "batch with a wildcard (exit $status)" test "$status" -eq 0
check "the Win32 host wrote the native host's files and bytes" same_trees native wine

# The plug-in itself in such a folder.
mkdir -p "$folder/плагин"
cp "$kxf" "$folder/плагин/KVJFWRIT.KXF"
status=$(status_of "$wine_run" --prefix "$prefix" "$exe" convert "$folder/plain.bmp" plugin-test.jpg \
  --plugin "$folder/плагин/KVJFWRIT.KXF" --quiet)
check "a plug-in in a folder named outside the code page (exit $status)" cmp -s plugin-test.jpg "native/ωbatch/plain.jpg"

# A pattern that matches nothing stays as typed and is reported as missing.
status=$(status_of wine_host batch -o "wine/none" "$folder/*.gif")
check "a pattern matching nothing is a missing input (exit $status)" test "$status" -eq 3
check "its message names the pattern" grep -q "\*.gif: no such file" errors.txt

# Messages carry the names in UTF-8.
printf 'BM' > "$folder/сломан.bmp"
status=$(status_of wine_host convert "$folder/сломан.bmp" "wine/сломан.jpg")
check "a damaged input is refused (exit $status)" test "$status" -eq 3
check "its message names it" grep -q "сломан.bmp" errors.txt

finish
