#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the build into a scratch prefix and checks what a desktop finds there: the program,
# a launcher that names it and its icon, the icon in the sizes the hicolor theme uses and as
# a scalable one, the AppStream metainfo that names the launcher, and the manual page.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

fail() { echo "install test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

[ -x "$prefix/bin/murvel" ] || fail "bin/murvel is missing or not executable"
[ -x "$prefix/bin/murvel-lab" ] || fail "bin/murvel-lab is missing or not executable"
desktop=$prefix/share/applications/murvel.desktop
[ -f "$desktop" ] || fail "share/applications/murvel.desktop is missing"
desktop-file-validate "$desktop" || fail "the launcher does not validate"

value() { sed -n "s/^$1=//p" "$desktop" | head -n 1; }
exec_line=$(value Exec)
[ "${exec_line%% *}" = murvel ] || fail "the launcher runs '$exec_line', not murvel"
icon=$(value Icon)
[ -n "$icon" ] || fail "the launcher names no icon"
for size in 16 24 32 48 64 128 256; do
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/$icon.png
  [ -f "$png" ] || fail "no ${size}x${size} icon named $icon in the hicolor theme"
  got=$(identify -format '%wx%h' "$png")
  [ "$got" = "${size}x${size}" ] || fail "the ${size}x${size} icon is $got"
done
svg=$prefix/share/icons/hicolor/scalable/apps/$icon.svg
[ -f "$svg" ] || fail "no scalable icon named $icon in the hicolor theme"
grep -q '<svg ' "$svg" || fail "the scalable icon is no SVG"
[ -n "$(value Keywords)" ] || fail "the launcher has no Keywords"

# The metainfo: named after its id, pointing at the launcher above.
metainfo=$(ls "$prefix"/share/metainfo/*.metainfo.xml 2>/dev/null || true)
[ "$(echo "$metainfo" | wc -w)" = 1 ] || fail "not exactly one metainfo file: $metainfo"
id=$(sed -n 's|.*<id>\(.*\)</id>.*|\1|p' "$metainfo")
[ "$(basename "$metainfo")" = "$id.metainfo.xml" ] || fail "$(basename "$metainfo") is not named after its id $id"
grep -q "<launchable type=\"desktop-id\">murvel.desktop</launchable>" "$metainfo" ||
  fail "the metainfo names another launcher"

for page in murvel murvel-lab; do
  man=$prefix/share/man/man1/$page.1.gz
  [ -f "$man" ] || fail "share/man/man1/$page.1.gz is missing"
  gzip -t "$man" || fail "the manual page $page.1.gz is not a whole gzip file"
done
[ -f "$prefix/share/bash-completion/completions/murvel-lab" ] ||
  fail "share/bash-completion/completions/murvel-lab is missing"
echo "install layout is complete"
