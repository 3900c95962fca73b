#!/bin/sh
# Writes a manual page as plain text with CR LF line ends, for the Windows
# archive, whose users read it without man(1).
# Usage: manpage_text.sh PAGE.1 OUT.txt
# The archive's pages name its own folders and Windows' commands where the
# page names Linux's.
set -eu
sed -e 's|^\.IR /usr/share/doc/topicvet/contrib :|.IR contrib\\e " in this archive:"|' \
    -e 's|^xdg-open site/index\.html$|start site\\eindex.html|' "$1" >"$2.1"
MANWIDTH=80 man -l "$2.1" 2>/dev/null | col -bx |
  sed 's/$/\r/' >"$2.new"
rm -f "$2.1"
mv "$2.new" "$2"
