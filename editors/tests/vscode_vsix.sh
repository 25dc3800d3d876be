#!/usr/bin/env bash
# vsce packages the assembled extension into a .vsix that holds the
# manifest, both grammars and the language configuration.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/require.sh"
require_tool node python3
vsce=$TREMIC_SOURCE_DIR/editors/vscode/node_modules/.bin/vsce
PATH=$(dirname "$vsce"):$PATH require_tool vsce

make_work_folder
cp -r "$TREMIC_VSCODE_DIR" "$work/tremic"
cd "$work/tremic"
"$vsce" package --no-dependencies --allow-missing-repository -o "$work/tremic.vsix" </dev/null

python3 - "$work/tremic.vsix" <<'PY'
import json, sys, zipfile
names = set(zipfile.ZipFile(sys.argv[1]).namelist())
print("\n".join(sorted(names)))
wanted = ["extension/package.json", "extension/language-configuration.json",
          "extension/syntaxes/tremic.tmLanguage.json",
          "extension/syntaxes/tremic-keywords.tmLanguage.json"]
missing = [n for n in wanted if n not in names]
grammar = json.loads(zipfile.ZipFile(sys.argv[1]).read("extension/syntaxes/tremic-keywords.tmLanguage.json"))
if "PUMPSTAT" not in grammar["patterns"][0]["match"]:
    missing.append("the keyword PUMPSTAT in the keyword grammar")
if missing:
    sys.exit("missing from the .vsix: " + ", ".join(missing))
PY
