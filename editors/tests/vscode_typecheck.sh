#!/usr/bin/env bash
# A type error in the extension's TypeScript stops its compile and the .vsix
# build: a copy of the extension with each fault below fails both, and makes
# no package, while the untouched copy compiles.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/require.sh"
require_tool node npm
vsce=$TREMIC_SOURCE_DIR/editors/vscode/node_modules/.bin/vsce
tsc=$TREMIC_SOURCE_DIR/editors/vscode/node_modules/.bin/tsc
PATH=$(dirname "$vsce"):$PATH require_tool vsce tsc

make_work_folder
cp -r "$TREMIC_VSCODE_DIR" "$work/clean"
rm -rf "$work/clean/out"
(cd "$work/clean" && npm run compile </dev/null)
[ -f "$work/clean/out/extension.js" ] || { echo "FAIL: the untouched copy compiled to nothing" >&2; exit 1; }

# Each fault: a name, the line of src/extension.ts it changes (sed), and the
# text the changed line holds. The second is an error only under strict.
faults=(
  "setting read as a number|s/get<string>('server.path', '')/get<number>('server.path', 0)/|get<number>('server.path', 0)"
  "workspace folders taken as always there|s/workspaceFolders?.\[0\]?.uri/workspaceFolders[0].uri/|workspaceFolders[0].uri"
)
status=0
for fault in "${faults[@]}"; do
  IFS='|' read -r name edit changed <<<"$fault"
  copy=$work/${name// /_}
  cp -r "$TREMIC_VSCODE_DIR" "$copy"
  rm -rf "$copy/out"
  sed -i "$edit" "$copy/src/extension.ts"
  grep -qF "$changed" "$copy/src/extension.ts" || { echo "FAIL: $name: src/extension.ts has no line to change" >&2; exit 1; }
  if (cd "$copy" && npm run compile </dev/null >"$copy/compile.log" 2>&1); then
    echo "FAIL: $name: the compile succeeded" >&2; status=1
  elif ! grep -q 'error TS' "$copy/compile.log"; then
    cat "$copy/compile.log"; echo "FAIL: $name: the compile failed without a type error" >&2; status=1
  fi
  if (cd "$copy" && "$vsce" package --allow-missing-repository -o "$copy/tremic.vsix" </dev/null >"$copy/vsce.log" 2>&1); then
    echo "FAIL: $name: vsce packaged the extension" >&2; status=1
  elif [ -e "$copy/tremic.vsix" ]; then
    echo "FAIL: $name: vsce failed but left a .vsix" >&2; status=1
  elif ! grep -q 'error TS' "$copy/vsce.log"; then
    cat "$copy/vsce.log"; echo "FAIL: $name: vsce failed without a type error" >&2; status=1
  else
    echo "$name: $(grep -m1 'error TS' "$copy/vsce.log")"
  fi
done
exit $status
