#!/usr/bin/env bash
# Takes README's screenshot of a page of topicvet-html's export, in headless
# chromium; run by hand after a change to the pages, and commit the picture.
#   doc/make_screenshot.sh BUILD_DIR [OUT.png]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "$1")
out=$(realpath -m "${2:-$root/doc/preview.png}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Named as a user names it, from its own folder.
cp "$root/tests/html/fixture.hlp" "$work/help.hlp"
(cd "$work" && "$build/topicvet-html" help.hlp -o site)
flags=(--headless --disable-gpu --disable-quic --no-first-run
       --disable-background-networking --disable-component-update
       --disable-sync --hide-scrollbars --user-data-dir="$work/profile")
# Chromium will not start as root with its sandbox on.
[ "$(id -u)" = 0 ] && flags+=(--no-sandbox)
chromium "${flags[@]}" --window-size=900,620 --screenshot="$out" \
  "file://$work/site/contents.436f6e74656e7473.html" 2>/dev/null
echo "wrote $out"
