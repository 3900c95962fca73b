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

-- :TopicvetPreview opens the page of the entry under the cursor in your
-- browser: topicvet-ls starts topicvet-html --serve for the file once, and
-- the page reloads on every save. The browser is xdg-open, or the command
-- that g:topicvet_browser names.
vim.api.nvim_create_user_command('TopicvetPreview', function()
  local params = vim.lsp.util.make_position_params()
  vim.lsp.buf_request(0, 'workspace/executeCommand', {
    command = 'topicvet.previewTopic',
    arguments = { params.textDocument.uri, params.position },
  }, function(err, result)
    if err or not result then
      vim.notify('topicvet preview: ' .. (err and err.message or 'no page'),
                 vim.log.levels.ERROR)
      return
    end
    vim.fn.jobstart({ vim.g.topicvet_browser or 'xdg-open', result.uri },
                    { detach = true })
  end)
end, {})
