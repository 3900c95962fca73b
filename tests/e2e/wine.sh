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
# The program that starts Wine's services (the first under a new server)
# hands them its standard output, which they hold for as long as they
# live, and a test's reader would wait for them. So a new prefix is made
# alone (flock: tests start at once), its first server (which is not
# persistent, and ends with its services) is stopped, and the services
# are started again under a persistent one, all with no descriptor of the
# caller's.
services_running() {
  for pid in $(pgrep -f 'system32.services\.exe' 2>/dev/null); do
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null |
      grep -qxF "WINEPREFIX=$WINEPREFIX" && return 0
  done
  return 1
}
mkdir -p "$(dirname "$WINEPREFIX")"
(
  flock 9
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    "$wine" wineboot.exe --init >/dev/null 2>&1 </dev/null 9>&- || true
    "$server" -k >/dev/null 2>&1 || true
    "$server" -w >/dev/null 2>&1 || true
    "$server" -p >/dev/null 2>&1 </dev/null 9>&- || true
    "$wine" wineboot.exe >/dev/null 2>&1 </dev/null 9>&- || true
  fi
  "$server" -p >/dev/null 2>&1 </dev/null 9>&- || true
  # A server that was stopped and started again has no services yet.
  if ! services_running; then
    "$wine" wineboot.exe >/dev/null 2>&1 </dev/null 9>&- || true
  fi
) 9>"$WINEPREFIX.lock"
exec "$wine" "$@"
