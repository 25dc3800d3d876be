#!/usr/bin/env bash
# neovim's own LSP client (nvim --headless, vim.lsp.start_client) on the
# bundled example with an undeclared name: the server's diagnostic, a hover,
# definitions in the same and in the included file, every other request the
# server answers, and the diagnostic gone once the buffer is mended by an
# incremental change.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/require.sh"
require_tool nvim
[ -x "$TREMIC_BIN_DIR/tremic-lsp" ] || { echo "FAIL: no $TREMIC_BIN_DIR/tremic-lsp" >&2; exit 1; }

make_work_folder
mkdir "$work/src"
cp "$TREMIC_SOURCE_DIR"/translator/examples/* "$work/src"/
sed -i '83s/^Tries = Tries + 1$/Tries = Trise + 1/' "$work/src/PUMP.TME"
grep -qx 'Tries = Trise + 1' "$work/src/PUMP.TME" || { echo "FAIL: the example's line 83 moved" >&2; exit 1; }
cd "$work/src"

# neovim's log, state and cache stay in the work folder.
status=0
XDG_CONFIG_HOME=$work/xdg XDG_DATA_HOME=$work/xdg XDG_STATE_HOME=$work/xdg XDG_CACHE_HOME=$work/xdg \
  TREMIC_LSP=$TREMIC_BIN_DIR/tremic-lsp \
  timeout 50 nvim --headless -u NONE -i NONE -n -c "luafile $here/nvim_lsp_test.lua" </dev/null >"$work/nvim.log" 2>&1 ||
  status=$?
cat "$work/nvim.log"
echo "what neovim got:"
cat nvim_lsp.txt || true
[ $status -eq 0 ] || { echo "FAIL: nvim exited with $status" >&2; exit 1; }

# Amount is the first #DECLVAR name (A0, line 50); Fault's #-> is line 116,
# LinkOk's entry line 5 of PUMPDEFS.TMC; Trise stands at 83:9. Tries is
# declared at 51:9 and used at 73:1, 83:1 and 84:4; the #INCLUDE names stand
# at 57:11 and 125:11; line 105 lies in the false #IF WithDebug.
cat >"$work/expected.txt" <<'END'
after opening
diagnostics: 1
  82:8-82:13 [11] kaldo: identificatore non dichiarato
hover Amount: Amount: variable in Main → A0||declared at PUMP.TME:50
definition Fault: PUMP.TME 115:3-115:8
definition LinkOk: PUMPDEFS.TMC 4:0-4:6
declaration Fault: PUMP.TME 115:3-115:8
links: DISPLAY.TMC 124:10-124:21, PUMPDEFS.TMC 56:10-56:22
references Tries: PUMP.TME 50:8-50:13, PUMP.TME 72:0-72:5, PUMP.TME 82:0-82:5, PUMP.TME 83:3-83:8
references Tries without its declaration: 3
highlights Tries: 50:8-50:13/3, 72:0-72:5/1, 82:0-82:5/1, 83:3-83:8/1
prepareRename Tries: 72:0-72:5 Tries
rename Tries: PUMP.TME 50:8-50:13 Attempts, PUMP.TME 72:0-72:5 Attempts, PUMP.TME 82:0-82:5 Attempts, PUMP.TME 83:3-83:8 Attempts
rename Tries to Amount: 'Amount' is already declared in Main
rename CLEAR: 'CLEAR' is a keyword, not a name of the program
symbol Amount: kind 13, A0
symbol ReadCard: kind 12, inside: BadTrack, Digits, Sep
completion after GOTO: MainLoop+ WaitCard+ CardAccepted+ GiveCardBack+ Fault+ Amount- LinkOk-
token 64:0: keyword
token 64:3: variable
token 64:13: constant+readonly
token 64:30: label
token 69:3: label+declaration
token 104:0: comment+inactive
fold 12-39: true
fold 43-45: true
fold 100-101: true
fold 103-104: true
action: Declare Trise in the #DECLVAR block of Main
after mending line 83 in the buffer
diagnostics: 0
server stopped
END
diff -u "$work/expected.txt" nvim_lsp.txt
# Nothing but the source files in the folder: the server writes none.
leftover=$(ls | grep -v -x -e PUMP.TME -e PUMPDEFS.TMC -e DISPLAY.TMC -e KALDO.OVL -e nvim_lsp.txt || true)
[ -z "$leftover" ] || { echo "FAIL: files left beside the sources: $leftover" >&2; exit 1; }
echo "ok"
