#!/usr/bin/env bash
# The bash completion offers a file or folder whose name has spaces as one
# candidate, whole, for an operand and for the options that take a path.
# Usage: completion_names.sh COMPLETION WORK_DIR
set -euo pipefail
completion=$(realpath "$1") work=$2
rm -rf "$work"
mkdir -p "$work/my pictures"
touch "$work/my photo.bmp" "$work/my pictures/a b.png"
cd "$work"
source "$completion"
failures=0
offers() {  # offers EXPECTED WORDS...: what completing the last word gives
  local expected=$1
  shift
  COMP_WORDS=(xdlhost "$@")
  COMP_CWORD=$#
  _xdlhost
  local got
  got=$(printf '%s|' "${COMPREPLY[@]}")
  if [[ $got == "$expected" ]]; then
    echo "ok: xdlhost $* -> $got"
  else
    echo "FAILED: xdlhost $*: offered '$got', not '$expected'"
    failures=$((failures + 1))
  fi
}
offers "my photo.bmp|" convert "my ph"
offers "my pictures/a b.png|" batch -o out "my pictures/a"
offers "my pictures|" batch -o "my pi"
offers "my photo.bmp|" info --plugin "my ph"
[[ $failures -eq 0 ]]
