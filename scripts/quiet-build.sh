#!/usr/bin/env bash
# Configures and builds the given presets with everything they print going to
# LOG; says which preset it is building and each target as it is done, then
# in one line how it went; on failure the end of the log too.
# Usage: scripts/quiet-build.sh LOG PRESET...   (JOBS: parallel jobs)
set -euo pipefail
[[ $# -ge 2 ]] || { echo "usage: $0 LOG PRESET..." >&2; exit 2; }
log=$1
shift
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-$(nproc)}
mkdir -p "$(dirname "$log")"
: >"$log"
start=$SECONDS
cd "$top"
for preset in "$@"; do
  echo "building the $preset preset (the first time takes minutes; log: $log)"
  # The build's "[ 42%] Built target xdlhost" lines, shortened, as they come.
  if ! { cmake --preset "$preset" && cmake --build --preset "$preset" -j "$jobs"; } 2>&1 | tee -a "$log" |
      sed -nu "s/^\[ *\([0-9]*\)%\] Built target \(.*\)/  $preset [\1%] \2/p"; then
    tail -n 25 "$log" >&2
    echo "build of $preset failed; the whole log is in $log" >&2
    exit 1
  fi
done
presets=$*
echo "built ${presets// /, } in $((SECONDS - start)) s (log: $log)"
