#!/usr/bin/env bash
# The problem matcher of package.json, applied as VS Code applies it (one
# regexp per line), reads kaldo's --diagnostics=gnu lines for the faulty
# source into the expected file, line, column, severity and message.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/require.sh"
require_tool node

enter_faulty_sources
"$TREMIC_BIN_DIR/kaldo" --diagnostics=gnu src/PUMPERR </dev/null >screen.txt 2>lines.txt || true

node - "$TREMIC_SOURCE_DIR/editors/vscode/package.json" lines.txt >problems.txt <<'JS'
const fs = require("fs");
const [manifest, linesFile] = process.argv.slice(2);
const matcher = JSON.parse(fs.readFileSync(manifest, "utf8")).contributes.problemMatchers
  .find((m) => m.name === "kaldo");
const p = matcher.pattern;
const re = new RegExp(p.regexp);
for (const line of fs.readFileSync(linesFile, "utf8").split("\n")) {
  const m = re.exec(line);
  if (m) console.log(`${m[p.file]} ${m[p.line]}:${m[p.column]} ${m[p.severity]} ${m[p.message]}`);
}
JS
echo "problems:"
cat problems.txt
cat >expected.txt <<'END'
src/PUMPERR.TME 7:7 error identificatore non dichiarato [11]
src/ERRDEFS.TMC 3:1 error identificatore non dichiarato [11]
src/PUMPERR.TME 10:3 error identificatore non dichiarato [11]
src/PUMPERR.TME 11:1 error bug interno [12]
END
diff -u expected.txt problems.txt
