#!/usr/bin/env bash
# Runs a Windows program under Wine with a prefix inside the build directory (the current one, as
# CTest runs tests from there, unless WINEPREFIX is set), quiet, with no Mono or Gecko installer.
# The first run creates the prefix and keeps Wine's own messages about it out of the program's
# output.
set -Eeuo pipefail
shopt -s inherit_errexit
export WINEPREFIX=${WINEPREFIX:-$PWD/wineprefix}
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot --init >/dev/null 2>&1 || true
  wineserver --wait || true
fi
exec wine "$@"
