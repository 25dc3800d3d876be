#!/usr/bin/env bash
# The compiled extension under plain node (no VS Code): the program its
# language client starts, from tremic.server.path or PATH, the message when
# there is none, the restart on a new setting; then the tremic-lsp it finds
# through the JSON-RPC library of the client (vscode_client_test.js).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/require.sh"
require_tool node npm
tsc=$TREMIC_SOURCE_DIR/editors/vscode/node_modules/.bin/tsc
PATH=$(dirname "$tsc"):$PATH require_tool tsc
[ -x "$TREMIC_BIN_DIR/tremic-lsp" ] || { echo "FAIL: no $TREMIC_BIN_DIR/tremic-lsp" >&2; exit 1; }

make_work_folder
cp -r "$TREMIC_VSCODE_DIR" "$work/ext"
rm -rf "$work/ext/out"
(cd "$work/ext" && npm run compile </dev/null)

# Programs the extension may find: executable, not executable, a folder.
mkdir -p "$work/bin" "$work/other" "$work/noexec" "$work/dirbin/tremic-lsp" "$work/nobin" "$work/home/lsp"
for program in bin/tremic-lsp other/my-lsp home/lsp/tremic-lsp noexec/tremic-lsp; do
  printf '#!/bin/sh\nexit 0\n' >"$work/$program"
done
chmod +x "$work/bin/tremic-lsp" "$work/other/my-lsp" "$work/home/lsp/tremic-lsp"

node "$here/vscode_client_test.js" "$work/ext" "$work" "$TREMIC_BIN_DIR" </dev/null
