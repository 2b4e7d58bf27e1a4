#!/usr/bin/env bash
# The timing programs encode what a host gets: for small synthetic images and
# every quality, kvjf_time_ours writes the bytes xdlhost writes with the
# plug-in library (so the bench's host side, quality included, is right), and
# libjpeg-turbo's streams decode.
#   smoke_test.sh BENCH_DIR XDLHOST PLUGIN
set -euo pipefail
bench=$1 xdlhost=$2 plugin=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/ours" "$work/turbo" "$work/host" "$work/pair"
"$bench/kvjf_write_bench_images" "$work" 83x45 photo24 grey8 >/dev/null
"$bench/kvjf_time_ours" --warmup=0 --qualities=30,75,95,100 --write="$work/ours" "$work"/*.bmp >/dev/null
"$bench/kvjf_time_turbo" --warmup=0 --qualities=75,95 --write="$work/turbo" "$work"/*.bmp >/dev/null
# The pair program, its inputs as one batch: our streams as the others'.
ls "$work"/*.bmp >"$work/both.list"
"$bench/kvjf_time_pair" --warmup=0 --rounds=2 --qualities=30,75,95,100 --write="$work/pair" "@$work/both.list" >/dev/null
diff -r "$work/ours" "$work/pair"
for bmp in "$work"/*.bmp; do
  name=$(basename "$bmp" .bmp)
  for q in 30 75 95 100; do
    "$xdlhost" convert "$bmp" "$work/host/$name.q$q.jpg" -q "$q" --exact --plugin "$plugin" --quiet
    cmp "$work/host/$name.q$q.jpg" "$work/ours/$name.q$q.jpg"
  done
done
for jpeg in "$work"/turbo/*.jpg; do djpeg "$jpeg" >/dev/null; done
echo "bench programs: same bytes as xdlhost, libjpeg-turbo streams decode"
