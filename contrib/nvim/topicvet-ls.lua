-- Neovim 0.7 and later: start topicvet-ls for topicvet help sources.
-- Put this file in ~/.config/nvim/plugin/ (with contrib/vim on the
-- runtimepath, for the filetype).
-- One server for each root folder, whose buffers all attach to it, so that
-- its workspace symbols see every help source open under that folder.
local clients = {}
vim.api.nvim_create_autocmd('FileType', {
  pattern = 'topicvet',
  callback = function(args)
    local root = vim.fn.getcwd()
    local id = clients[root]
    if not (id and vim.lsp.get_client_by_id(id)) then
      id = vim.lsp.start_client({
        name = 'topicvet-ls',
        cmd = { 'topicvet-ls' },
        root_dir = root,
      })
      clients[root] = id
    end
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

-- :TopicvetFixAll makes every fix of the buffer that has one right answer:
-- the server's fix-all code action, the fixes that topicvet-ci --fix makes
-- by default. The quick fixes at the cursor, fix-all among them, are
-- :lua vim.lsp.buf.code_action().
vim.api.nvim_create_user_command('TopicvetFixAll', function()
  local origin = { line = 0, character = 0 }
  vim.lsp.buf_request(0, 'textDocument/codeAction', {
    textDocument = vim.lsp.util.make_text_document_params(),
    range = { start = origin, ['end'] = origin },
    context = { diagnostics = {}, only = { 'source.fixAll' } },
  }, function(err, actions, ctx)
    if err or not actions or not actions[1] then return end
    local client = vim.lsp.get_client_by_id(ctx.client_id)
    vim.lsp.util.apply_workspace_edit(actions[1].edit, client.offset_encoding)
  end)
end, {})
