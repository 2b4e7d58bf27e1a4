#!/usr/bin/env bash
# `make dist` is reproducible and its binaries say what they are: the release
# is built twice, in two fresh build trees at different paths, and the two
# zips must be byte for byte the same. Then in the zip: the checksum list
# holds, the binaries of both builds (x86/, x64/) carry a version resource
# with VERSION, their original file names, company and copyright, their PE
# headers have no time stamp and the right width, and the DLLs have no debug
# sections.
# Usage: dist_check.sh SOURCE_DIR WORK_DIR VERSION   (VERSION as Windows shows it, 1.00)
set -euo pipefail
[[ $# -eq 3 ]] || { echo "usage: $0 SOURCE_DIR WORK_DIR VERSION" >&2; exit 2; }
top=$1 work=$2 version=$3
export JOBS=${JOBS:-2}

rm -rf "$work"
mkdir -p "$work"
bash "$top/scripts/dist.sh" "$work/first-build" "$work/first"
bash "$top/scripts/dist.sh" "$work/somewhere/else/second-build" "$work/second"
zip_first=$(ls "$work"/first/*.zip)
zip_second=$work/second/$(basename "$zip_first")
cmp "$zip_first" "$zip_second"
echo "two builds, one zip: $(basename "$zip_first")"

unzip -q "$zip_first" -d "$work/unpacked"
cd "$work/unpacked"/*/
ls
sha256sum --quiet -c SHA256SUMS
for file in xdl_host.h minimal_host.c minimal_host.def README.txt; do [[ -s $file ]] || { echo "$file missing" >&2; exit 1; }; done

failures=0
grep -qF "KVJFWRIT $version for Windows" README.txt || { echo "README.txt does not name version $version" >&2; exit 1; }
check() { # FILE ORIGINAL_NAME OBJDUMP FORMAT
  local text
  text=$(wrestool -x --raw --type=16 "$1" | strings -el | tr '\n' ' ')
  echo "$1 version resource: $text"
  for want in "FileVersion $version" "ProductVersion $version" "OriginalFilename $2" FileDescription CompanyName \
              "LegalCopyright Copyright"; do
    grep -qF "$want" <<<"$text" || { echo "$1: no '$want' in its version resource" >&2; failures=$((failures + 1)); }
  done
  local headers
  headers=$("$3" -p "$1")
  grep -qE '^Time/Date[[:space:]]+Thu Jan  1 00:00:00 1970' <<<"$headers" ||
    { echo "$1 has a time stamp in its PE header" >&2; failures=$((failures + 1)); }
  grep -qF "file format $4" <<<"$headers" || { echo "$1 is not $4" >&2; failures=$((failures + 1)); }
}
for build in "x86 i686-w64-mingw32-objdump pei-i386" "x64 x86_64-w64-mingw32-objdump pei-x86-64"; do
  read -r folder objdump format <<<"$build"
  check "$folder/KVJFWRIT.KXF" KVJFWRIT.KXF "$objdump" "$format"
  check "$folder/xdlhost.exe" xdlhost.exe "$objdump" "$format"
  if "$objdump" -h "$folder/KVJFWRIT.KXF" | grep '\.debug' >/dev/null; then
    echo "$folder/KVJFWRIT.KXF is not stripped" >&2
    failures=$((failures + 1))
  fi
  echo "$folder/KVJFWRIT.KXF: $(stat -c %s "$folder/KVJFWRIT.KXF") bytes stripped"
done
[[ $failures -eq 0 ]]
