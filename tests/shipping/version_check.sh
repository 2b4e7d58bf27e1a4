#!/usr/bin/env bash
# One version everywhere: xdlhost --version names VERSION for itself and for
# the plug-in it loads, and the man page's title line names the same.
# Usage: version_check.sh XDLHOST PLUGIN MAN_PAGE VERSION
set -euo pipefail
[[ $# -eq 4 ]] || { echo "usage: $0 XDLHOST PLUGIN MAN_PAGE VERSION" >&2; exit 2; }
xdlhost=$1 plugin=$2 page=$3 version=$4
shown=$("$xdlhost" --version --plugin "$plugin")
echo "$shown"
failures=0
[[ $(sed -n 1p <<<"$shown") == "xdlhost $version" ]] || { echo "xdlhost does not say $version" >&2; failures=1; }
[[ $(sed -n 2p <<<"$shown") == "plug-in $version ("*")" ]] || { echo "the plug-in does not say $version" >&2; failures=1; }
grep -qE "^\.TH XDLHOST 1 \"[0-9]+\" \"kvjfwrit $version\"" "$page" || { echo "$page does not say $version" >&2; failures=1; }
[[ $failures -eq 0 ]]
