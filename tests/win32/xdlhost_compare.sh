#!/usr/bin/env bash
# xdlhost.exe with KVJFWRIT.KXF under Wine against the native xdlhost with the
# native library: the host's sample images and one file of every kind the
# image libraries read (PNG, TIFF, GIF, JPEG), converted one by one and in
# batches at several qualities and block sizes, and the nine photographs of
# the bench, must give the same files, metadata included.
#
#   xdlhost_compare.sh NATIVE_XDLHOST NATIVE_PLUGIN WINE_RUN PREFIX XDLHOST_EXE KXF MAKE_SAMPLES
#                      LIBRARY_SAMPLES OUT
set -euo pipefail
[[ $# -eq 9 ]] || {
  echo "usage: $0 NATIVE_XDLHOST NATIVE_PLUGIN WINE_RUN PREFIX XDLHOST_EXE KXF MAKE_SAMPLES LIBRARY_SAMPLES OUT" >&2
  exit 2
}
native=$1 native_plugin=$2 wine_run=$3 prefix=$4 exe=$5 kxf=$6 make_samples=$7 library_samples=$8 out=$9

rm -rf "$out"
mkdir -p "$out/native" "$out/wine"
python3 "$make_samples" "$out/samples" >/dev/null
"$library_samples" "$out/samples"

native_host() { "$native" "$@" --plugin "$native_plugin" --quiet; }
wine_host() { "$wine_run" --prefix "$prefix" "$exe" "$@" --plugin "$kxf" --quiet; }

inputs=("$out/samples"/*)
[[ ${#inputs[@]} -gt 1 ]] || { echo "no samples made" >&2; exit 1; }

for input in "${inputs[@]}"; do
  name=$(basename "$input")
  native_host convert "$input" "$out/native/${name/./-}.jpg"
  wine_host convert "$input" "$out/wine/${name/./-}.jpg"
done

# Transparency flattened onto a colour of the user's.
for input in "$out/samples"/*.png "$out/samples"/*.gif "$out/samples"/*.tif; do
  name=$(basename "$input")
  native_host convert "$input" "$out/native/${name/./-}-background.jpg" --background '#3366cc'
  wine_host convert "$input" "$out/wine/${name/./-}-background.jpg" --background '#3366cc'
done

# Batches (several jobs on threads at once), one per kind of file, since
# names of different kinds (photo.bmp, photo.png) would share an output.
mapfile -t kinds < <(for input in "${inputs[@]}"; do echo "${input##*.}"; done | sort -u)
for quality in 1 50 100; do
  for rows in 1 7; do
    for kind in "${kinds[@]}"; do
      files=("$out/samples"/*."$kind")
      dir="q$quality-rows$rows-$kind"
      native_host batch -j 3 -o "$out/native/$dir" -q "$quality" --rows-per-block "$rows" "${files[@]}"
      wine_host batch -j 3 -o "$out/wine/$dir" -q "$quality" --rows-per-block "$rows" "${files[@]}"
    done
  done
done

# The bench's nine photographs (mate-backgrounds), in colour and as grey
# BMPs, in the precise arithmetic (xdlhost's default): the native files are
# libjpeg-turbo's scan data (tests/e2e/precise_oracle_test.cpp), so these
# say the DLL's are too.
photos=/usr/share/backgrounds/mate/nature
mkdir -p "$out/photos"
for name in Aqua Garden LadyBird TwoWings Wood YellowFlower Storm Blinds RainDrops; do
  cp "$photos/$name.jpg" "$out/photos/"
  djpeg -grayscale -bmp "$photos/$name.jpg" >"$out/photos/$name-grey.bmp"
done
for quality in 1 75 95 100; do
  native_host batch -j 3 -o "$out/native/photos-q$quality" -q "$quality" "$out/photos"/*
  wine_host batch -j 3 -o "$out/wine/photos-q$quality" -q "$quality" "$out/photos"/*
done

count=0 differ=0
while IFS= read -r -d '' file; do
  relative=${file#"$out/native/"}
  count=$((count + 1))
  if ! cmp -s "$file" "$out/wine/$relative"; then
    echo "differs: $relative ($(cmp "$file" "$out/wine/$relative" 2>&1 | head -1))"
    differ=$((differ + 1))
  fi
done < <(find "$out/native" -type f -print0)
wine_count=$(find "$out/wine" -type f | wc -l)
if [[ $wine_count -ne $count ]]; then
  echo "the native host wrote $count files, the Win32 host $wine_count"
  differ=$((differ + 1))
fi
echo "$count conversions compared, $differ differ"
[[ $count -gt 0 && $differ -eq 0 ]]
