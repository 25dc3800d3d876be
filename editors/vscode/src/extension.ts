// Starts tremic-lsp for TREMIC sources. Highlighting and the problem matcher
// are declared in package.json and work without it.
import * as vscode from 'vscode';
import { LanguageClient, LanguageClientOptions, ServerOptions, TransportKind } from 'vscode-languageclient/node';
import { findServer, missingServerMessage } from './serverPath';

let client: LanguageClient | undefined;

export async function activate(context: vscode.ExtensionContext): Promise<void> {
  context.subscriptions.push(
    vscode.workspace.onDidChangeConfiguration(async (event) => {
      if (event.affectsConfiguration('tremic.server.path')) {
        await stopClient();
        await startClient();
      }
    }),
  );
  await startClient();
}

export async function deactivate(): Promise<void> {
  await stopClient();
}

async function startClient(): Promise<void> {
  const setting = vscode.workspace.getConfiguration('tremic').get<string>('server.path', '');
  const folder = vscode.workspace.workspaceFolders?.[0]?.uri.fsPath;
  const server = findServer(setting, process.env.PATH ?? '', folder);
  if (server.command === undefined) {
    void vscode.window.showErrorMessage(missingServerMessage(server));
    return;
  }
  const serverOptions: ServerOptions = { command: server.command, transport: TransportKind.stdio };
  const clientOptions: LanguageClientOptions = {
    documentSelector: [{ scheme: 'file', language: 'tremic' }],
  };
  const started = new LanguageClient('tremic', 'TREMIC language server', serverOptions, clientOptions);
  client = started;
  try {
    await started.start();
  } catch (error) {
    void vscode.window.showErrorMessage(`TREMIC: ${server.command} did not start: ${String(error)}`);
  }
}

async function stopClient(): Promise<void> {
  const running = client;
  client = undefined;
  if (running === undefined) return;
  try {
    await running.stop();
  } catch {
    // A server that never started has nothing to stop.
  }
}
