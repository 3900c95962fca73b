" Vim with ALE: topicvet-ls for topicvet help sources, whose filetype comes
" from contrib/vim. Tested with Debian's vim-ale, as the project's ALE test
" loads it.
"
" In your vimrc, with topicvet-ls on your PATH:
"   packadd! ale
"   source /usr/share/doc/topicvet/contrib/lsp/ale.vim
" ALE then checks each help source as you type (:ALEGoToDefinition,
" :ALEFindReferences, :ALERename and :ALECodeAction work too). Vim reads a
" file with CR LF as 'fileformat' dos and ALE sends its lines joined by LF;
" topicvet-ls sees from the file on disk that it has CR LF, checks the
" buffer as that file, and its edits keep the file's line ends.
call ale#linter#Define('topicvet', {
      \ 'name': 'topicvet-ls',
      \ 'lsp': 'stdio',
      \ 'executable': 'topicvet-ls',
      \ 'command': '%e',
      \ 'project_root': {buffer -> fnamemodify(bufname(buffer), ':p:h')},
      \ })
let g:ale_linters = extend(get(g:, 'ale_linters', {}),
      \ {'topicvet': ['topicvet-ls']})

" :TopicvetPreview opens the page of the entry under the cursor in your
" browser: topicvet-ls starts topicvet-html --serve for the file once, and
" the page reloads on every save. The browser is xdg-open, or the command
" that g:topicvet_browser names.
function! s:TopicvetPreviewOpen(response) abort
  let l:result = get(a:response, 'result', v:null)
  if type(l:result) is v:t_dict && has_key(l:result, 'uri')
    call job_start([get(g:, 'topicvet_browser', 'xdg-open'), l:result.uri])
  else
    echoerr 'topicvet preview: '
          \ . get(get(a:response, 'error', {}), 'message', 'no page')
  endif
endfunction
function! s:TopicvetPreview() abort
  call ale#lsp_linter#SendRequest(bufnr(''), 'topicvet-ls',
        \ [0, 'workspace/executeCommand', {
        \   'command': 'topicvet.previewTopic',
        \   'arguments': [ale#path#ToFileURI(expand('%:p')),
        \                 {'line': line('.') - 1, 'character': col('.') - 1}]}],
        \ function('s:TopicvetPreviewOpen'))
endfunction
command! TopicvetPreview call s:TopicvetPreview()
