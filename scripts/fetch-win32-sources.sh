#!/usr/bin/env bash
# Fetches the Debian source packages of the image libraries the Win32
# xdlhost is built with (libpng, libtiff, giflib, libjpeg-turbo, lcms2,
# libwebp), unpacks them with Debian's patches applied into DEST/<name>, and
# does nothing for the ones already there. Needs the deb-src entries install-deps.sh adds.
# The native tests fetch them too, for the test images they carry
# (tests/host/public_images.sh).
#
#   fetch-win32-sources.sh DEST
set -euo pipefail
[[ $# -eq 1 ]] || { echo "usage: $0 DEST" >&2; exit 2; }
dest=$1
mkdir -p "$dest"

# Debian source package, folder name.
packages=("libpng1.6 libpng" "tiff libtiff" "giflib giflib" "libjpeg-turbo libjpeg-turbo" "lcms2 lcms2"
          "libwebp libwebp")

for entry in "${packages[@]}"; do
  read -r package name <<<"$entry"
  [[ -f "$dest/$name/.unpacked" ]] && continue
  work=$(mktemp -d "$dest/.fetch-$name.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  if ! (cd "$work" && apt-get source --download-only -qq "$package" >"$work/log" 2>&1); then
    cat "$work/log" >&2
    echo "fetch-win32-sources: cannot fetch the source package $package;" \
         "run scripts/install-deps.sh as root (it adds the deb-src entries)" >&2
    exit 1
  fi
  rm -rf "$dest/$name"
  # apt-get checked the files against the signed archive index already.
  dpkg-source --no-check -x "$work"/*.dsc "$dest/$name" >/dev/null
  rm -f "$dest"/*.orig.tar.*  # dpkg-source leaves a copy beside the tree
  touch "$dest/$name/.unpacked"
  rm -rf "$work"
  trap - EXIT
done
