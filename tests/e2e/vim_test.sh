#!/usr/bin/env bash
# The Vim files in contrib/vim and the ctags definition, in real Vim and
# Universal Ctags: the filetype is told by content, the syntax groups stand
# where they should, and Ctrl-] on a link lands on its topic's entry, also
# for a target that holds a blank or a backslash, or is cut at 15 bytes.
# Usage: vim_test.sh
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

printf '%s\r\n' '.ENTRY Main Page' \
  'See ~the index~Index Page~ and ~x~A\B~ and ~y~ThisNameIsLongerThan15~.' \
  '\~not a link' "$(printf '\tTabbed')" '.bogus' '.END' \
  '.ENTRY Index Page' 'Index text.' '.END' \
  '.ENTRY A\B' 'back' '.END' \
  '.ENTRY ThisNameIsLongerXX' 'long' '.END' >help.hlp
printf '.TH MAN 1\n.ENTRY not a help source\n' >page.hlp
ctags --options="$root/contrib/ctags/topicvet.ctags" -f tags help.hlp ||
  { echo "FAIL: ctags"; exit 1; }

cat >test.vim <<'VIM'
filetype plugin on
syntax on
set tags=./tags
let out = []
edit page.hlp
call add(out, 'page.hlp is topicvet: ' . (&filetype ==# 'topicvet'))
edit help.hlp
call add(out, 'help.hlp is topicvet: ' . (&filetype ==# 'topicvet'))
for [l, c] in [[1, 2], [1, 9], [2, 5], [2, 6], [2, 15], [2, 20], [2, 26],
      \ [3, 1], [3, 3], [4, 1], [5, 2], [6, 2]]
  call add(out, l . ':' . c . ' ' . synIDattr(synID(l, c, 1), 'name'))
endfor
for [c, what] in [[20, 'a blank'], [36, 'a backslash'], [50, 'a long name']]
  edit help.hlp
  call cursor(2, c)
  let v:errmsg = ''
  execute "normal \<C-]>"
  call add(out, 'Ctrl-] on ' . what . ': ' . expand('%:t') . ':' . line('.')
        \ . ' ' . v:errmsg)
endfor
" In a modified buffer, a jump within it needs no write, and a second jump
" defines nothing again.
edit! help.hlp
call setline(8, 'Index text, edited.')
for n in [1, 2]
  call cursor(2, 20)
  let v:errmsg = ''
  execute "normal \<C-]>"
  call add(out, 'Ctrl-] ' . n . ' in a modified buffer: ' . line('.') . ' '
        \ . v:errmsg)
endfor
execute "normal \<C-O>"
call add(out, 'Ctrl-O back: ' . line('.'))
call writefile(out, 'got')
qa!
VIM
cat >want <<'WANT'
page.hlp is topicvet: 0
help.hlp is topicvet: 1
1:2 topicvetEntry
1:9 topicvetEntryName
2:5 topicvetLinkOpen
2:6 topicvetLinkVisible
2:15 topicvetLinkMiddle
2:20 topicvetLinkTarget
2:26 topicvetLinkClose
3:1 topicvetEscape
3:3 
4:1 topicvetTab
5:2 topicvetBadCommand
6:2 topicvetEnd
Ctrl-] on a blank: help.hlp:7 
Ctrl-] on a backslash: help.hlp:10 
Ctrl-] on a long name: help.hlp:13 
Ctrl-] 1 in a modified buffer: 7 
Ctrl-] 2 in a modified buffer: 7 
Ctrl-O back: 2
WANT
timeout 60 vim -es -u NONE -N --cmd "set rtp^=$root/contrib/vim" -S test.vim \
  >/dev/null 2>&1
if cmp -s want got; then
  echo "vim: 1 passed, 0 failed"
else
  echo "FAIL vim:"
  diff want got
  echo "vim: 0 passed, 1 failed"
  exit 1
fi
