#!/usr/bin/env bash
# The man page and the bash completion against xdlhost itself, so that the
# three do not drift apart:
# - every option of xdlhost's table (`xdlhost --option-table`) has a .TP entry
#   in the man page's OPTIONS, its tag as --help writes it ("-q, --quality N"),
#   and that section has no entry the table lacks (but -h, --help and
#   --version, which are command words);
# - for each command, the completion offers exactly the table's options for it
#   (and -h --help), and after an option that takes a value offers no option;
# - every command and option word of `xdlhost --help` is in both.
# Then the same checks run on a page and a completion with one option
# misspelt, and must fail: a check that could not fail would prove nothing.
# Usage: check_option_docs.sh XDLHOST MAN_PAGE COMPLETION
set -euo pipefail
[[ $# -eq 3 ]] || { echo "usage: $0 XDLHOST MAN_PAGE COMPLETION" >&2; exit 2; }
xdlhost=$(realpath "$1") page=$(realpath "$2") completion=$(realpath "$3")

table=$("$xdlhost" --option-table)
help_text=$("$xdlhost" --help)
rows=$(wc -l <<<"$table")
[[ $rows -ge 5 ]] || { echo "only $rows options in xdlhost --option-table" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The table's rows as "-q, --quality N", the way --help and the page tag them.
table_tags() {
  awk -F'\t' '{ print ($2 != "-" ? $2 ", " : "") $1 ($3 != "-" ? " " $3 : "") }' <<<"$table"
}

# The tags of the .TP entries in the page's OPTIONS as they print: font
# changes and escaped hyphens gone, a macro's arguments joined as .B/.BR do.
page_tags() {
  awk '
    function printed(line,   out, i, c, quoted) {
      gsub(/\\-/, "-", line); gsub(/\\f[BIRP]/, "", line)
      if (line !~ /^\./) return line
      sub(/^\.[A-Z]+ */, "", line)
      for (i = 1; i <= length(line); i++) {
        c = substr(line, i, 1)
        if (c == "\"") quoted = !quoted
        else if (c != " " || quoted) out = out c
      }
      return out
    }
    /^\.SH/ { options = $0 ~ /^\.SH "?OPTIONS"?$/; next }
    options && /^\.TP/ { tag = 1; next }
    tag { print printed($0); tag = 0 }
  ' "$1"
}

# What the completion offers for the last of the words after "xdlhost".
offered() {
  # shellcheck source=/dev/null
  (cd "$scratch" && source "$completion" && COMP_WORDS=(xdlhost "$@") && COMP_CWORD=$# && _xdlhost &&
    printf '%s\n' "${COMPREPLY[@]}")
}

# Prints what disagrees between the table and the page or the completion.
gaps() {
  local page=$1 completion=$2 command long short value commands name
  comm -3 <(table_tags | sort) <(page_tags "$page" | grep -vxE -e '-h, --help' -e '--version' | sort) |
    sed -E 's/^\t(.*)/man page has an option xdlhost lacks: \1/; t; s/^/man page lacks: /'
  for command in convert batch info; do
    comm -3 <(awk -F'\t' -v c="$command" '(" " $4 " ") ~ (" " c " ") { print $1; if ($2 != "-") print $2 }' \
                <<<"$table" | sort) \
            <(offered "$command" - | grep -vxE -e '-h' -e '--help' | sort) |
      sed -E "s/^\t(.*)/completion offers for $command an option xdlhost lacks: \1/; t; s/^/completion lacks for $command: /"
  done
  while IFS=$'\t' read -r long short value commands; do
    [[ $value != - ]] || continue
    for name in "$long" "$short"; do
      [[ $name != - ]] || continue
      if offered "${commands%% *}" "$name" - | grep -q '^-'; then
        echo "completion offers options after $name, which takes a value"
      fi
    done
  done <<<"$table"
  local page_text
  page_text=$(sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' "$page")
  while read -r name; do
    [[ -n $name ]] || continue
    grep -qE -- "(^|[^a-zA-Z0-9-])$name([^a-zA-Z0-9-]|\$)" <<<"$page_text" || echo "man page lacks $name"
    grep -qE -- "(^|[^a-zA-Z0-9-])$name([^a-zA-Z0-9-]|\$)" "$completion" || echo "completion lacks $name"
  done < <({ sed -nE 's/^ +xdlhost ([a-z]+).*/\1/p' <<<"$help_text"
             grep -oE '(^|[][ ,|])--?[a-zA-Z][a-zA-Z0-9-]*' <<<"$help_text" | sed -E 's/^[][ ,|]//'; } | sort -u)
}

found=$(gaps "$page" "$completion")
if [[ -n $found ]]; then
  echo "$found" >&2
  exit 1
fi
echo "man page and completion agree with xdlhost's $rows options and its --help"

# One option misspelt in the page, then in the completion: each must be found.
first=$(cut -f1 <<<"$table" | head -1)
in_roff=${first//-/\\\\-}  # as a pattern for the page's \-
sed "s/$in_roff/${in_roff}x/g" "$page" > "$scratch/page"
sed "s/$first/${first}x/g" "$completion" > "$scratch/completion"
[[ -n $(gaps "$scratch/page" "$completion") ]] || { echo "$first misspelt in the man page went unnoticed" >&2; exit 1; }
[[ -n $(gaps "$page" "$scratch/completion") ]] || { echo "$first misspelt in the completion went unnoticed" >&2; exit 1; }
