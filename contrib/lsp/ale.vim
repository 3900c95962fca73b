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
