// The compiled extension loaded by plain node with a stub `vscode` and a stub
// `vscode-languageclient/node`: which program its client starts, what it
// tells when there is none, restarts on a change of tremic.server.path.
// Then the server it finds on PATH spoken to through vscode-jsonrpc, the
// library the real client frames its messages with.
// node vscode_client_test.js EXTENSION_DIR WORK_DIR TREMIC_BIN_DIR
'use strict';
const assert = require('assert');
const childProcess = require('child_process');
const Module = require('module');
const path = require('path');

const [extDir, work, binDir] = process.argv.slice(2);

// The stubs record what the extension does with them.
const state = { settings: {}, folders: undefined, errors: [], listeners: [], clients: [], failStart: false };
const vscodeStub = {
  workspace: {
    getConfiguration: (section) => ({
      get: (key, fallback) => state.settings[`${section}.${key}`] ?? fallback,
    }),
    get workspaceFolders() {
      return state.folders?.map((folder) => ({ uri: { fsPath: folder } }));
    },
    onDidChangeConfiguration: (listener) => {
      state.listeners.push(listener);
      return { dispose: () => {} };
    },
  },
  window: {
    showErrorMessage: (message) => {
      state.errors.push(message);
      return Promise.resolve(undefined);
    },
  },
};
class LanguageClient {
  constructor(id, name, serverOptions, clientOptions) {
    Object.assign(this, { id, name, serverOptions, clientOptions, started: false, stopped: false });
    state.clients.push(this);
  }
  start() {
    if (state.failStart) return Promise.reject(new Error('spawn failed'));
    this.started = true;
    return Promise.resolve();
  }
  stop() {
    this.stopped = true;
    return Promise.resolve();
  }
}
const stubs = {
  vscode: vscodeStub,
  'vscode-languageclient/node': { LanguageClient, TransportKind: { stdio: 0, ipc: 1, pipe: 2, socket: 3 } },
};
const resolve = Module._resolveFilename;
Module._resolveFilename = function (request, ...rest) {
  return request in stubs ? `stub:${request}` : resolve.call(this, request, ...rest);
};
for (const [name, exports] of Object.entries(stubs)) {
  require.cache[`stub:${name}`] = { id: name, filename: name, loaded: true, exports };
}

// A fresh copy of the extension and empty records for every case.
function loadExtension(settingValue, pathVariable, folders) {
  for (const file of Object.keys(require.cache)) {
    if (file.startsWith(path.join(extDir, 'out'))) delete require.cache[file];
  }
  Object.assign(state, { settings: { 'tremic.server.path': settingValue }, folders, errors: [],
                         listeners: [], clients: [], failStart: false });
  process.env.PATH = pathVariable;
  return require(path.join(extDir, 'out', 'extension.js'));
}

const w = (...parts) => path.join(work, ...parts);
const selector = [{ scheme: 'file', language: 'tremic' }];

function assertStarted(client, command) {
  assert.strictEqual(client.id, 'tremic');
  assert.strictEqual(client.name, 'TREMIC language server');
  assert.deepStrictEqual(client.serverOptions, { command, transport: 0 });
  assert.deepStrictEqual(client.clientOptions.documentSelector, selector);
  assert.ok(client.started, 'the client was not started');
}

// The program started: the setting, else tremic-lsp on PATH.
const found = [
  ['empty setting: the first tremic-lsp on PATH', '', [w('nobin'), w('bin'), w('other')].join(':'), w('bin', 'tremic-lsp')],
  ['a tremic-lsp on PATH that is not executable is passed by', '', [w('noexec'), w('bin')].join(':'), w('bin', 'tremic-lsp')],
  ['a folder named tremic-lsp on PATH is passed by', '', [w('dirbin'), w('bin')].join(':'), w('bin', 'tremic-lsp')],
  ['an absolute setting is started as it is', w('other', 'my-lsp'), w('bin'), w('other', 'my-lsp')],
  ['blanks around the setting do not count', `  ${w('other', 'my-lsp')} `, w('bin'), w('other', 'my-lsp')],
  ['a bare name in the setting is looked up on PATH', 'my-lsp', [w('bin'), w('other')].join(':'), w('other', 'my-lsp')],
  ['a relative setting is read from the workspace folder', 'other/my-lsp', w('bin'), w('other', 'my-lsp')],
  ['~/ in the setting is the home folder', '~/lsp/tremic-lsp', w('bin'), w('home', 'lsp', 'tremic-lsp')],
];

// No program: one error message, no client.
const onPathMissing = 'TREMIC: the language server could not be started: tremic-lsp on PATH was not found. ' +
  'The setting tremic.server.path names the program when it is elsewhere.';
const settingMissing = (file) => `TREMIC: the language server could not be started: ${file} ` +
  '(the setting tremic.server.path) is not an executable program. ' +
  'The setting names the server program; empty, tremic-lsp is looked up on PATH.';
const missing = [
  ['empty setting, no tremic-lsp on PATH', '', [w('nobin'), w('noexec')].join(':'), onPathMissing],
  ['empty PATH', '', '', onPathMissing],
  ['the current folder is not searched for an empty PATH entry', '', `:${w('nobin')}`, onPathMissing],
  ['a setting naming no file', w('nobin', 'tremic-lsp'), w('bin'), settingMissing(w('nobin', 'tremic-lsp'))],
  ['a setting naming a file that is not executable', w('noexec', 'tremic-lsp'), w('bin'),
   settingMissing(w('noexec', 'tremic-lsp'))],
  ['a bare name in the setting that is not on PATH', 'my-lsp', w('bin'),
   'TREMIC: the language server could not be started: my-lsp on PATH (the setting tremic.server.path) ' +
   'is not an executable program. The setting names the server program; empty, tremic-lsp is looked up on PATH.'],
];

function configurationChange(...sections) {
  return { affectsConfiguration: (section) => sections.includes(section) };
}

async function unitCases() {
  process.env.HOME = w('home');
  process.chdir(w('bin'));
  for (const [name, setting, pathVariable, command] of found) {
    const extension = loadExtension(setting, pathVariable, [work]);
    const context = { subscriptions: [] };
    await extension.activate(context);
    assert.deepStrictEqual(state.errors, [], name);
    assert.strictEqual(state.clients.length, 1, name);
    assertStarted(state.clients[0], command);
    await extension.deactivate();
    assert.ok(state.clients[0].stopped, `${name}: deactivate did not stop the client`);
    console.log(`ok: ${name}`);
  }
  for (const [name, setting, pathVariable, message] of missing) {
    const extension = loadExtension(setting, pathVariable, [work]);
    await extension.activate({ subscriptions: [] });
    assert.deepStrictEqual(state.errors, [message], name);
    assert.strictEqual(state.clients.length, 0, name);
    await extension.deactivate();
    console.log(`ok: ${name}`);
  }

  // A new tremic.server.path stops the running client and starts the new
  // program; other settings leave it running; a path to nothing says so.
  const extension = loadExtension('', w('bin'), [work]);
  const context = { subscriptions: [] };
  await extension.activate(context);
  assert.strictEqual(state.listeners.length, 1);
  assert.strictEqual(context.subscriptions.length, 1, 'the listener is not disposed with the extension');
  const [listener] = state.listeners;
  await listener(configurationChange('editor', 'editor.tabSize'));
  assert.strictEqual(state.clients.length, 1, 'another setting restarted the client');
  state.settings['tremic.server.path'] = w('other', 'my-lsp');
  await listener(configurationChange('tremic', 'tremic.server.path'));
  assert.strictEqual(state.clients.length, 2);
  assert.ok(state.clients[0].stopped, 'the first client runs on');
  assertStarted(state.clients[1], w('other', 'my-lsp'));
  state.settings['tremic.server.path'] = w('nobin', 'tremic-lsp');
  await listener(configurationChange('tremic', 'tremic.server.path'));
  assert.ok(state.clients[1].stopped, 'the second client runs on');
  assert.strictEqual(state.clients.length, 2);
  assert.deepStrictEqual(state.errors, [settingMissing(w('nobin', 'tremic-lsp'))]);
  await extension.deactivate();
  console.log('ok: a change of tremic.server.path restarts the client');

  // A program that is there but does not start: a message, and activate
  // ends normally.
  const failing = loadExtension('', w('bin'), [work]);
  state.failStart = true;
  await failing.activate({ subscriptions: [] });
  assert.deepStrictEqual(state.errors, [`TREMIC: ${w('bin', 'tremic-lsp')} did not start: Error: spawn failed`]);
  await failing.deactivate();
  console.log('ok: a server that fails to start is named in one message');
}

// The server the extension finds on PATH answers the client's first and
// last requests through vscode-jsonrpc.
async function realServer() {
  const { findServer } = require(path.join(extDir, 'out', 'serverPath.js'));
  const server = findServer('', `${w('nobin')}:${binDir}`);
  assert.strictEqual(server.command, path.join(binDir, 'tremic-lsp'));
  const rpc = require(path.join(extDir, 'node_modules', 'vscode-jsonrpc', 'node'));
  const child = childProcess.spawn(server.command, [], { stdio: ['pipe', 'pipe', 'inherit'] });
  const exited = new Promise((done) => child.on('exit', (code, signal) => done({ code, signal })));
  const connection = rpc.createMessageConnection(new rpc.StreamMessageReader(child.stdout),
                                                 new rpc.StreamMessageWriter(child.stdin));
  connection.listen();
  const result = await connection.sendRequest('initialize', { processId: process.pid, rootUri: null, capabilities: {} });
  assert.ok(result.capabilities.textDocumentSync, 'no textDocumentSync');
  assert.strictEqual(result.capabilities.hoverProvider, true);
  assert.strictEqual(result.capabilities.definitionProvider, true);
  await connection.sendNotification('initialized', {});
  assert.strictEqual(await connection.sendRequest('shutdown'), null);
  await connection.sendNotification('exit');
  assert.deepStrictEqual(await exited, { code: 0, signal: null });
  connection.dispose();
  console.log('ok: tremic-lsp found on PATH answers initialize and shutdown through vscode-jsonrpc');
}

const deadline = setTimeout(() => {
  console.error('FAIL: no end within 30 s');
  process.exit(1);
}, 30000);
unitCases().then(realServer).then(() => clearTimeout(deadline), (error) => {
  console.error(`FAIL: ${error.stack}`);
  process.exit(1);
});
