// Where the language server program is: the setting tremic.server.path, or
// tremic-lsp on PATH when the setting is empty. No vscode import, so that
// node can test it on its own.
import * as fs from 'fs';
import * as os from 'os';
import * as path from 'path';

export const defaultServer = 'tremic-lsp';

export interface ServerLookup {
  /** The program to start, absolute; undefined when none was found. */
  command?: string;
  /** The setting as given, empty when the default was looked up. */
  setting: string;
  /** What was tried, for the message when nothing was found. */
  tried: string;
}

function isExecutableFile(file: string): boolean {
  try {
    fs.accessSync(file, fs.constants.X_OK);
    return fs.statSync(file).isFile();
  } catch {
    return false;
  }
}

function searchPath(name: string, pathVariable: string): string | undefined {
  for (const dir of pathVariable.split(path.delimiter)) {
    if (dir === '') continue;
    const file = path.resolve(dir, name);
    if (isExecutableFile(file)) return file;
  }
  return undefined;
}

/**
 * A setting with a slash is a file (~/ is the home folder, a relative one is
 * read from baseDir); a bare name is looked up on PATH, like a shell does.
 */
export function findServer(setting: string, pathVariable: string, baseDir: string = process.cwd()): ServerLookup {
  const given = setting.trim();
  const name = given === '' ? defaultServer : given;
  if (!name.includes('/')) {
    return { command: searchPath(name, pathVariable), setting: given, tried: `${name} on PATH` };
  }
  const file = name.startsWith('~/') ? path.join(os.homedir(), name.slice(2)) : path.resolve(baseDir, name);
  return { command: isExecutableFile(file) ? file : undefined, setting: given, tried: file };
}

export function missingServerMessage(lookup: ServerLookup): string {
  const start = `TREMIC: the language server could not be started: ${lookup.tried}`;
  if (lookup.setting === '') {
    return `${start} was not found. The setting tremic.server.path names the program when it is elsewhere.`;
  }
  return `${start} (the setting tremic.server.path) is not an executable program. ` +
    `The setting names the server program; empty, tremic-lsp is looked up on PATH.`;
}
