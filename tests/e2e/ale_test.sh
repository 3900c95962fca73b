#!/usr/bin/env bash
# topicvet-ls with a real client: Vim with ALE (Debian's vim-ale), driven by
# ale_test.vim in Vim's silent Ex mode.
# Usage: ale_test.sh TOPICVET_LS
set -u
export RECIPES PATH
bin_dir=$(dirname "$(realpath "$1")")
here=$(cd "$(dirname "$0")" && pwd)
RECIPES=$here/../../contrib/lsp
PATH=$bin_dir:$PATH
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
printf '%s\r\n' '.ENTRY Main' 'Text.' 'See ~the index~Index Page~.' '~bad' '.END' \
  '.ENTRY Index Page' 'Back to ~main~Main~.' '.END' >help.hlp
# The browser the preview opens: it notes the address it is given.
printf '#!/bin/sh\necho "$1" >opened.new && mv opened.new opened\n' >browser
chmod +x browser
timeout 120 vim -es -u NONE -N --cmd "set rtp^=$here/../../contrib/vim" \
  -S "$here/ale_test.vim" >vim.log 2>&1
cat >want <<'WANT'
filetype: topicvet, dos
open: 4 E Bad link
edited: 0 diagnostics left
definition: line 6
preview: index_page.496e6465782050616765.html
saved: .ENTRY Main\r\nText.\r\nSee ~the index~Contents~.\r\n~bad~Main~ link\r\n.END\r\n.ENTRY Contents\r\nBack to ~main~Main~.\r\n.END\r\n
fixed: .ENTRY Main\nTe      xt.\nSee ~the index~Contents~.\n~bad~Main~ link\n.END
WANT
if cmp -s want got; then
  echo "ale: 1 passed, 0 failed"
else
  echo "FAIL ale:"
  diff want got 2>&1
  tail -20 vim.log
  echo "ale: 0 passed, 1 failed"
  exit 1
fi
