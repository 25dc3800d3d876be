#!/usr/bin/env bash
# Each completion function offers the expected candidates for a few
# command lines, in a folder of known files and a stand-in /dev.
set -uo pipefail
completions=$TREMIC_SOURCE_DIR/packaging/bash-completion
source "$TREMIC_SOURCE_DIR/editors/tests/require.sh"
source "$completions/kaldo"
source "$completions/tmlist"
source "$completions/linktest"

make_work_folder
cd "$work"
touch PUMP.TME pump2.tme DISPLAY.TMC NOTES.TXT PUMP.TMA old.tma KALDO.OVL
mkdir src dev dev/serial dev/serial/by-id
touch src/MAIN.TME src/MAIN.TMA dev/ttyS0 dev/ttyUSB0 dev/ttyACM1 dev/tty1 dev/null \
      dev/serial/by-id/usb-Adapter-if00
_linktest_dev_root=$work/dev

fail=0
# expect FUNCTION "WORDS..." "CANDIDATES...": the line ends in the word being
# completed (an empty last word after a trailing blank).
expect() {
  local fn=$1 line=$2 want=$3
  read -r -a COMP_WORDS <<<"$line"
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  "$fn"
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//')
  if [ "$got" = "$want" ]; then
    echo "ok    [$line] -> $got"
  else
    echo "FAIL  [$line] -> $got (expected $want)"
    fail=1
  fi
}

expect _kaldo "kaldo " "PUMP.TME dev pump2.tme src"
expect _kaldo "kaldo P" "PUMP.TME"
expect _kaldo "kaldo src/" "src/MAIN.TME"
expect _kaldo "kaldo PUMP " "/l /s"
expect _kaldo "kaldo PUMP /" "/l /s"
expect _kaldo "kaldo PUMP /l " ""
expect _kaldo "kaldo -" "--diagnostics=gnu --help --version -h"
expect _kaldo "kaldo --d" "--diagnostics=gnu"
expect _kaldo "kaldo --diagnostics = " "gnu"
expect _kaldo "kaldo --diagnostics = gnu " "PUMP.TME dev pump2.tme src"
expect _kaldo "kaldo --diagnostics=gnu PUMP " "/l /s"

expect _tmlist "tmlist " "PUMP.TMA dev old.tma src"
expect _tmlist "tmlist -s o" "old.tma"
expect _tmlist "tmlist -" "--help --version -h -k -s"
expect _tmlist "tmlist -k " "KALDO.OVL dev src"
expect _tmlist "tmlist -k KALDO.OVL src/" "src/MAIN.TMA"

expect _linktest "linktest " "$work/dev/serial/by-id/usb-Adapter-if00 $work/dev/ttyACM1 $work/dev/ttyS0 $work/dev/ttyUSB0"
expect _linktest "linktest $work/dev/ttyU" "$work/dev/ttyUSB0"
expect _linktest "linktest -" "--help --version -h"
expect _linktest "linktest $work/dev/ttyS0 " ""
exit $fail
