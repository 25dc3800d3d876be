#!/usr/bin/env bash
# Every program answers --version alike: "PROGRAM VERSION" on the first line
# of standard output, exit 0, nothing on standard error; and --help exits 0.
set -uo pipefail
bin=$TREMIC_BIN_DIR
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

fail=0
check() {  # check TEXT CONDITION...: reports one result
  local text=$1
  shift
  if "$@"; then echo "ok    $text"; else echo "FAIL  $text"; fail=1; fi
}

for expected in "kaldo 2.01" "tmlist 2.01" "linktest 1.0" "marbolin-sim 1.0" "tremic-keywords 2.01" \
                "tremic-lsp 2.01"; do
  program=${expected% *}
  # The server needs nlohmann-json3-dev, without which only a CI build stops.
  if [ "$program" = tremic-lsp ] && [ ! -e "$bin/$program" ] && [ -z "${CI:-}" ]; then
    echo "skip  tremic-lsp is not built"
    continue
  fi
  code=0
  "$bin/$program" --version </dev/null >out 2>err || code=$?
  check "$program --version: first line [$(head -n 1 out)], exit $code" \
    bash -c '[ "$(head -n 1 out)" = "$1" ] && [ "$2" -eq 0 ] && [ ! -s err ]' _ "$expected" "$code"
  code=0
  "$bin/$program" --help </dev/null >out 2>err || code=$?
  check "$program --help: exit $code, the usage on standard output" \
    bash -c '[ "$1" -eq 0 ] && grep -qi "^usage: $2" out && [ ! -s err ]' _ "$code" "$program"
done
check "nothing was written in the current folder" bash -c '[ "$(ls)" = "$(printf "err\nout")" ]'
exit $fail
