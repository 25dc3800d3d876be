-- Run by nvim_lsp.sh in the folder holding PUMP.TME (with a mistake) and
-- its included files: neovim's own client starts $TREMIC_LSP on the buffer,
-- and what the server answers is written to nvim_lsp.txt, one fact a line,
-- for the script to compare. Positions are 0-based as the protocol has them.
local out = {}
local function say(line) table.insert(out, line) end

local function place(p) return p.line .. ':' .. p.character end
local function range(r) return place(r.start) .. '-' .. place(r['end']) end
local function first_line(text) return (text:gsub('\n.*', '')) end

local function diagnostics(buf)
  local list = vim.diagnostic.get(buf)
  table.sort(list, function(a, b) return a.lnum < b.lnum or (a.lnum == b.lnum and a.col < b.col) end)
  say('diagnostics: ' .. #list)
  for _, d in ipairs(list) do
    say(string.format('  %d:%d-%d:%d [%s] %s: %s', d.lnum, d.col, d.end_lnum, d.end_col, tostring(d.code),
                      tostring(d.source), first_line(d.message)))
  end
end

-- The one client's answer to method at line:character of buf.
local function ask(buf, method, line, character)
  local params = { textDocument = { uri = vim.uri_from_bufnr(buf) }, position = { line = line, character = character } }
  local answers, err = vim.lsp.buf_request_sync(buf, method, params, 10000)
  if not answers then error(method .. ': ' .. tostring(err)) end
  for _, a in pairs(answers) do
    if a.err then error(method .. ': ' .. vim.inspect(a.err)) end
    return a.result
  end
end

local function file_of(uri) return vim.fn.fnamemodify(vim.uri_to_fname(uri), ':t') end

local function locations(result)
  if result == nil or result == vim.NIL then return 'none' end
  if result.uri then result = { result } end
  local text = {}
  for _, l in ipairs(result) do
    table.insert(text, file_of(l.uri or l.targetUri) .. ' ' .. range(l.range or l.targetSelectionRange))
  end
  return table.concat(text, ', ')
end

-- The answer to a request with params of our own; err is given back.
local function ask_with(buf, method, params)
  local answers, err = vim.lsp.buf_request_sync(buf, method, params, 10000)
  if not answers then error(method .. ': ' .. tostring(err)) end
  for _, a in pairs(answers) do return a.result, a.err or a.error end
end

local function at(buf, line, character, more)
  local p = { textDocument = { uri = vim.uri_from_bufnr(buf) }, position = { line = line, character = character } }
  for k, v in pairs(more or {}) do p[k] = v end
  return p
end

local function sorted(list)
  table.sort(list)
  return table.concat(list, ', ')
end

local function wait_for(condition, what)
  if not vim.wait(10000, condition, 20) then error('no ' .. what .. ' within 10 s') end
end

local function run()
  vim.cmd('edit PUMP.TME')
  local buf = vim.api.nvim_get_current_buf()
  local id = vim.lsp.start_client({ name = 'tremic-lsp', cmd = { os.getenv('TREMIC_LSP') }, root_dir = vim.fn.getcwd() })
  if not id then error('the client did not start') end
  if not vim.lsp.buf_attach_client(buf, id) then error('the client did not attach') end

  wait_for(function() return #vim.diagnostic.get(buf) > 0 end, 'diagnostics')
  say('after opening')
  diagnostics(buf)

  local hover = ask(buf, 'textDocument/hover', 49, 2)  -- Amount, in #DECLVAR
  local contents = hover and hover.contents
  say('hover Amount: ' .. (contents and (contents.value or contents) or 'none'):gsub('\n', '|'))
  say('definition Fault: ' .. locations(ask(buf, 'textDocument/definition', 64, 33)))
  say('definition LinkOk: ' .. locations(ask(buf, 'textDocument/definition', 64, 15)))

  say('declaration Fault: ' .. locations(ask(buf, 'textDocument/declaration', 64, 33)))

  local links = {}
  for _, l in ipairs(ask_with(buf, 'textDocument/documentLink', { textDocument = { uri = vim.uri_from_bufnr(buf) } })) do
    table.insert(links, file_of(l.target) .. ' ' .. range(l.range))
  end
  say('links: ' .. sorted(links))

  local refs = {}
  for _, l in ipairs(ask_with(buf, 'textDocument/references', at(buf, 72, 0, { context = { includeDeclaration = true } }))) do
    table.insert(refs, file_of(l.uri) .. ' ' .. range(l.range))
  end
  say('references Tries: ' .. sorted(refs))
  local without = ask_with(buf, 'textDocument/references', at(buf, 72, 0, { context = { includeDeclaration = false } }))
  say('references Tries without its declaration: ' .. #without)

  local marks = {}
  for _, h in ipairs(ask_with(buf, 'textDocument/documentHighlight', at(buf, 83, 4))) do
    table.insert(marks, range(h.range) .. '/' .. h.kind)
  end
  say('highlights Tries: ' .. sorted(marks))

  local prepared = ask_with(buf, 'textDocument/prepareRename', at(buf, 72, 0))
  say('prepareRename Tries: ' .. range(prepared.range) .. ' ' .. prepared.placeholder)
  local renamed = ask_with(buf, 'textDocument/rename', at(buf, 72, 0, { newName = 'Attempts' }))
  local edits = {}
  for uri, list in pairs(renamed.changes) do
    for _, e in ipairs(list) do table.insert(edits, file_of(uri) .. ' ' .. range(e.range) .. ' ' .. e.newText) end
  end
  say('rename Tries: ' .. sorted(edits))
  local _, clash = ask_with(buf, 'textDocument/rename', at(buf, 72, 0, { newName = 'Amount' }))
  say('rename Tries to Amount: ' .. (clash and clash.message or 'not refused'))
  local _, keyword = ask_with(buf, 'textDocument/prepareRename', at(buf, 62, 1))
  say('rename CLEAR: ' .. (keyword and keyword.message or 'not refused'))

  local symbols = ask_with(buf, 'textDocument/documentSymbol', { textDocument = { uri = vim.uri_from_bufnr(buf) } })
  for _, sym in ipairs(symbols) do
    if sym.name == 'ReadCard' then
      local children = {}
      for _, c in ipairs(sym.children or {}) do table.insert(children, c.name) end
      say('symbol ReadCard: kind ' .. sym.kind .. ', inside: ' .. sorted(children))
    end
    if sym.name == 'Amount' then say('symbol Amount: kind ' .. sym.kind .. ', ' .. tostring(sym.detail)) end
  end

  local completion = ask_with(buf, 'textDocument/completion', at(buf, 88, 5))
  local offered = {}
  for _, item in ipairs(completion.items or completion) do offered[item.label] = true end
  local wanted = {}
  for _, name in ipairs({ 'MainLoop', 'WaitCard', 'CardAccepted', 'GiveCardBack', 'Fault', 'Amount', 'LinkOk' }) do
    table.insert(wanted, name .. (offered[name] and '+' or '-'))
  end
  say('completion after GOTO: ' .. table.concat(wanted, ' '))

  -- Semantic tokens, decoded with the legend the server gave.
  local client = vim.lsp.get_client_by_id(id)
  local legend = client.server_capabilities.semanticTokensProvider.legend
  local data = ask_with(buf, 'textDocument/semanticTokens/full', { textDocument = { uri = vim.uri_from_bufnr(buf) } }).data
  local line, character, seen = 0, 0, {}
  for i = 1, #data, 5 do
    line = line + data[i]
    character = (data[i] == 0) and character + data[i + 1] or data[i + 1]
    local modifiers = {}
    for bit, name in ipairs(legend.tokenModifiers) do
      if math.floor(data[i + 4] / 2 ^ (bit - 1)) % 2 == 1 then table.insert(modifiers, name) end
    end
    seen[line .. ':' .. character] = legend.tokenTypes[data[i + 3] + 1] .. (#modifiers > 0 and '+' .. table.concat(modifiers, '+') or '')
  end
  for _, p in ipairs({ '64:0', '64:3', '64:13', '64:30', '69:3', '104:0' }) do say('token ' .. p .. ': ' .. tostring(seen[p])) end

  local folds = {}
  for _, f in ipairs(ask_with(buf, 'textDocument/foldingRange', { textDocument = { uri = vim.uri_from_bufnr(buf) } })) do
    folds[f.startLine .. '-' .. f.endLine] = true
  end
  for _, f in ipairs({ '12-39', '43-45', '100-101', '103-104' }) do say('fold ' .. f .. ': ' .. tostring(folds[f] or false)) end

  -- The diagnostic as the server sent it, for the code actions that mend it.
  local problem = vim.diagnostic.get(buf)[1]
  local where = { start = { line = problem.lnum, character = problem.col },
                  ['end'] = { line = problem.end_lnum, character = problem.end_col } }
  local sent = { range = where, severity = 1, code = problem.code, source = problem.source, message = problem.message }
  local actions, refused = ask_with(buf, 'textDocument/codeAction', {
    textDocument = { uri = vim.uri_from_bufnr(buf) }, range = where, context = { diagnostics = { sent } } })
  if refused then error('codeAction: ' .. vim.inspect(refused)) end
  for _, a in ipairs(actions or {}) do say('action: ' .. a.title) end

  -- The mistake mended in the buffer, unsaved: an incremental change.
  local line = vim.api.nvim_buf_get_lines(buf, 82, 83, true)[1]
  local at = line:find('Trise', 1, true)
  if not at then error('line 83 holds no Trise: ' .. line) end
  vim.api.nvim_buf_set_text(buf, 82, at - 1, 82, at + 4, { 'Tries' })
  wait_for(function() return #vim.diagnostic.get(buf) == 0 end, 'empty diagnostics after the change')
  say('after mending line 83 in the buffer')
  diagnostics(buf)

  vim.lsp.stop_client(id)
  wait_for(function() return vim.lsp.get_client_by_id(id) == nil end, 'end of the server')
  say('server stopped')
end

local ok, err = pcall(run)
if not ok then say('script error: ' .. tostring(err)) end
vim.fn.writefile(out, 'nvim_lsp.txt')
vim.cmd('qall!')
