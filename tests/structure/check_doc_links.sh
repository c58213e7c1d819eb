#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every relative link of the README and of the pages in docs/ leads to a file or folder of
# the tree: a page moved or renamed leaves no link to it dangling. Links to the web
# (scheme:...) and to a place on the same page (#...) are not followed; a link's own
# #anchor is dropped before its file is looked for.
#   check_doc_links.sh [SOURCE_ROOT]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=${1:-$(cd "$here/../.." && pwd)}
cd "$root"

fail=0
pages=(README.md docs/*.md)
for page in "${pages[@]}"; do
  dir=$(dirname "$page")
  # The targets of [text](target) and ![alt](target), outside code blocks and spans.
  targets=$(awk '/^```/ { code = !code; next } !code { gsub(/`[^`]*`/, ""); print }' "$page" |
    grep -oE '\]\([^) ]+\)' | sed 's/^](\(.*\))$/\1/' || true)
  [ -n "$targets" ] || continue
  while IFS= read -r target; do
    case $target in
      '#'* | [a-zA-Z]*:*) continue ;;
    esac
    path=${target%%#*}
    [ -e "$dir/$path" ] || { echo "$page: the link $target leads to no file"; fail=1; }
  done <<<"$targets"
done
exit $fail
