#!/usr/bin/env bash
# Configures and builds the given presets with everything they print going to
# LOG, and says in one line how it went; on failure the end of the log too.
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
  if ! { cmake --preset "$preset" && cmake --build --preset "$preset" -j "$jobs"; } >>"$log" 2>&1; then
    tail -n 25 "$log" >&2
    echo "build of $preset failed; the whole log is in $log" >&2
    exit 1
  fi
done
presets=$*
echo "built ${presets// /, } in $((SECONDS - start)) s (log: $log)"
