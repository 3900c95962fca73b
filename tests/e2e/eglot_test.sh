#!/usr/bin/env bash
# topicvet-ls with a real client: Emacs with eglot (Debian's elpa-eglot), in
# batch, on a help source with CR LF that Emacs reads as DOS.
# Usage: eglot_test.sh TOPICVET_LS
set -u
export TOPICVET_LS RECIPES
TOPICVET_LS=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
RECIPES=$here/../../contrib/lsp
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
printf '%s\r\n' '.ENTRY Main' 'Text.' 'See ~the index~Index Page~.' '~bad' '.END' \
  '.ENTRY Index Page' 'Back to ~main~Main~.' '.END' >help.hlp
timeout 120 emacs --batch -Q -l "$here/eglot_test.el" >emacs.log 2>&1
cat >want <<'WANT'
mode: topicvet-mode, undecided-dos
open: 4 topicvet [bad-link]: Bad link
edited: 0 diagnostics left
definition: line 6
preview: index_page.496e6465782050616765.html
saved: .ENTRY Main\r\nText.\r\nSee ~the index~Contents~.\r\n~bad~Main~ link\r\n.END\r\n.ENTRY Contents\r\nBack to ~main~Main~.\r\n.END\r\n
fixed: .ENTRY Main\nTe      xt.\nSee ~the index~Contents~.\n~bad~Main~ link\n.END\n
WANT
if cmp -s want eglot_test.out; then
  echo "eglot: 1 passed, 0 failed"
else
  echo "FAIL eglot:"
  diff want eglot_test.out 2>&1
  tail -20 emacs.log
  echo "eglot: 0 passed, 1 failed"
  exit 1
fi
