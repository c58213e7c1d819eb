#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# murvel-lab's bash completion: every option that murvel-lab --help lists is offered, and
# nothing else; after a file option, the names of files; after --path, the step's paths;
# after an option that takes a number, nothing.
#   bash_completion_test.sh MURVEL-LAB COMPLETION-FILE
set -u
program=$1
# shellcheck disable=SC1090
. "$2"
failed=0
fail() { echo "FAIL: $*"; failed=1; }
# complete WORD...: what the completion offers for the last word, sorted, on one line.
complete_words() {
  COMP_WORDS=(murvel-lab "$@")
  COMP_CWORD=$#
  _murvel_lab
  printf '%s\n' "${COMPREPLY[@]}" | grep . | sort | tr '\n' ' '
}
want=$("$program" --help | grep -oE -- '--[a-z][a-z-]*' | sort -u | tr '\n' ' ')
[ -n "$want" ] || fail "murvel-lab --help lists no option"
got=$(complete_words --)
[ "$got" = "$want" ] || fail "'--' offers '$got'; murvel-lab --help lists '$want'"
got=$(complete_words --seed 1 --plo)
[ "$got" = "--plot --plot-size " ] || fail "'--plo' offers '$got'"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
touch "$work/run.csv" "$work/run.state" "$work/other"
cd "$work" || exit 1
for option in --out --save-state --load-state --plot --checkpoint; do
  got=$(complete_words --seed 1 "$option" run)
  [ "$got" = "run.csv run.state " ] || fail "after $option, 'run' offers '$got'"
done
got=$(complete_words --path a)
[ "$got" = "avx2 avx512 " ] || fail "after --path, 'a' offers '$got'"
for option in --seed --steps --divisor --plot-size --jobs; do
  got=$(complete_words "$option" "")
  [ -z "$got" ] || fail "after $option, '' offers '$got'"
done
got=$(complete_words --seed 1 ru)
[ -z "$got" ] || fail "a word that is no option's value, 'ru', offers '$got'"
[ "$failed" = 0 ] && echo "murvel-lab's bash completion: all cases pass"
exit $failed
