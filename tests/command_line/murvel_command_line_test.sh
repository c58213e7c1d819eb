#!/bin/sh
# SPDX-License-Identifier: MIT
# murvel's command line, answered before any window opens: --help and --version on standard
# output with code 0 whether or not there is a display, and an unknown argument refused in
# one line on standard error with code 2. "With a display" is the headless one, on which an
# argument taken for a start would open the window and run until the time limit ends it.
#   murvel_command_line_test.sh PROGRAM VERSION
set -u
program=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# check ARGUMENT DISPLAY-SETTING WANT-CODE WANT-STDOUT-PATTERN WANT-STDERR-PATTERN
check() {
  # shellcheck disable=SC2034 # want_out and want_err are read through eval below
  arg=$1 display=$2 want_code=$3 want_out=$4 want_err=$5
  case $display in
  none) set -- env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u MURVEL_DISPLAY ;;
  headless) set -- env MURVEL_DISPLAY=headless ;;
  esac
  timeout 20 "$@" "$program" "$arg" >"$work/out" 2>"$work/err"
  code=$?
  what="murvel $arg ($display display)"
  [ "$code" = "$want_code" ] || fail "$what: exit code $code, not $want_code"
  for stream in out err; do
    eval "want=\$want_$stream"
    if [ -z "$want" ]; then
      [ ! -s "$work/$stream" ] || fail "$what: std$stream not empty: $(cat "$work/$stream")"
    else
      grep -qE -- "$want" "$work/$stream" || fail "$what: std$stream lacks /$want/: $(cat "$work/$stream")"
    fi
  done
  if [ -n "$want_err" ]; then
    lines=$(wc -l <"$work/err")
    [ "$lines" = 1 ] || fail "$what: $lines lines on stderr, not one"
  fi
}

for display in none headless; do
  check --help $display 0 '^usage: murvel \[--help \| --version\]$' ''
  check -h $display 0 '^usage: murvel' ''
  check --version $display 0 "^murvel $version\$" ''
  check --bogus $display 2 '' "^murvel: unknown argument '--bogus'; usage: murvel"
  check -- $display 2 '' "unknown argument '--'"
  check '' $display 2 '' "unknown argument ''"
done
# The help names the manual page and the variables a user is most likely to look for.
env -u DISPLAY "$program" --help >"$work/out"
for word in 'murvel\(1\)' MURVEL_SCALE GDK_SCALE; do
  grep -qE "$word" "$work/out" || fail "--help does not name $word"
done
[ "$failed" = 0 ] && echo "murvel's command line: all cases pass"
exit $failed
