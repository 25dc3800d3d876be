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
