#!/usr/bin/env bash
# Builds the fuzzers in build/fuzz with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs them all at once, in parallel workers
# on all processors, for a set time; then prints per fuzzer the executions,
# executions per second, coverage and findings.
# Usage: scripts/fuzz.sh [SECONDS]   (default 60, or $FUZZ_SECONDS)
#   FUZZ_WORKERS   processes in all (default: one per processor); the command
#                  line fuzzer gets one, the others share the rest
# Workers of one fuzzer share its corpus in build/fuzz/corpus/<fuzzer>/ (each
# reloads what the others add). A crash, a broken check, a timeout or an
# out-of-memory leaves its input in build/fuzz/artifacts/<fuzzer>/ and makes
# the script fail; minimised, such inputs belong in fuzz/regressions/.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-${FUZZ_SECONDS:-60}}
workers=${FUZZ_WORKERS:-$(nproc)}
build="$top/build/fuzz"
fuzzers=(fuzz_exports fuzz_readers fuzz_cli)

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
cmake --build "$build" -j "$workers" --target "${fuzzers[@]}"

python3 "$top/fuzz/make_seeds.py" "$build/seeds/fuzz_readers" "$build/seeds/fuzz_exports" "$build/seeds/fuzz_cli"

# Workers per fuzzer: one for the command line, which is small; the rest
# halved between the bitmap and the file fuzzers.
shared=$(( workers > 3 ? workers - 1 : 2 ))
declare -A share=([fuzz_cli]=1 [fuzz_exports]=$(( (shared + 1) / 2 )) [fuzz_readers]=$(( shared / 2 )))

logs="$build/logs"
rm -rf "$logs"
mkdir -p "$logs"
pids=()
for fuzzer in "${fuzzers[@]}"; do
  corpus="$build/corpus/$fuzzer"
  mkdir -p "$corpus" "$build/artifacts/$fuzzer"
  inputs=("$corpus" "$build/seeds/$fuzzer")
  [[ -d "$top/fuzz/regressions/$fuzzer" ]] && inputs+=("$top/fuzz/regressions/$fuzzer")
  echo "== $fuzzer: ${share[$fuzzer]} workers for ${seconds}s"
  for ((w = 0; w < share[$fuzzer]; w++)); do
    # Inputs that run quicker get more turns: a full strip of a very wide
    # bitmap takes a thousand times longer than a small one.
    "$build/fuzz/$fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=20 -reload=1 \
      -entropic_scale_per_exec_time=1 \
      -artifact_prefix="$build/artifacts/$fuzzer/" -print_final_stats=1 "${inputs[@]}" \
      >"$logs/$fuzzer-$w.log" 2>&1 &
    pids+=($!)
  done
done

status=0
for pid in "${pids[@]}"; do
  wait "$pid" || status=1
done

printf '\n%-14s %14s %10s %8s %8s %8s %9s\n' fuzzer executions exec/s cov ft corpus findings
for fuzzer in "${fuzzers[@]}"; do
  executions=$(cat "$logs/$fuzzer"-*.log | sed -n 's/^stat::number_of_executed_units: *//p' | awk '{s += $1} END {print s + 0}')
  # Coverage of the corpus all workers built, measured once over the whole of it.
  inited=$("$build/fuzz/$fuzzer" -runs=0 -rss_limit_mb=2048 "$build/corpus/$fuzzer" 2>&1 | grep -m1 'INITED' || true)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$inited")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$inited")
  units=$(find "$build/corpus/$fuzzer" -type f | wc -l)
  findings=$(find "$build/artifacts/$fuzzer" -type f | wc -l)
  printf '%-14s %14s %10s %8s %8s %8s %9s\n' "$fuzzer" "$executions" $(( executions / seconds )) \
    "${cov:-?}" "${ft:-?}" "$units" "$findings"
  [[ $findings -eq 0 ]] || status=1
done
if [[ $status -ne 0 ]]; then
  echo "a fuzzer found something: see $logs and $build/artifacts" >&2
fi
exit $status
