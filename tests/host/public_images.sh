#!/usr/bin/env bash
# Runs the test images that Debian's source packages of the image libraries
# carry (libpng's PNG suite, libtiff's test images, giflib's pictures,
# libwebp's and libjpeg-turbo's) through a host, each against its expected
# status in TABLE: "converted" (exit 0, and djpeg reads the output) or
# "refused: TEXT" (exit 3 with TEXT in the message). Every image of the
# collections must have a row, so that a new one is not passed over. The
# outputs are kept in OUT, under the image's path, for a comparison of two
# hosts' bytes.
#
#   public_images.sh TABLE SOURCES OUT PLUGIN HOST [HOST ARGUMENTS...]
#
# SOURCES is where scripts/fetch-win32-sources.sh unpacks the packages (it
# is run here first; it fetches only what is missing).
set -euo pipefail
[[ $# -ge 5 ]] || { echo "usage: $0 TABLE SOURCES OUT PLUGIN HOST [HOST ARGUMENTS...]" >&2; exit 2; }
table=$1 sources=$2 out=$3 plugin=$4
shift 4
host=("$@")
here=$(cd "$(dirname "$0")" && pwd)

bash "$here/../../scripts/fetch-win32-sources.sh" "$sources"

# The collections: folder, and the names in it that are images.
collection_files() {
  (cd "$sources" && ls -1 libpng/contrib/pngsuite/*.png libtiff/test/images/*.tif libtiff/test/images/*.tiff \
     libtiff/test/images/*.g3 giflib/pic/*.gif giflib/pic/*.ico libwebp/examples/*.webp \
     libjpeg-turbo/testimages/*.jpg libjpeg-turbo/testimages/*.bmp)
}

rm -rf "$out"
mkdir -p "$out"
passed=0 failed=0
declare -A listed=()
while IFS=$'\t' read -r path expected; do
  [[ -z $path || $path == \#* ]] && continue
  listed[$path]=1
  output="$out/${path//\//_}.jpg"
  set +e
  message=$("${host[@]}" convert "$sources/$path" "$output" --plugin "$plugin" --quiet 2>&1)
  status=$?
  set -e
  verdict=""
  if [[ $expected == converted ]]; then
    if [[ $status -ne 0 ]]; then
      verdict="exit $status: $message"
    elif ! djpeg -outfile /dev/null "$output" 2>/dev/null; then
      verdict="converted, but djpeg cannot read the output"
    fi
  else
    wanted=${expected#refused: }
    if [[ $status -ne 3 ]]; then
      verdict="exit $status, expected 3: $message"
    elif [[ $message != *"$wanted"* ]]; then
      verdict="refused with: $message"
    fi
  fi
  if [[ -z $verdict ]]; then
    passed=$((passed + 1))
  else
    echo "$path: expected $expected; $verdict"
    failed=$((failed + 1))
  fi
done <"$table"

while read -r path; do
  if [[ -z ${listed[$path]:-} ]]; then
    echo "$path: not in $(basename "$table")"
    failed=$((failed + 1))
  fi
done < <(collection_files)

echo "public images: $passed passed, $failed failed"
[[ $failed -eq 0 ]]
