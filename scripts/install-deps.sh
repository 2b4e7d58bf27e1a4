#!/usr/bin/env bash
# Installs the Debian packages of scripts/packages.txt that are missing.
# Does nothing when everything is there; needs root otherwise.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mapfile -t wanted < <(grep -v -E '^\s*(#|$)' "$here/packages.txt")

missing=()
for pkg in "${wanted[@]}"; do
  # One status line per installed architecture of the package.
  dpkg-query -W -f='${Status}\n' "$pkg" 2>/dev/null | grep -qx "install ok installed" || missing+=("$pkg")
done

# The Win32 build compiles libpng, libtiff, giflib and libjpeg-turbo from
# Debian's source packages, which apt-get source finds through deb-src entries.
source_list=/etc/apt/sources.list.d/kvjfwrit-sources.sources
has_sources() {
  grep -rqsE '^[[:space:]]*(deb-src[[:space:]]|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/
}
add_sources=false
has_sources || add_sources=true

[[ ${#missing[@]} -eq 0 && $add_sources == false ]] && exit 0

[[ ${#missing[@]} -gt 0 ]] && echo "installing: ${missing[*]}"
$add_sources && echo "adding Debian source package entries: $source_list"
if [[ $(id -u) -ne 0 ]]; then
  echo "install-deps: this needs root" >&2
  exit 1
fi
if $add_sources; then
  cat >"$source_list" <<'LIST'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
LIST
fi
if printf '%s\n' "${missing[@]}" | grep -q ':i386$'; then
  dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
[[ ${#missing[@]} -eq 0 ]] || apt-get install -y -qq "${missing[@]}"
