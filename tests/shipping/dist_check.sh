#!/usr/bin/env bash
# `make dist` is reproducible and its binaries say what they are: the release
# packed from the Win32 tree these tests run in (built with the tests, at its
# own path) and the release `make dist` builds in a fresh tree beside it (with
# JOBS jobs, image libraries and all) must be byte for byte the same zip. Then
# in the zip: the checksum list holds, both binaries carry a version resource
# with VERSION and their original file names, their PE headers have no time
# stamp, and the DLL has no debug sections.
# Usage: dist_check.sh SOURCE_DIR WIN32_TREE WORK_DIR VERSION   (VERSION as Windows shows it, 1.00)
set -euo pipefail
[[ $# -eq 4 ]] || { echo "usage: $0 SOURCE_DIR WIN32_TREE WORK_DIR VERSION" >&2; exit 2; }
top=$1 tree=$2 work=$3 version=$4
export JOBS=${JOBS:-2}
fresh=$tree-reproduced  # beside the Win32 tree, so at another path

rm -rf "$work" "$fresh"
mkdir -p "$work"
bash "$top/scripts/dist.sh" --built "$tree" "$work/first"
bash "$top/scripts/dist.sh" "$fresh" "$work/second"
zip_first=$(ls "$work"/first/*.zip)
zip_second=$work/second/$(basename "$zip_first")
cmp "$zip_first" "$zip_second"
echo "two builds, one zip: $(basename "$zip_first")"
rm -rf "$fresh"

unzip -q "$zip_first" -d "$work/unpacked"
cd "$work/unpacked"/*/
ls
sha256sum --quiet -c SHA256SUMS
for file in xdl_host.h minimal_host.c README.md; do [[ -s $file ]] || { echo "$file missing" >&2; exit 1; }; done

failures=0
check() { # FILE ORIGINAL_NAME
  local text
  text=$(wrestool -x --raw --type=16 "$1" | strings -el | tr '\n' ' ')
  echo "$1 version resource: $text"
  for want in "FileVersion $version" "ProductVersion $version" "OriginalFilename $2" FileDescription; do
    grep -qF "$want" <<<"$text" || { echo "$1: no '$want' in its version resource" >&2; failures=$((failures + 1)); }
  done
  i686-w64-mingw32-objdump -p "$1" | grep -E '^Time/Date[[:space:]]+Thu Jan  1 00:00:00 1970' >/dev/null ||
    { echo "$1 has a time stamp in its PE header" >&2; failures=$((failures + 1)); }
}
check KVJFWRIT.KXF KVJFWRIT.KXF
check xdlhost.exe xdlhost.exe
if i686-w64-mingw32-objdump -h KVJFWRIT.KXF | grep '\.debug' >/dev/null; then
  echo "KVJFWRIT.KXF is not stripped" >&2
  failures=$((failures + 1))
fi
echo "KVJFWRIT.KXF: $(stat -c %s KVJFWRIT.KXF) bytes stripped"
[[ $failures -eq 0 ]]
