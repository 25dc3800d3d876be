#!/usr/bin/env bash
# Runs the named cases of a GoogleTest program at once, each in a process of
# its own: cases that spend their time waiting out time-outs then wait side
# by side instead of one after another. Passes when every case ran and
# passed; each case's output is shown whole, one after another.
# Usage: side_by_side.sh PROGRAM CASE...
set -u
program=$1
shift
cases=("$@")
out=$(mktemp -d "${TMPDIR:-/tmp}/side_by_side_XXXXXX") || exit 1
pids=()
stop() {
  kill "${pids[@]}" 2>/dev/null
  exit 1
}
trap 'rm -rf "$out"' EXIT
trap stop INT TERM

for i in "${!cases[@]}"; do
  "$program" --gtest_filter="${cases[i]}" >"$out/$i" 2>&1 &
  pids[i]=$!
done
failed=0
for i in "${!cases[@]}"; do
  wait "${pids[i]}"
  code=$?
  cat "$out/$i"
  # A name that matches no case runs nothing and still exits 0.
  if [ "$code" -ne 0 ] || ! grep -q '^\[  PASSED  \] 1 test\.$' "$out/$i"; then
    echo "side_by_side: ${cases[i]} failed (exit code $code)"
    failed=1
  fi
done
exit $failed
