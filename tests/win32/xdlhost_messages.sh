#!/usr/bin/env bash
# xdlhost.exe's messages under Wine: they name files outside the console's
# code page as typed, and give the system's reason.
#
# On a console they go out in UTF-16 (WriteConsoleW), where UTF-8 bytes
# would be read in the code page (437 in Wine's prefix, as on an English
# Windows) and shown as "cafÃ©"; into a pipe or a file they stay UTF-8.
# Wine shows its console on the pseudo-terminal that script(1) gives it, in
# LANG's UTF-8. The loader's refusal comes with FormatMessage's text.
#
#   xdlhost_messages.sh WINE_RUN PREFIX XDLHOST_EXE KXF NATIVE_XDLHOST NATIVE_PLUGIN MAKE_SAMPLES OUT
set -euo pipefail
source "$(dirname "$0")/xdlhost_checks.sh"

name="café-日本語.bmp"
cp samples/photo.bmp "$name"
expected="no-folder/$name.jpg: the output cannot be opened (KVJFWRIT.KXF error 1): the output folder no-folder does not exist"
printf '%q ' "$wine_run" --prefix "$prefix" "$exe" convert "$name" "no-folder/$name.jpg" --plugin "$kxf" >console.sh

LANG=C.UTF-8 script -qec "bash console.sh" /dev/null >screen.txt || true
# The screen without its cursor and colour sequences, lines joined where the
# console wrapped them.
shown=$(sed 's/\x1b\[[?0-9;]*[a-zA-Z]//g' screen.txt | tr -d '\r\n')
check "the message on the console: $shown" grep -qF "$expected" <<<"$shown"

status=$(status_of bash console.sh)
check "the message into a file (exit $status)" grep -qF "$expected" errors.txt

# A picture as the plug-in: the loader's own words, the name in them.
status=$(status_of "$wine_run" --prefix "$prefix" "$exe" info --plugin "$name")
check "the loader's reason (exit $status)" \
  grep -qE "^xdlhost: $name: the plug-in library cannot be loaded: .*[a-z].*$name" errors.txt
finish
