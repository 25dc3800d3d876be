#!/usr/bin/env bash
# vsce packages the assembled extension into a .vsix: it compiles the
# TypeScript first, and the package holds the manifest with the compiled
# client as its main, both grammars, the language configuration and the
# language client with what it needs from node_modules, but neither the
# TypeScript sources nor the development tools.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/require.sh"
require_tool node npm python3
vsce=$TREMIC_SOURCE_DIR/editors/vscode/node_modules/.bin/vsce
PATH=$(dirname "$vsce"):$PATH require_tool vsce

make_work_folder
cp -r "$TREMIC_VSCODE_DIR" "$work/tremic"
cd "$work/tremic"
# What an earlier `--target vsix` compiled must not stand in for the compile.
rm -rf out
"$vsce" package --allow-missing-repository -o "$work/tremic.vsix" </dev/null

python3 - "$work/tremic.vsix" <<'PY'
import json, sys, zipfile
vsix = zipfile.ZipFile(sys.argv[1])
names = set(vsix.namelist())
print("\n".join(sorted(names)))
wanted = ["extension/package.json", "extension/language-configuration.json",
          "extension/syntaxes/tremic.tmLanguage.json",
          "extension/syntaxes/tremic-keywords.tmLanguage.json",
          "extension/out/extension.js", "extension/out/serverPath.js",
          "extension/node_modules/vscode-languageclient/package.json",
          "extension/node_modules/vscode-languageclient/node.js",
          "extension/node_modules/vscode-languageclient/lib/node/main.js",
          "extension/node_modules/vscode-languageserver-protocol/package.json",
          "extension/node_modules/vscode-jsonrpc/package.json"]
faults = ["missing " + n for n in wanted if n not in names]
grammar = json.loads(vsix.read("extension/syntaxes/tremic-keywords.tmLanguage.json"))
if "PUMPSTAT" not in grammar["patterns"][0]["match"]:
    faults.append("the keyword PUMPSTAT is not in the keyword grammar")
manifest = json.loads(vsix.read("extension/package.json"))
if manifest.get("main") != "./out/extension.js":
    faults.append("main is %r" % manifest.get("main"))
if ("extension/out/extension.js" in names and
        "require(\"vscode-languageclient/node\")" not in vsix.read("extension/out/extension.js").decode()):
    faults.append("out/extension.js does not load the language client")
# Sources, build settings and development tools stay out.
unwanted = [n for n in names
            if n.startswith("extension/src/") or n == "extension/tsconfig.json"
            or n.startswith("extension/tests/") or n == "extension/package-lock.json"
            or (n.endswith(".ts") and not n.startswith("extension/node_modules/"))]
for tool in manifest["devDependencies"]:
    unwanted += [n for n in names if n.startswith("extension/node_modules/%s/" % tool)]
faults += ["holds " + n for n in sorted(unwanted)]
if faults:
    sys.exit("the .vsix is wrong:\n  " + "\n  ".join(faults))
PY
echo ok
