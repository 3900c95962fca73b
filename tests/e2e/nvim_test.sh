#!/usr/bin/env bash
# topicvet-ls with a real client: Neovim's own, started by the recipe in
# contrib/nvim as a user installs it, and driven by nvim_test.lua.
# Usage: nvim_test.sh TOPICVET_LS
set -u
export PATH
PATH=$(dirname "$(realpath "$1")"):$PATH
here=$(cd "$(dirname "$0")" && pwd)
contrib=$here/../../contrib
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
printf '%s\r\n' '.ENTRY Main' 'Text.' 'See ~the index~Index Page~.' '~bad' '.END' \
  '.ENTRY Index Page' 'Back to ~main~Main~.' '.END' >help.hlp
printf '%s\r\n' '.ENTRY Other' 'See ~x~Other~.' '.END' >other.hlp
# The browser the preview opens: it notes the address it is given.
printf '#!/bin/sh\necho "$1" >opened.new && mv opened.new opened\n' >browser
chmod +x browser
timeout 60 nvim --headless -u NONE -i NONE --cmd "set rtp^=$contrib/vim" \
  --cmd 'filetype on' --cmd "luafile $contrib/nvim/topicvet-ls.lua" \
  -c "luafile $here/nvim_test.lua" help.hlp >nvim.log 2>&1
cat >want <<'WANT'
open: 4 Bad link
definition: line 6
references: 3 6
completion: Index Page, Main
hover: From the start: `Main` → `Index Page`
code lenses: 1 2 links here, 6 1 link here
preview: index_page.496e6465782050616765.html
renamed: .ENTRY Main
renamed: Text.
renamed: See ~the index~Contents~.
renamed: A ~closed~Main~ link
renamed: .END
renamed: .ENTRY Contents
renamed: Back to ~main~Main~.
renamed: .END
fix-all actions: 1
fixed: .ENTRY Main
fixed: Te      xt.
fixed: See ~the index~Contents~.
fixed: A ~closed~Main~ link
fixed: .END
second file: 1 client, the first one: true
workspace symbols: Contents, Main, Other
WANT
if cmp -s want nvim_test.out; then
  echo "nvim: 1 passed, 0 failed"
else
  echo "FAIL nvim:"
  diff want nvim_test.out 2>&1
  head -20 nvim.log
  echo "nvim: 0 passed, 1 failed"
  exit 1
fi
