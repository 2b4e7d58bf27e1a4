#!/usr/bin/env bash
# Every format `xdlhost --help` says it reads (the list comes from the
# host's table of formats) must be named in the man page's description of IN
# and in host/README.md, so that the documents follow the table. Then the
# check is run once more with a format added to the help's list only, and
# must fail.
# Usage: check_format_docs.sh XDLHOST MAN_PAGE README
set -euo pipefail
[[ $# -eq 3 ]] || { echo "usage: $0 XDLHOST MAN_PAGE README" >&2; exit 2; }
xdlhost=$1 page=$2 readme=$3

# "IN is a BMP, PNM (P1-P6), PNG or WebP file." -> one name a line, without
# the part in brackets.
formats_in() {
  tr '\n' ' ' | sed -nE 's/.*IN is an? ([^.]*) file\..*/\1/p' | sed -E 's/ or /, /; s/ \([^)]*\)//g' |
    tr ',' '\n' | sed -E 's/^ +//; s/ +$//' | grep -v '^$'
}

# The man page's paragraph about IN, as it reads: from ".I IN" to the next
# ".I OUT", roff's escaped hyphens and font changes removed.
page_text=$(sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' "$page" | sed -n '/^\.I IN$/,/^\.I OUT$/p')
[[ -n $page_text ]] || { echo "no paragraph about IN in $page" >&2; exit 1; }
readme_text=$(cat "$readme")

missing() {
  local name
  while read -r name; do
    grep -qF -- "$name" <<<"$page_text" || echo "man page does not name $name among the inputs"
    grep -qF -- "| $name" <<<"$readme_text" || echo "host/README.md has no row for $name"
  done
}

help_text=$("$xdlhost" --help)
names=$(formats_in <<<"$help_text")
count=$(wc -l <<<"$names")
[[ $count -ge 3 ]] || { echo "only $count formats found in --help: is the list's sentence changed?" >&2; exit 1; }

gaps=$(missing <<<"$names")
if [[ -n $gaps ]]; then
  echo "$gaps" >&2
  exit 1
fi
echo "man page and host/README.md name all $count formats of --help"

if [[ -z $(printf '%s\nNoSuchFormat\n' "$names" | missing) ]]; then
  echo "a format added to --help only went unnoticed" >&2
  exit 1
fi
