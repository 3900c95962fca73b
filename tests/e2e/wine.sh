#!/bin/sh
# Runs a Windows program under Wine, for the Windows build's tests: one
# prefix for the build (made on first use), and one persistent wineserver
# for the whole run, so that each program starts in a tenth of a second.
# Usage: wine.sh PROGRAM.exe [ARG]...
# WINEPREFIX, when set, names the prefix; else it is beside this build.
set -eu
wine=${TOPICVET_WINE:-}
if [ -z "$wine" ]; then
  for candidate in /usr/lib/wine/wine64 /usr/bin/wine64 /usr/bin/wine; do
    if [ -x "$candidate" ]; then wine=$candidate; break; fi
  done
fi
if [ -z "$wine" ]; then
  echo "wine.sh: needs wine64, which is not installed" >&2
  # CI runs everything: there a missing tool is a failure, not a skip.
  [ "${TOPICVET_REQUIRE_TOOLS:-0}" = 1 ] && exit 1
  exit 77
fi
export WINEPREFIX="${WINEPREFIX:-${TOPICVET_WINE_PREFIX:-$HOME/.wine}}"
export WINEDEBUG=-all
# Wine's own dialogs and its Mono and Gecko installers have no place in a
# test run.
export WINEDLLOVERRIDES="mscoree,mshtml="
server=$(dirname "$wine")/wineserver
[ -x "$server" ] || server=wineserver
# The first program of a new prefix makes it and starts Wine's services,
# which would hold its standard output open for as long as they live (and
# a test's reader would wait for them): the prefix is made first, alone
# (flock: tests start at once), with no descriptor of the caller's.
mkdir -p "$(dirname "$WINEPREFIX")"
(
  flock 9
  "$server" -p >/dev/null 2>&1 </dev/null 9>&- || true
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    "$wine" wineboot.exe --init >/dev/null 2>&1 </dev/null 9>&- || true
    "$server" -p >/dev/null 2>&1 </dev/null 9>&- || true
  fi
) 9>"$WINEPREFIX.lock"
exec "$wine" "$@"
