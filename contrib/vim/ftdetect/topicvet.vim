" A topicvet help source is told by its content: its first command line is
" an .ENTRY line. Vim takes *.hlp for another type already, so this sets the
" type rather than offering it with :setfiletype.
function! s:Detect() abort
  for lnum in range(1, min([line('$'), 50]))
    let line = getline(lnum)
    if line =~# '^\.'
      if line =~# '^\.ENTRY'
        set filetype=topicvet
      endif
      return
    endif
  endfor
endfunction
autocmd BufRead,BufNewFile * call s:Detect()
