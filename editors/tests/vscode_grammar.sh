#!/usr/bin/env bash
# The VS Code grammar, with the keyword grammar made from KALDO.OVL, gives
# the scopes annotated in the fixture.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/require.sh"
require_tool node
tool=$TREMIC_SOURCE_DIR/editors/vscode/node_modules/.bin/vscode-tmgrammar-test
PATH=$(dirname "$tool"):$PATH require_tool vscode-tmgrammar-test

# package.json in the copy names both grammars.
cd "$TREMIC_VSCODE_DIR"
"$tool" "$here/grammar/*.test.TME"
