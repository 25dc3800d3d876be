#!/usr/bin/env bash
# :compiler kaldo and :make, from the folder above the sources, on a source
# with errors in the main file, in the file it includes and on a
# continuation line: the quickfix list holds exactly those files, lines
# and columns.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/require.sh"
require_tool vim

enter_faulty_sources

status=0
PATH=$TREMIC_BIN_DIR:$PATH vim -es -u NONE -i NONE -N \
  --cmd "set rtp^=$TREMIC_SOURCE_DIR/editors/vim,$TREMIC_VIM_GENERATED" \
  -S "$here/vim_make_test.vim" src/PUMPERR.TME </dev/null >vim.log 2>&1 || status=$?
echo "kaldo's lines on standard error:"
grep ': error: ' vim.log || true
echo "quickfix list:"
cat quickfix.txt
[ $status -eq 0 ] || exit $status

cat >expected.txt <<'END'
src/PUMPERR.TME:7:7: identificatore non dichiarato [11]
src/ERRDEFS.TMC:3:1: identificatore non dichiarato [11]
src/PUMPERR.TME:10:3: identificatore non dichiarato [11]
END
diff -u expected.txt quickfix.txt
