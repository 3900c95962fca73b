" Vim with the vim-lsp plugin: topicvet-ls for topicvet help sources (the
" filetype comes from contrib/vim). Not tested here: vim-lsp is no Debian
" package. Like ALE, it sends a DOS buffer without its CRs, which topicvet-ls
" reads as the file it saves (see topicvet-ls(1), LINE ENDS).
if executable('topicvet-ls')
  autocmd User lsp_setup call lsp#register_server({
        \ 'name': 'topicvet-ls',
        \ 'cmd': {server_info -> ['topicvet-ls']},
        \ 'allowlist': ['topicvet'],
        \ })
endif
