#!/bin/sh
# SPDX-License-Identifier: MIT
# murvel-lab.exe with Windows' own names and line ends (run under Wine by the Windows build's
# tests): NUL is written in place, not replaced by a file; the CSV on standard output has LF
# line ends, as in a file; two names of one file, differing in case only, are refused.
#
#   windows_files.sh FOLDER PROGRAM...   (PROGRAM...: the emulator and murvel-lab.exe)
set -eu
dir=$1
shift
rm -rf "$dir"
mkdir -p "$dir"
cd "$dir"
fail() {
  echo "windows_files: $*" >&2
  exit 1
}
"$@" --seed 1 --steps 10 --out NUL 2>err || fail "--out NUL: exit $?: $(cat err)"
[ -z "$(ls)" ] || [ "$(ls)" = err ] || fail "--out NUL left: $(ls)"
"$@" --seed 1 --steps 3 >out.csv 2>err || fail "the CSV on standard output: $(cat err)"
[ "$(wc -l <out.csv)" -eq 3 ] || fail "the CSV on standard output: $(cat out.csv)"
! grep -q "$(printf '\r')" out.csv || fail "CR in the CSV on standard output"
if "$@" --seed 1 --steps 3 --out Same.csv --save-state same.CSV 2>err; then
  fail "two names of one file were taken"
fi
grep -q "name one file" err || fail "two names of one file: $(cat err)"
[ ! -e Same.csv ] && [ ! -e same.CSV ] || fail "a refused run wrote a file"
echo "windows_files: NUL, LF line ends and names differing in case as expected"
