# What the Wine checks of xdlhost.exe share (sourced): their arguments, a
# fresh folder with the sample images, both hosts, and the tally.
#
#   SCRIPT WINE_RUN PREFIX XDLHOST_EXE KXF NATIVE_XDLHOST NATIVE_PLUGIN MAKE_SAMPLES OUT
[[ $# -eq 8 ]] || { echo "usage: $0 WINE_RUN PREFIX XDLHOST_EXE KXF NATIVE_XDLHOST NATIVE_PLUGIN MAKE_SAMPLES OUT" >&2; exit 2; }
wine_run=$1 prefix=$2 exe=$3 kxf=$4 native=$5 native_plugin=$6 make_samples=$7 out=$8

rm -rf "$out"
mkdir -p "$out"
cd "$out"
python3 "$make_samples" samples >/dev/null
wine_host() { "$wine_run" --prefix "$prefix" "$exe" "$@" --plugin "$kxf" --quiet; }
native_host() { "$native" "$@" --plugin "$native_plugin" --quiet; }

failures=0
check() {  # check DESCRIPTION CONDITION...
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
same_trees() {  # the same files with the same bytes
  [[ $(cd "$1" && find . -type f | sort) == $(cd "$2" && find . -type f | sort) ]] || return 1
  local file
  while IFS= read -r -d '' file; do cmp -s "$1/$file" "$2/$file" || return 1; done < <(cd "$1" && find . -type f -print0)
}
# The exit status of a command; its messages go to errors.txt.
status_of() { set +e; "$@" 2>>errors.txt; echo $?; set -e; }
# The script's result: every check passed.
finish() {
  if [[ $failures -ne 0 ]]; then
    echo "messages:"
    cat errors.txt
  fi
  [[ $failures -eq 0 ]]
}
