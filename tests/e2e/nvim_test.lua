-- Neovim's built-in LSP client against topicvet-ls, headless, started by
-- the recipe contrib/nvim/topicvet-ls.lua: diagnostics after open and after
-- an edit, a jump to a definition, references, completion, and a rename
-- and a fix-all applied to the buffer. Run by nvim_test.sh, which loads the recipe before
-- the file; the results go to nvim_test.out.
local out = {}
local function say(line) table.insert(out, line) end
local function finish()
  vim.fn.writefile(out, 'nvim_test.out')
  vim.cmd('qa!')
end

local buf = vim.api.nvim_get_current_buf()

local function wait_for(what, test)
  if not vim.wait(10000, test, 20) then
    say('TIMEOUT ' .. what)
    finish()
  end
end

-- The recipe's FileType autocommand has started the server for the buffer.
local client_id
wait_for('the recipe to start the server', function()
  for id, _ in pairs(vim.lsp.buf_get_clients(buf)) do client_id = id end
  return client_id ~= nil
end)

local function messages()
  local got = {}
  for _, d in ipairs(vim.diagnostic.get(buf)) do
    table.insert(got, (d.lnum + 1) .. ' ' .. d.message)
  end
  table.sort(got)
  return got
end

wait_for('diagnostics after open', function() return #vim.diagnostic.get(buf) > 0 end)
for _, m in ipairs(messages()) do say('open: ' .. m) end

-- An edit: the bad link on line 4 is closed.
vim.api.nvim_buf_set_lines(buf, 3, 4, false, { 'A ~closed~Main~ link' })
wait_for('diagnostics after an edit', function()
  for _, d in ipairs(vim.diagnostic.get(buf)) do
    if d.message == 'Bad link' then return false end
  end
  return true
end)
for _, m in ipairs(messages()) do say('edited: ' .. m) end

local client = vim.lsp.get_client_by_id(client_id)
local function request(method, line, character, extra)
  local params = {
    textDocument = { uri = vim.uri_from_bufnr(buf) },
    position = { line = line, character = character },
  }
  for k, v in pairs(extra or {}) do params[k] = v end
  local result = vim.lsp.buf_request_sync(buf, method, params, 5000)
  return result and result[client_id] and result[client_id].result
end

local def = request('textDocument/definition', 2, 20)
say('definition: line ' .. (def and (def.range or def[1].range).start.line + 1 or 'none'))
local refs = request('textDocument/references', 5, 9, { context = { includeDeclaration = true } })
local lines = {}
for _, r in ipairs(refs or {}) do table.insert(lines, r.range.start.line + 1) end
table.sort(lines)
say('references: ' .. table.concat(lines, ' '))
local completion = request('textDocument/completion', 2, 16)
local labels = {}
for _, item in ipairs(completion and completion.items or {}) do
  table.insert(labels, item.label)
end
table.sort(labels)
say('completion: ' .. table.concat(labels, ', '))

local hover = request('textDocument/hover', 5, 9)
local value = hover and hover.contents and hover.contents.value or ''
say('hover: ' .. (value:match('From the start: [^\n]*') or value))
vim.lsp.codelens.refresh()
wait_for('code lenses', function() return #vim.lsp.codelens.get(buf) > 0 end)
local titles = {}
for _, lens in ipairs(vim.lsp.codelens.get(buf)) do
  table.insert(titles, (lens.range.start.line + 1) .. ' ' .. lens.command.title)
end
table.sort(titles)
say('code lenses: ' .. table.concat(titles, ', '))

-- The recipe's :TopicvetPreview, with a browser that notes the address.
vim.g.topicvet_browser = './browser'
vim.api.nvim_win_set_cursor(0, { 7, 2 })
vim.cmd('TopicvetPreview')
wait_for('the preview', function() return vim.fn.filereadable('opened') == 1 end)
local opened = vim.fn.readfile('opened')[1] or ''
say('preview: ' .. (opened:match('^http://127%.0%.0%.1:%d+/(.*)$') or opened))

local edit = request('textDocument/rename', 5, 9, { newName = 'Contents' })
vim.lsp.util.apply_workspace_edit(edit, client.offset_encoding)
for _, line in ipairs(vim.api.nvim_buf_get_lines(buf, 0, -1, false)) do
  say('renamed: ' .. line)
end

-- Fix-all, as the client applies it: a TAB and a misspelt .END mended.
vim.api.nvim_buf_set_lines(buf, 1, 2, false, { 'Te\txt.' })
vim.api.nvim_buf_set_lines(buf, 4, 5, false, { '.end' })
wait_for('diagnostics of the faults', function()
  for _, d in ipairs(vim.diagnostic.get(buf)) do
    if d.message:match('Tabs') then return true end
  end
  return false
end)
local actions = vim.lsp.buf_request_sync(buf, 'textDocument/codeAction', {
  textDocument = { uri = vim.uri_from_bufnr(buf) },
  range = { start = { line = 0, character = 0 }, ['end'] = { line = 0, character = 0 } },
  context = { diagnostics = {}, only = { 'source.fixAll' } },
}, 5000)
local fix_all = actions and actions[client_id] and actions[client_id].result or {}
say('fix-all actions: ' .. #fix_all)
-- The recipe's command makes it.
vim.cmd('TopicvetFixAll')
wait_for('the fixes', function()
  return not vim.api.nvim_buf_get_lines(buf, 1, 2, false)[1]:find('\t')
end)
for _, line in ipairs(vim.api.nvim_buf_get_lines(buf, 0, 5, false)) do
  say('fixed: ' .. line)
end

-- A second help source under the same folder joins the same server, whose
-- workspace symbols then hold both files' entries.
vim.cmd('edit other.hlp')
local other = vim.api.nvim_get_current_buf()
wait_for('the second file to attach', function()
  return next(vim.lsp.buf_get_clients(other)) ~= nil
end)
local ids = {}
for id, _ in pairs(vim.lsp.buf_get_clients(other)) do table.insert(ids, id) end
say('second file: ' .. #ids .. ' client, the first one: ' ..
    tostring(ids[1] == client_id))
local symbols = vim.lsp.buf_request_sync(other, 'workspace/symbol',
                                         { query = '' }, 5000)
local names = {}
for _, s in ipairs(symbols and symbols[client_id] and symbols[client_id].result or {}) do
  table.insert(names, s.name)
end
table.sort(names)
say('workspace symbols: ' .. table.concat(names, ', '))
finish()
