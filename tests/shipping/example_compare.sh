#!/usr/bin/env bash
# The C example host against xdlhost: the same BMP files at the plug-in's
# default quality and at 95 must give the same bytes; a plug-in that cannot be
# loaded must give a message and a failure status.
# Usage: example_compare.sh MAKE_SAMPLES WORK_DIR EXAMPLE XDLHOST PLUGIN [RUNNER...]
#        RUNNER runs the two programs (scripts/wine-run.sh --prefix P for Win32).
set -euo pipefail
[[ $# -ge 5 ]] || { echo "usage: $0 MAKE_SAMPLES WORK_DIR EXAMPLE XDLHOST PLUGIN [RUNNER...]" >&2; exit 2; }
make_samples=$1 work=$2 example=$3 xdlhost=$4 plugin=$5
shift 5
run=("$@")

rm -rf "$work"
mkdir -p "$work"
python3 "$make_samples" "$work/samples" >/dev/null

count=0
# The samples the example reads: bottom-up, uncompressed, 1/4/8/24 bits.
for name in photo grey palette1 palette4 palette8; do
  input=$work/samples/$name.bmp
  for quality in default 95; do
    quality_args=() example_args=()
    if [[ $quality != default ]]; then quality_args=(-q "$quality"); example_args=("$quality"); fi
    "${run[@]}" "$xdlhost" convert "$input" "$work/$name-$quality-xdlhost.jpg" "${quality_args[@]}" --exact \
      --plugin "$plugin" --quiet
    "${run[@]}" "$example" "$plugin" "$input" "$work/$name-$quality-example.jpg" "${example_args[@]}" >/dev/null
    cmp "$work/$name-$quality-xdlhost.jpg" "$work/$name-$quality-example.jpg"
    count=$((count + 1))
  done
done
echo "$count conversions: the example host wrote xdlhost's bytes each time"

if "${run[@]}" "$example" "$work/no-such-plugin" "$work/samples/photo.bmp" "$work/none.jpg" 2>"$work/error.txt"; then
  echo "a missing plug-in was not reported" >&2
  exit 1
fi
grep -q "cannot load the plug-in" "$work/error.txt" || { cat "$work/error.txt" >&2; exit 1; }
echo "a missing plug-in: $(head -1 "$work/error.txt")"
