#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The layout section of the architecture page stays true: it names every top-level folder
# of the tree and every folder of tests/, and names no top-level folder nor folder of tests/
# that is gone. The section runs from its heading ("## Layout") to the next heading of its
# level.
#   check_readme_layout.sh [SOURCE_ROOT [FILE]]   FILE: docs/architecture.md by default
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=${1:-$(cd "$here/../.." && pwd)}
file=${2:-$root/docs/architecture.md}
cd "$root"

fail=0
section=$(awk '/^## / { inside = ($0 == "## Layout"); next } inside' "$file")
[ -n "$section" ] || { echo "$file: no \"## Layout\" section" >&2; exit 1; }

# The folders the tree holds: what git tracks where there is git, else what is there but
# the build trees.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  paths=$(git ls-files)
else
  paths=$(find . -type d \( -name .git -o -name 'build*' \) -prune -o -type f -print | sed 's#^\./##')
fi
top=$(printf '%s\n' "$paths" | sed -n 's#^\([^/]*\)/.*#\1#p' | LC_ALL=C sort -u)
inner=$(printf '%s\n' "$paths" | sed -n 's#^tests/\([^/]*\)/.*#\1#p' | LC_ALL=C sort -u)

# Whether the section names `word` as a path: not as the tail of a longer path or name, and
# followed by a slash (for a top-level folder) or by no more of a name (for tests/NAME).
names() {
  printf '%s\n' "$section" | awk -v word="$1" -v slash="$2" '
    {
      line = $0
      while ((at = index(line, word)) > 0) {
        before = at == 1 ? "" : substr(line, at - 1, 1)
        after = substr(line, at + length(word), 1)
        if (before !~ /[[:alnum:]_.\/-]/ && (slash ? after == "/" : after !~ /[[:alnum:]_-]/))
          found = 1
        line = substr(line, at + length(word))
      }
    }
    END { exit !found }'
}

for d in $top; do
  names "$d" 1 || { echo "$file: the layout section does not name the folder $d/"; fail=1; }
done
for d in $inner; do
  names "tests/$d" 0 || { echo "$file: the layout section does not name tests/$d"; fail=1; }
done

# What the section names that is no longer there: its top-level entries (a line that
# starts with a folder) and every tests/NAME.
for d in $(printf '%s\n' "$section" | sed -n 's#^\([.[:alnum:]_-][.[:alnum:]_-]*\)/ .*#\1#p'); do
  printf '%s\n' "$top" | grep -qxF -- "$d" ||
    { echo "$file: the layout section names $d/, which the tree does not hold"; fail=1; }
done
for d in $(printf '%s\n' "$section" | grep -o 'tests/[[:alnum:]_-]*' | sed 's#^tests/##' | sort -u); do
  [ -n "$d" ] || continue
  printf '%s\n' "$inner" | grep -qxF -- "$d" ||
    { echo "$file: the layout section names tests/$d, which the tree does not hold"; fail=1; }
done
exit $fail
