#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# No arrow running up the layers: every #include "..." of a source file of the tree names a
# file of its own folder or of a lower layer, by the list in layers.txt, and none reaches
# into a folder closed to it there. Prints each include that breaks a rule, and each source
# file that belongs to no layer, and fails if any.
#   check_layers.sh [SOURCE_ROOT]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=${1:-$(cd "$here/../.." && pwd)}
layers=${MURVEL_LAYERS:-$here/layers.txt}
cd "$root"

sources=$(mktemp)
includes=$(mktemp)
trap 'rm -f "$sources" "$includes"' EXIT
# Every C and C++ file but the build trees'.
find . -type d \( -name .git -o -name 'build*' -o -name CMakeFiles \) -prune -o -type f \
  \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) -print | sed 's#^\./##' | LC_ALL=C sort >"$sources"
[ -s "$sources" ] || { echo "check_layers: no source files under $root" >&2; exit 1; }
# file<TAB>included name, for each quoted include.
while IFS= read -r f; do
  sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$f" |
    while IFS= read -r inc; do printf '%s\t%s\n' "$f" "$inc"; done
done <"$sources" >"$includes"

awk -F'\t' -v layers="$layers" '
function folder_of(path,   best, f) {
  best = ""
  for (f in rank)
    if (index(path, f "/") == 1 && length(f) > length(best))
      best = f
  return best
}
# a/b/../c -> a/c, a/./b -> a/b
function normal(path,   n, parts, out, i, k) {
  n = split(path, parts, "/")
  k = 0
  for (i = 1; i <= n; i++) {
    if (parts[i] == "." || parts[i] == "")
      continue
    if (parts[i] == ".." && k > 0 && out[k] != "..") { k--; continue }
    out[++k] = parts[i]
  }
  path = ""
  for (i = 1; i <= k; i++)
    path = path (i > 1 ? "/" : "") out[i]
  return path
}
BEGIN {
  line = 0
  while ((getline l < layers) > 0) {
    sub(/#.*/, "", l)
    n = split(l, words, /[ \t]+/)
    if (words[1] == "") {
      for (i = 1; i < n; i++)
        words[i] = words[i + 1]
      n--
    }
    if (words[1] == "private") {
      if (n < 4 || words[3] != "to") {
        print "check_layers: a private line is \"private FOLDER to FOLDER...\": " l
        bad = 1
        continue
      }
      for (i = 4; i <= n; i++)
        open_to[words[2], words[i]] = 1
      private[words[2]] = 1
      continue
    }
    placed = 0
    for (i = 1; i <= n; i++) {
      if (words[i] == "")
        continue
      if (words[i] in rank) {
        print "check_layers: " words[i] " is listed twice in " layers
        bad = 1
      }
      rank[words[i]] = line
      placed = 1
    }
    line += placed
  }
  if (line == 0) {
    print "check_layers: no layers in " layers
    bad = 1
    exit
  }
}
FILENAME == ARGV[1] {
  known[$1] = 1
  if (folder_of($1) == "") {
    print $1 ": in no layer (give its folder a line in layers.txt)"
    bad = 1
  }
  next
}
{
  src = $1
  dir = src
  sub(/\/?[^\/]*$/, "", dir)
  target = normal((dir == "" ? "" : dir "/") $2)
  if (!(target in known)) {
    target = normal($2)
    if (!(target in known))
      next # a header of the system or of a library
  }
  from = folder_of(src)
  to = folder_of(target)
  if (from == "" || to == "" || from == to)
    next
  for (p in private)
    if (index(target, p "/") == 1 && index(src, p "/") != 1) {
      allowed = 0
      for (q in rank)
        if (((p, q) in open_to) && index(src, q "/") == 1)
          allowed = 1
      if (!allowed) {
        print src " includes " target ", of " p ", which is closed to " from
        bad = 1
      }
    }
  if (rank[to] > rank[from]) {
    print src " (" from ") includes " target " (" to "), a layer above its own"
    bad = 1
  } else if (rank[to] == rank[from]) {
    print src " (" from ") includes " target " (" to "), a layer beside its own"
    bad = 1
  }
}
END { exit bad }
' "$sources" "$includes"
