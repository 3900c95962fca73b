" topicvet-ls with Vim and ALE, on a help source with CR LF that Vim reads as
" 'fileformat' dos: diagnostics, an edit, a definition and a rename, all on
" the buffer's lines, and the file written keeps its CR LF. Writes what it
" saw to 'got'.
packadd ale
filetype plugin on
execute 'source' fnameescape($RECIPES . '/ale.vim')
" ALERename asks for the new name; ALECodeAction for a fix's number, and
" fix-all's is taken.
runtime autoload/ale/util.vim
function! ale#util#Input(message, value, ...) abort
  if a:message =~# '^Code Fixes:'
    return matchstr(a:message, '\d\+\ze) Fix all')
  endif
  return 'Contents'
endfunction

let g:out = []
function! Wait(what, cond) abort
  for i in range(200)
    if eval(a:cond) | return | endif
    sleep 50m
  endfor
  call add(g:out, 'timed out waiting for ' . a:what)
endfunction
function! Diagnostics() abort
  return ale#engine#GetLoclist(bufnr(''))
endfunction

edit help.hlp
call add(g:out, 'filetype: ' . &filetype . ', ' . &fileformat)
ALELint
call Wait('diagnostics', '!empty(Diagnostics())')
for e in Diagnostics()
  call add(g:out, 'open: ' . e.lnum . ' ' . e.type . ' ' . e.text)
endfor
call setline(4, '~bad~Main~ link')
ALELint
call Wait('new diagnostics', 'empty(Diagnostics())')
call add(g:out, 'edited: ' . len(Diagnostics()) . ' diagnostics left')
call cursor(3, 17)
ALEGoToDefinition
call Wait('the definition', 'line(".") != 3')
call add(g:out, 'definition: line ' . line('.'))
" The recipe's preview, with a browser that notes the address.
let g:topicvet_browser = './browser'
call cursor(7, 3)
TopicvetPreview
call Wait('the preview', 'filereadable("opened")')
let s:opened = get(readfile('opened'), 0, '')
call add(g:out, 'preview: ' . substitute(s:opened,
      \ '^http://127\.0\.0\.1:[0-9]\+/', '', ''))
call cursor(6, 9)
ALERename
call Wait('the rename', 'getline(6) !=# ".ENTRY Index Page"')
write
let s:bytes = join(readfile('help.hlp', 'b'), "\n")
call add(g:out, 'saved: ' . substitute(substitute(s:bytes, "\r", '\\r', 'g'),
      \ "\n", '\\n', 'g'))
" Fix-all from ALECodeAction's list, on a TAB and a misspelt .END.
call setline(2, "Te\txt.")
call setline(5, '.end')
ALELint
call Wait('the faults', 'len(filter(Diagnostics(), "v:val.text =~# ''Tabs''")) > 0')
call cursor(2, 1)
ALECodeAction
call Wait('the fixes', 'getline(2) !~# "\t"')
call add(g:out, 'fixed: ' . join(getline(1, 5), '\n'))
call writefile(g:out, 'got')
qa!
