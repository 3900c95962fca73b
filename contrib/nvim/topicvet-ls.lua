-- Neovim 0.7 and later: start topicvet-ls for topicvet help sources.
-- Put this file in ~/.config/nvim/plugin/ (with contrib/vim on the
-- runtimepath, for the filetype).
vim.api.nvim_create_autocmd('FileType', {
  pattern = 'topicvet',
  callback = function(args)
    local id = vim.lsp.start_client({
      name = 'topicvet-ls',
      cmd = { 'topicvet-ls' },
      root_dir = vim.fn.getcwd(),
    })
    if id then vim.lsp.buf_attach_client(args.buf, id) end
  end,
})
