#!/usr/bin/env bash
# :compiler kaldo and :make, from the folder above the sources, on a source
# with errors in the main file, in the file it includes, on a continuation
# line and on a keyword spelled like a directive (with its note), and on a
# source without its #END (the irregular end and its note): the quickfix
# list holds exactly those files, lines, columns and types.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/require.sh"
require_tool vim

enter_faulty_sources

# :make on the source $1; the quickfix list is compared with standard input.
make_and_compare() {
  local status=0
  PATH=$TREMIC_BIN_DIR:$PATH vim -es -u NONE -i NONE -N \
    --cmd "set rtp^=$TREMIC_SOURCE_DIR/editors/vim,$TREMIC_VIM_GENERATED" \
    -S "$here/vim_make_test.vim" "$1" </dev/null >vim.log 2>&1 || status=$?
  echo "kaldo's lines on standard error for $1:"
  grep -E ': (error|note): ' vim.log || true
  echo "quickfix list:"
  cat quickfix.txt
  [ $status -eq 0 ] || exit $status
  cat >expected.txt
  diff -u expected.txt quickfix.txt
}

make_and_compare src/PUMPERR.TME <<'END'
src/PUMPERR.TME:7:7: e: identificatore non dichiarato [11]
src/ERRDEFS.TMC:3:1: e: identificatore non dichiarato [11]
src/PUMPERR.TME:10:3: e: identificatore non dichiarato [11]
src/PUMPERR.TME:11:1: e: bug interno [12]
src/PUMPERR.TME:11:1: n: IF is a directive name; the keyword is written If
END

make_and_compare src/NOEND.TME <<'END'
src/NOEND.TME:6:1: e: Raggiunta la fine del file sorgente in modo irregolare
src/NOEND.TME:6:1: n: no #END ends the program; it is the source's last line
END
