#!/usr/bin/env bash
# wine-run.sh --again-if-killed: a program that Wine's server SIGKILLs gets one
# more run; every other status, a crash included, is the program's own.
# A stand-in `wine` on PATH plays the program: it reads what to do on each run
# from a script of outcomes, one line per run.
set -euo pipefail
runner=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
cat >"$work/bin/wine" <<'STANDIN'
#!/usr/bin/env bash
n=$(($(cat "$OUTCOMES.n" 2>/dev/null || echo 0) + 1))
echo "$n" >"$OUTCOMES.n"
case $(sed -n "${n}p" "$OUTCOMES") in
  pass) exit 0 ;;
  fail) exit 3 ;;
  kill) kill -KILL $$ ;;
  segv) kill -SEGV $$ ;;
esac
exit 99
STANDIN
chmod +x "$work/bin/wine"

failures=0
# outcomes of the runs | status wanted | runs wanted
while read -r outcomes want runs; do
  export OUTCOMES=$work/$outcomes
  tr , '\n' <<<"$outcomes" >"$OUTCOMES"
  rm -f "$OUTCOMES.n"
  status=0
  (PATH=$work/bin:$PATH exec "$runner" --prefix "$work/prefix" --again-if-killed prog.exe 2>"$work/err") || status=$?
  got_runs=$(cat "$OUTCOMES.n")
  if [[ $status != "$want" || $got_runs != "$runs" ]]; then
    echo "FAILED: runs $outcomes: status $status after $got_runs runs, wanted $want after $runs"
    failures=$((failures + 1))
  else
    echo "ok: runs $outcomes: status $status after $runs runs"
  fi
done <<'CASES'
pass 0 1
fail 3 1
segv 139 1
kill,pass 0 2
kill,fail 3 2
kill,kill 137 2
CASES
grep -q "killed by SIGKILL" "$work/err" || { echo "FAILED: the second run is not announced"; failures=$((failures + 1)); }
exit $((failures > 0))
