#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# murvel.exe's command line under Wine: a GUI program has no console, so --help, --version
# and an unknown argument each answer in a message box titled Murvel, and no main window
# opens; once the box is closed (Enter) the program ends with 0, 0 and 2.
#   murvel_exe_command_line_test.sh WINE64 MURVEL.EXE   (on the X server in DISPLAY)
set -u
wine=$1
program=$2
failed=0
fail() { echo "FAIL: $*"; failed=1; }
for case in "--help 0" "--version 0" "--bogus 2"; do
  set -- $case
  arg=$1 want=$2
  "$wine" "$program" "$arg" </dev/null >/dev/null 2>&1 &
  pid=$!
  box=""
  for _ in $(seq 600); do
    box=$(xdotool search --name '^Murvel$' 2>/dev/null | head -n 1)
    [ -n "$box" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$box" ]; then
    fail "murvel.exe $arg showed no message box titled Murvel"
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    continue
  fi
  xdotool search --name 'Halverd Sprune' >/dev/null 2>&1 && fail "murvel.exe $arg opened its main window"
  xdotool windowactivate --sync "$box" >/dev/null 2>&1
  xdotool key --window "$box" Return
  code=""
  for _ in $(seq 300); do
    kill -0 "$pid" 2>/dev/null || { wait "$pid"; code=$?; break; }
    sleep 0.1
  done
  if [ -z "$code" ]; then
    fail "murvel.exe $arg did not end once its box was closed"
    kill -KILL "$pid" 2>/dev/null
  else
    [ "$code" = "$want" ] || fail "murvel.exe $arg ended with $code, not $want"
  fi
done
[ "$failed" = 0 ] && echo "murvel.exe's command line: all cases pass"
exit $failed
