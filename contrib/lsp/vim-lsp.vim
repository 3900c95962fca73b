" Vim with the vim-lsp plugin: topicvet-ls for topicvet help sources (the
" filetype comes from contrib/vim). Untested here.
if executable('topicvet-ls')
  autocmd User lsp_setup call lsp#register_server({
        \ 'name': 'topicvet-ls',
        \ 'cmd': {server_info -> ['topicvet-ls']},
        \ 'allowlist': ['topicvet'],
        \ })
endif
