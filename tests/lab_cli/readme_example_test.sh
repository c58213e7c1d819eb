#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The README's murvel-lab example runs as written and prints the digest the README shows
# beside it, so that the README cannot go on showing a digest the program no longer gives.
# Every line of a code block of the page that runs murvel-lab and ends in a comment
# `# DIGEST` (16 hexadecimal digits) is run, in a folder of its own, with MURVEL_LAB in
# place of `murvel-lab`; the page must hold at least one.
#   readme_example_test.sh MURVEL_LAB [PAGE]   PAGE: the README by default
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
lab=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
page=${2:-$here/../../README.md}

examples=$(awk '/^```/ { code = !code; next } code' "$page" |
  grep -E '^murvel-lab [^#]*#[[:space:]]*[0-9a-f]{16}[[:space:]]*$' || true)
[ -n "$examples" ] || { echo "$page: no murvel-lab example with the digest it prints"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
while IFS= read -r line; do
  want=$(printf '%s\n' "$line" | sed -E 's/.*#[[:space:]]*([0-9a-f]{16})[[:space:]]*$/\1/')
  read -ra words <<<"${line%%#*}"
  got=$(cd "$work" && "$lab" "${words[@]:1}") || { echo "'${line%%#*}' failed"; fail=1; continue; }
  if [ "$got" = "$want" ]; then
    echo "ok: ${line%%#*}# $got"
  else
    echo "$page shows '$line', but the command prints '$got'"
    fail=1
  fi
done <<<"$examples"
exit $fail
