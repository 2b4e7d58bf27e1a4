#!/usr/bin/env bash
# `make dist` is reproducible and its binaries say what they are. The release
# packed from the two Windows trees of make test (X86_TREE and X64_TREE, each
# built with its tests, at its own path) and the release with x86 built afresh
# in a tree beside X64_TREE must be byte for byte the same zip (x64 comes from
# X64_TREE in both). An X86_TREE with no plug-in in it is built afresh for the
# first zip as well. Then in the zip: the checksum list holds, the binaries of
# both widths (x86/, x64/) carry a version resource with VERSION, their
# original file names, company and copyright, their PE headers have no time
# stamp and the right width, and the DLLs have no debug sections.
# Usage: dist_check.sh SOURCE_DIR X86_TREE X64_TREE WORK_DIR VERSION   (VERSION as Windows shows it, 1.00)
set -euo pipefail
[[ $# -eq 5 ]] || { echo "usage: $0 SOURCE_DIR X86_TREE X64_TREE WORK_DIR VERSION" >&2; exit 2; }
top=$1 x86_tree=$2 x64_tree=$3 work=$4 version=$5
export JOBS=${JOBS:-2}
fresh=$x64_tree-reproduced  # beside the 64-bit tree, so at another path
# Both zips get the same time stamp, even if a commit lands between them.
SOURCE_DATE_EPOCH=$(git -C "$top" log -1 --format=%ct 2>/dev/null || echo 315532800)
export SOURCE_DATE_EPOCH

rm -rf "$work" "$fresh"
mkdir -p "$work"
first_trees=(--x64-tree "$x64_tree")
if [[ -f $x86_tree/plugin/KVJFWRIT.KXF ]]; then
  first_trees+=(--x86-tree "$x86_tree")
else
  echo "no x86 plug-in in $x86_tree: the first zip's x86 is built afresh as well"
fi
bash "$top/scripts/dist.sh" "${first_trees[@]}" "$work/first-build" "$work/first"
bash "$top/scripts/dist.sh" --x64-tree "$x64_tree" "$fresh" "$work/second"
zip_first=$(ls "$work"/first/*.zip)
zip_second=$work/second/$(basename "$zip_first")
cmp "$zip_first" "$zip_second" ||
  { echo "the two zips differ (is $x86_tree built from these sources? make build-win32)" >&2; exit 1; }
echo "two builds, one zip: $(basename "$zip_first")"
rm -rf "$fresh" "$work/first-build"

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
