" Ctrl-] on a link jumps to the entry of its target topic, through a tags
" file made with contrib/ctags/topicvet.ctags. Names are compared byte for
" byte and only their first 15 bytes count, as the checker compares them.
if exists('b:did_ftplugin')
  finish
endif
let b:did_ftplugin = 1

setlocal tagcase=match

nnoremap <buffer> <silent> <C-]> :call <SID>JumpToTarget()<CR>
let b:undo_ftplugin = 'setlocal tagcase< | nunmap <buffer> <C-]>'

" The functions are defined once: a jump that edits a help source sources
" this file again while JumpToTarget runs, and a running function cannot be
" defined anew.
if exists('*s:JumpToTarget')
  finish
endif

" The target of the link under the cursor, or '' when the cursor is on none.
function! s:LinkTarget() abort
  let line = getline('.')
  let col = col('.') - 1
  let start = 0
  while 1
    " A whole link: opening tilde, visible text, tilde, target, tilde.
    let m = matchstrpos(line, '\~[^~]*\~[^~]*\~', start)
    if m[1] < 0 || m[1] > col
      return ''
    endif
    if col < m[2]
      return matchstr(m[0], '^\~[^~]*\~\zs[^~]*\ze\~$')
    endif
    let start = m[2]
  endwhile
endfunction

" The name as ctags writes it: cut to 15 bytes, blanks around it trimmed,
" backslashes doubled.
function! s:TagName(target) abort
  let name = strpart(a:target, 0, 15)
  let name = substitute(name, '^\s\+\|\s\+$', '', 'g')
  return substitute(name, '\\', '\\\\', 'g')
endfunction

function! s:JumpToTarget() abort
  let target = s:LinkTarget()
  if target ==# ''
    execute "normal! \<C-]>"
    return
  endif
  let name = s:TagName(target)
  let tags = filter(taglist('^' . escape(name, '\.*$^~[]') . '$'),
        \ 'v:val.name ==# name')
  if empty(tags)
    echohl ErrorMsg | echo 'No entry for topic "' . target . '"' | echohl None
    return
  endif
  " An entry of this very buffer is reached without editing it again, which
  " would fail on a modified buffer and reload a clean one.
  let file = fnamemodify(tags[0].filename, ':p')
  if file !=# expand('%:p')
    execute 'edit' fnameescape(file)
  endif
  " Ctrl-O comes back, as after a tag jump.
  normal! m'
  " Tag commands are searches with 'nomagic', as Vim runs them.
  call cursor(1, 1)
  call search('\M' . tags[0].cmd[1:-2], 'cW')
endfunction
