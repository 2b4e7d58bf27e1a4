#!/usr/bin/env bash
# Runs a Windows console program under Wine, headless, in a Wine prefix of the
# build tree, so that nothing outside the build is touched.
#
#   wine-run.sh --prefix DIR PROGRAM.exe [ARGS...]   run it; its exit code is ours
#   wine-run.sh --prefix DIR --start                 create the prefix once, then keep
#                                                    one wine server up for the run
#   wine-run.sh --prefix DIR --stop                  end that server
#   wine-run.sh --prefix DIR --again-if-killed PROGRAM.exe [ARGS...]
#                                                    run it; once more if Wine's server
#                                                    killed it (SIGKILL)
set -euo pipefail

if [[ $# -lt 2 || $1 != --prefix ]]; then
  echo "usage: wine-run.sh --prefix DIR (--start | --stop | [--again-if-killed] PROGRAM [ARGS...])" >&2
  exit 2
fi
prefix=$2
shift 2

export WINEPREFIX=$prefix
export WINEDEBUG=-all
# No Mono or Gecko installers, no dialogs asking for them.
export WINEDLLOVERRIDES="mscoree,mshtml="
# Console programs need no display; make sure none is tried.
unset DISPLAY WAYLAND_DISPLAY

# How long the server outlives its last program, in seconds.
linger=30

case ${1:-} in
  --start)
    mkdir -p "$(dirname "$prefix")"
    if [[ ! -f $prefix/system.reg ]]; then
      echo "wine-run: creating the Wine prefix $prefix"
      wineboot --init
      wineserver --wait
    fi
    # A server kept up across the test programs saves its start-up each time.
    # It ends by itself once no program has used it for $linger seconds. It
    # and the services the first program starts get none of our output
    # streams: whoever reads them (ctest) would wait for the server to end.
    wineserver --persistent=$linger </dev/null >/dev/null 2>&1 || true
    # The prefix answers: a first program runs.
    wine cmd /c exit 0 </dev/null >/dev/null 2>&1
    ;;
  --stop)
    wineserver --kill 2>/dev/null || true
    ;;
  --again-if-killed)
    # Under load, Wine's server now and then SIGKILLs a program that is
    # already on its way out (seen on CI: gtest had printed PASSED). Our
    # programs never send SIGKILL, so that one status means the run says
    # nothing about the program: it gets one more. Any other failure stands.
    shift
    status=0
    wine "$@" || status=$?
    if (( status == 128 + 9 )); then
      echo "wine-run: $1 was killed by SIGKILL; running it once more" >&2
      exec wine "$@"
    fi
    exit "$status"
    ;;
  *)
    exec wine "$@"
    ;;
esac
