#!/usr/bin/env python3
"""Opens SOURCE in the language server SERVER (started in SOURCE's folder),
waits for its diagnostics, then ends the session with shutdown and exit.
Prints the diagnostics' codes and the server's exit code, one line each:
  diagnostics: [7]
  exit: 0
"""
import json
import os
import pathlib
import subprocess
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "testing"))
from lsp_pipe import Reader, framed  # noqa: E402


def send(proc, message):
    proc.stdin.write(framed(message))
    proc.stdin.flush()


def main():
    server, source = os.path.abspath(sys.argv[1]), pathlib.Path(sys.argv[2]).resolve()
    proc = subprocess.Popen([server], stdin=subprocess.PIPE, stdout=subprocess.PIPE, cwd=source.parent)
    uri = source.as_uri()
    send(proc, {"jsonrpc": "2.0", "id": 1, "method": "initialize",
                "params": {"processId": os.getpid(), "rootUri": None, "capabilities": {}}})
    send(proc, {"jsonrpc": "2.0", "method": "initialized", "params": {}})
    text = source.read_bytes().decode("latin-1")
    send(proc, {"jsonrpc": "2.0", "method": "textDocument/didOpen",
                "params": {"textDocument": {"uri": uri, "languageId": "tremic", "version": 1, "text": text}}})
    codes = None
    reader = Reader(proc.stdout.fileno())
    while codes is None:
        m = reader.next()
        if m is None:
            break
        if m.get("method") == "textDocument/publishDiagnostics" and m["params"]["uri"] == uri:
            codes = [d.get("code") for d in m["params"]["diagnostics"]]
    print("diagnostics:", json.dumps(codes))
    send(proc, {"jsonrpc": "2.0", "id": 2, "method": "shutdown"})
    send(proc, {"jsonrpc": "2.0", "method": "exit"})
    try:
        print("exit:", proc.wait(10))
    except subprocess.TimeoutExpired:
        proc.kill()
        print("exit: none within 10 s")


if __name__ == "__main__":
    main()
