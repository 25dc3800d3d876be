#!/usr/bin/env bash
# Each completion function offers the expected candidates for a few
# command lines, in a folder of known files and a stand-in /dev.
set -uo pipefail
completions=$TREMIC_SOURCE_DIR/packaging/bash-completion
source "$TREMIC_SOURCE_DIR/editors/tests/require.sh"
source "$completions/kaldo"
source "$completions/tmlist"
source "$completions/linktest"
source "$completions/marbolin-sim"

make_work_folder
progs="$work/progs"  # a command for the completion after marbolin-sim --
files="$work/files"  # the folder of known files, which holds nothing else
mkdir "$progs" "$files"
cd "$files"
touch PUMP.TME pump2.tme DISPLAY.TMC NOTES.TXT PUMP.TMA old.tma KALDO.OVL
mkdir src dev dev/serial dev/serial/by-id
touch src/MAIN.TME src/MAIN.TMA dev/ttyS0 dev/ttyUSB0 dev/ttyACM1 dev/tty1 dev/null \
      dev/serial/by-id/usb-Adapter-if00
_linktest_dev_root=$files/dev
_marbolin_sim_dev_root=$files/dev
printf '#!/bin/sh\n' >"$progs/tremic-probe-command"
chmod +x "$progs/tremic-probe-command"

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
expect _tmlist "tmlist -" "--help --source --version -h -k -o -s"
expect _tmlist "tmlist --s" "--source"
expect _tmlist "tmlist -k " "KALDO.OVL dev src"
expect _tmlist "tmlist -k KALDO.OVL src/" "src/MAIN.TMA"
expect _tmlist "tmlist --source PUMP -o " "PUMP.TME dev pump2.tme src"
expect _tmlist "tmlist --source PUMP -o src/" "src/MAIN.TME"

expect _linktest "linktest " "$files/dev/serial/by-id/usb-Adapter-if00 $files/dev/ttyACM1 $files/dev/ttyS0 $files/dev/ttyUSB0"
expect _linktest "linktest $files/dev/ttyU" "$files/dev/ttyUSB0"
expect _linktest "linktest -" "--help --version -h"
expect _linktest "linktest $files/dev/ttyS0 " ""

expect _marbolin_sim "marbolin-sim --no-p" "--no-pacing"
expect _marbolin_sim "marbolin-sim --pump2-s" "--pump2-start-after --pump2-status"
expect _marbolin_sim "marbolin-sim --log " "DISPLAY.TMC KALDO.OVL NOTES.TXT PUMP.TMA PUMP.TME dev old.tma pump2.tme src"
expect _marbolin_sim "marbolin-sim --delay " ""
expect _marbolin_sim "marbolin-sim $files/dev/ttyU" "$files/dev/ttyUSB0"
PATH=$progs:$PATH expect _marbolin_sim "marbolin-sim --silent -- tremic-probe-c" "tremic-probe-command"
# Every option of its help, and nothing else.
help_options=$("$TREMIC_BIN_DIR/marbolin-sim" --help | grep -o -- '--[a-z0-9PC-]*' | sed 's/pumpP/pump1/' | sort -u)
help_options=$(printf '%s\n' $help_options $(sed 's/pump1/pump2/' <<<"$help_options") -h | sort -u | tr '\n' ' ' | sed 's/ $//')
COMP_WORDS=(marbolin-sim -); COMP_CWORD=1; COMPREPLY=(); _marbolin_sim
offered=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//')
if [ "$offered" = "$help_options" ]; then
  echo "ok    [marbolin-sim -] offers every option of --help"
else
  echo "FAIL  [marbolin-sim -] offers $offered; --help has $help_options"
  fail=1
fi
exit $fail
