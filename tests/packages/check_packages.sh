#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the packages cpack made, as their ecosystems' tools and a person would:
#   check_packages.sh deb FILE.deb   lintian (-EvIL +pedantic) with no error and no warning,
#                                    the manual pages through man --warnings, the AppStream
#                                    metainfo through appstreamcli validate --no-net
#   check_packages.sh zip FILE.zip   murvel.exe, murvel-lab.exe, LICENSE.txt, README.txt and
#                                    THIRD-PARTY.txt in one folder, and every file the README
#                                    names is in the zip
# Exits non-zero on the first failure, saying which.
set -euo pipefail
fail() { echo "package check: $*" >&2; exit 1; }
[ $# -eq 2 ] || fail "usage: $0 deb|zip FILE"
kind=$1
file=$(realpath "$2")
[ -f "$file" ] || fail "no package at $2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

case $kind in
deb)
  echo "lintian -EvIL +pedantic $(basename "$file"):"
  # Tags of every level are shown; an error or a warning fails.
  status=0
  said=$(lintian -EvIL +pedantic --fail-on error,warning "$file" 2>&1) || status=$?
  echo "$said" | grep -v '^running with root privileges' || true
  [ "$status" = 0 ] || fail "lintian reports errors or warnings"
  dpkg-deb -x "$file" "$work"
  pages=$(find "$work/usr/share/man" -name '*.gz' | sort)
  [ -n "$pages" ] || fail "the package holds no manual page"
  for page in $pages; do
    # man's own warnings (groff's, about the page's roff) are printed on stderr.
    said=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null || echo "man failed")
    [ -z "$said" ] || fail "man --warnings on ${page#"$work"}: $said"
  done
  # murvel(1) tells what a user can give the program and what it answers: that it takes no
  # options, the variables of its scale, and every exit code, each under its heading.
  page=$(MANWIDTH=200 man -E UTF-8 -l "$work/usr/share/man/man1/murvel.1.gz" 2>/dev/null)
  section() { echo "$page" | sed -n "/^$1\$/,/^[A-Z]/p"; }
  for want in "OPTIONS|takes no arguments" "ENVIRONMENT|MURVEL_SCALE" \
    "ENVIRONMENT|GDK_SCALE" "EXIT STATUS|^ *0\$" "EXIT STATUS|^ *1\$"; do
    section "${want%%|*}" | grep -qE -- "${want#*|}" ||
      fail "murvel(1) has no ${want#*|} under ${want%%|*}"
  done
  metainfo=$(find "$work/usr/share/metainfo" -name '*.metainfo.xml')
  [ -n "$metainfo" ] || fail "the package holds no AppStream metainfo"
  appstreamcli validate --no-net $metainfo || fail "the AppStream metainfo does not validate"
  echo "the .deb passes lintian, man --warnings and appstreamcli validate"
  ;;
zip)
  (cd "$work" && cmake -E tar xf "$file")
  top=$(ls "$work")
  [ "$(echo "$top" | wc -l)" = 1 ] && [ -d "$work/$top" ] || fail "the zip is not one folder: $top"
  got=$(cd "$work/$top" && find . -type f | sed 's|^\./||' | sort | tr '\n' ' ')
  [ "$got" = "LICENSE.txt README.txt THIRD-PARTY.txt murvel-lab.exe murvel.exe " ] ||
    fail "the zip holds '$got', not murvel.exe, murvel-lab.exe, LICENSE.txt, README.txt and THIRD-PARTY.txt"
  grep -q "Permission is hereby granted" "$work/$top/LICENSE.txt" || fail "LICENSE.txt is no licence"
  # Every file name the README mentions (a word with an extension) is in the zip.
  for name in $(grep -oE '\b[A-Za-z0-9_-]+\.(txt|exe|md|png|dll|ico|html)\b' "$work/$top/README.txt" |
                  sort -u); do
    [ -f "$work/$top/$name" ] || fail "README.txt names $name, which the zip does not hold"
  done
  echo "$(basename "$file"): $got"
  ;;
*) fail "unknown package kind $kind" ;;
esac
