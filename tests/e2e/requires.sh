#!/bin/sh
# Runs a test only when the tools it drives are installed. A missing tool
# skips the test (exit 77, which CTest reports as skipped) and names the
# tool; with TOPICVET_REQUIRE_TOOLS=1, as CI sets it, a missing tool fails
# the test instead, so that no check goes quietly unrun.
#   requires.sh TOOL[,TOOL...] COMMAND [ARG...]
# A TOOL that holds a slash is a path that must exist.
tools=$1
shift
missing=
for tool in $(echo "$tools" | tr ',' ' '); do
  case $tool in
    */*) [ -e "$tool" ] || missing="$missing $tool" ;;
    *) command -v "$tool" >/dev/null 2>&1 || missing="$missing $tool" ;;
  esac
done
if [ -n "$missing" ]; then
  if [ "${TOPICVET_REQUIRE_TOOLS:-0}" = 1 ]; then
    echo "FAIL: needs$missing, which is not installed"
    exit 1
  fi
  echo "SKIP: needs$missing, which is not installed"
  exit 77
fi
exec "$@"
