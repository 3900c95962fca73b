#!/bin/sh
# Writes a manual page as plain text with CR LF line ends, for the Windows
# archive, whose users read it without man(1).
# Usage: manpage_text.sh PAGE.1 OUT.txt
set -eu
MANWIDTH=80 man -l "$1" 2>/dev/null | col -bx |
  sed 's/$/\r/' >"$2.new"
mv "$2.new" "$2"
