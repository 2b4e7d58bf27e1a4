#!/usr/bin/env bash
# Every command and option that `xdlhost --help` lists must be in the man page
# and in the bash completion, so that the three do not drift apart. Then the
# same check is run once more with an option added to the help text only, and
# must fail: a check that could not fail would prove nothing.
# Usage: check_option_docs.sh XDLHOST MAN_PAGE COMPLETION
set -euo pipefail
[[ $# -eq 3 ]] || { echo "usage: $0 XDLHOST MAN_PAGE COMPLETION" >&2; exit 2; }
xdlhost=$1 page=$2 completion=$3

# The options and commands a help text names: -x, --word, and the word after
# "xdlhost" at the start of a usage line.
names_in_help() {
  grep -oE '(^|[][ ,|])--?[a-zA-Z][a-zA-Z0-9-]*' | sed -E 's/^[][ ,|]//'
  printf '%s\n' "$1" | sed -nE 's/^ +xdlhost ([a-z]+).*/\1/p'
}

# The page as it reads: roff's escaped hyphens and font changes removed.
page_text=$(sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' "$page")
completion_text=$(cat "$completion")

# Prints what the help names and the page or the completion lacks.
missing() {
  local help_text=$1 name
  while read -r name; do
    [[ -n $name ]] || continue
    grep -qE -- "(^|[^a-zA-Z0-9-])$name([^a-zA-Z0-9-]|\$)" <<<"$page_text" || echo "man page lacks $name"
    grep -qE -- "(^|[^a-zA-Z0-9-])$name([^a-zA-Z0-9-]|\$)" <<<"$completion_text" || echo "completion lacks $name"
  done < <(printf '%s\n' "$help_text" | names_in_help "$help_text" | sort -u)
}

help_text=$("$xdlhost" --help)
count=$(printf '%s\n' "$help_text" | names_in_help "$help_text" | sort -u | wc -l)
[[ $count -ge 10 ]] || { echo "only $count names found in --help: is the parser broken?" >&2; exit 1; }

gaps=$(missing "$help_text")
if [[ -n $gaps ]]; then
  echo "$gaps" >&2
  exit 1
fi
echo "man page and completion name all $count commands and options of --help"

extended=$(printf '%s\n  --no-such-option        added to --help only\n' "$help_text")
if [[ -z $(missing "$extended") ]]; then
  echo "an option added to --help only went unnoticed" >&2
  exit 1
fi
