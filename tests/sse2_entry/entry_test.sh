#!/bin/sh
# SPDX-License-Identifier: MIT
# The 32-bit murvel.exe asks for SSE2 before any code of its own that may use it runs: the
# entry point in its header is MurvelEntry (sse2_entry.c), by the address the link map
# gives it, and the code of that entry names no SSE or MMX register and uses none of the
# SSE2-only instructions.
#
#   entry_test.sh OBJDUMP MURVEL.EXE MURVEL.MAP SSE2_ENTRY.OBJ
set -eu
objdump=$1 exe=$2 map=$3 object=$4

start=$("$objdump" -f "$exe" | sed -n 's/^start address 0x0*\([0-9a-f]*\)$/\1/p')
entry=$(awk '$2 == "MurvelEntry" || $2 == "_MurvelEntry" { print $1; exit }' "$map" |
  sed 's/^0x0*//')
[ -n "$start" ] || { echo "no entry point in $exe"; exit 1; }
[ -n "$entry" ] || { echo "no MurvelEntry in $map"; exit 1; }
if [ "$start" != "$entry" ]; then
  echo "the program starts at 0x$start, MurvelEntry is at 0x$entry"
  exit 1
fi

code=$("$objdump" -d "$object")
sse=$(printf '%s\n' "$code" |
  grep -E '%[xyz]?mm[0-9]|[[:space:]](mfence|lfence|clflush|movnti|maskmovdqu)[[:space:]]' ||
  true)
if [ -n "$sse" ]; then
  echo "the entry point's code uses SSE or MMX:"
  printf '%s\n' "$sse"
  exit 1
fi
echo "murvel.exe starts at MurvelEntry (0x$entry), whose code uses no SSE or MMX"
