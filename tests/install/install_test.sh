#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the build into a scratch prefix and checks what a desktop finds there: the program,
# a launcher that names it and its icon, and the icon in the sizes the hicolor theme uses.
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
for size in 16 48; do
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/$icon.png
  [ -f "$png" ] || fail "no ${size}x${size} icon named $icon in the hicolor theme"
  got=$(identify -format '%wx%h' "$png")
  [ "$got" = "${size}x${size}" ] || fail "the ${size}x${size} icon is $got"
done
echo "install layout is complete"
