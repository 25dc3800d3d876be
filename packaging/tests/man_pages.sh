#!/usr/bin/env bash
# The manual pages format at 80 columns without a warning from groff, and
# kaldo.ovl(5) tells the keyword file's look-up in the words of kaldo(1).
set -uo pipefail
source "$TREMIC_SOURCE_DIR/editors/tests/require.sh"
require_tool man groff
pages=$TREMIC_SOURCE_DIR/doc/man

fail=0
for page in "$pages"/*.[15]; do
  warnings=$(MANWIDTH=80 man -l "$page" 2>&1 >/dev/null)
  if [ -z "$warnings" ]; then
    echo "ok    $(basename "$page"): no warning at 80 columns"
  else
    echo "FAIL  $(basename "$page") at 80 columns:"
    sed 's/^/        /' <<<"$warnings"
    fail=1
  fi
done

# The numbered places, from the first item to the paragraph after the last.
look_up() { sed -n '/^The keyword file is the first of:$/,/^\.PP$/p' "$1"; }
if [ -n "$(look_up "$pages/kaldo.1")" ] && [ "$(look_up "$pages/kaldo.ovl.5")" = "$(look_up "$pages/kaldo.1")" ]; then
  echo "ok    kaldo.ovl.5 lists the look-up of kaldo.1"
else
  echo "FAIL  kaldo.ovl.5 and kaldo.1 differ in the keyword file's look-up:"
  diff <(look_up "$pages/kaldo.1") <(look_up "$pages/kaldo.ovl.5") | sed 's/^/        /'
  fail=1
fi
exit $fail
