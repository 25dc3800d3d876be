#!/usr/bin/env bash
# vim, with editors/vim and the generated keywords on its runtime path,
# detects the file type of the example's files in any letter case and gives
# the expected syntax group at chosen places.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/require.sh"
require_tool vim

make_work_folder
cp "$TREMIC_SOURCE_DIR"/translator/examples/* "$work"/
cp "$work/DISPLAY.TMC" "$work/display.tmc"
cp "$work/PUMP.TME" "$work/Pump.Tme"

cd "$work"
status=0
vim -es -u NONE -i NONE -N \
  --cmd "set rtp^=$TREMIC_SOURCE_DIR/editors/vim,$TREMIC_VIM_GENERATED" \
  -S "$here/vim_syntax_test.vim" </dev/null || status=$?
cat result.txt
exit $status
