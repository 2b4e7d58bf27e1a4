#!/usr/bin/env bash
# Builds the fuzzers in build/fuzz with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs each for a bounded time.
# Usage: scripts/fuzz.sh [SECONDS]   (default 60 per fuzzer, or $FUZZ_SECONDS)
# New corpus entries stay in build/fuzz/corpus/; a crash leaves its input in
# build/fuzz/artifacts/ and makes the script fail.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-${FUZZ_SECONDS:-60}}
build="$top/build/fuzz"
jobs=$(nproc)

# clang warns about things gcc does not; this build is for finding crashes,
# so warnings are shown but do not stop it (-Wno-error must come last).
mkdir -p "$build"
printf '#!/bin/sh\nexec clang++ "$@" -Wno-error\n' >"$build/clang++-fuzz"
printf '#!/bin/sh\nexec clang "$@" -Wno-error\n' >"$build/clang-fuzz"
chmod +x "$build/clang++-fuzz" "$build/clang-fuzz"

cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER="$build/clang-fuzz" -DCMAKE_CXX_COMPILER="$build/clang++-fuzz" \
  -DKVJF_SANITIZE=ON -DKVJF_BUILD_TESTS=OFF \
  -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
cmake --build "$build" -j "$jobs" --target fuzz_readers fuzz_exports

python3 "$top/fuzz/make_seeds.py" "$build/seeds/fuzz_readers" "$build/seeds/fuzz_exports"

status=0
for fuzzer in fuzz_readers fuzz_exports; do
  corpus="$build/corpus/$fuzzer"
  artifacts="$build/artifacts/$fuzzer/"
  mkdir -p "$corpus" "$artifacts"
  echo "== $fuzzer for ${seconds}s"
  inputs=("$corpus" "$build/seeds/$fuzzer")
  # Inputs that once failed are kept in fuzz/regressions/<fuzzer>/.
  [[ -d "$top/fuzz/regressions/$fuzzer" ]] && inputs+=("$top/fuzz/regressions/$fuzzer")
  if ! "$build/fuzz/$fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=20 \
      -artifact_prefix="$artifacts" -print_final_stats=1 "${inputs[@]}" 2>"$build/$fuzzer.log"; then
    echo "$fuzzer failed; see $build/$fuzzer.log and $artifacts" >&2
    status=1
  fi
  grep -E "^(stat::number_of_executed_units|stat::new_units_added|INFO: -max_total_time)" "$build/$fuzzer.log" || true
done
exit $status
