#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Holds a package's notices against what its programs are made of, so that no work of
# others gets into a program unnamed:
#
#   check_notices.sh BUILD-FOLDER NOTICES-FILE|PACKAGE
#
# A .deb is read for its /usr/share/doc/murvel/copyright, a .zip for its THIRD-PARTY.txt.
# What the programs are made of: every object and archive member their link maps
# (murvel.map, murvel-lab.map) name, and every header the compiles of the project's own
# objects among them read (the compiler's dependency files). Each one
# from outside the project is traced to the Debian package it was installed by
# (dpkg-query -S), and each package to the work it belongs to by the table below; a package
# the table does not know fails the check. Every work found must then be named in the
# notices file (the .deb's copyright file, a zip's THIRD-PARTY.txt) with its licence's text.
set -euo pipefail
fail() { echo "notices check: $*" >&2; exit 1; }
[ $# -eq 2 ] || fail "usage: $0 BUILD-FOLDER NOTICES-FILE|PACKAGE"
build=$(realpath "$1")
notices=$(realpath "$2")
[ -f "$notices" ] || fail "no notices file at $2"
source_dir=$(realpath "$(dirname "$0")/../..")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
case $notices in
*.deb)
  dpkg-deb -x "$notices" "$work/package"
  notices=$work/package/usr/share/doc/murvel/copyright ;;
*.zip)
  mkdir "$work/package"
  (cd "$work/package" && cmake -E tar xf "$notices")
  notices=$(find "$work/package" -name THIRD-PARTY.txt | head -n 1)
  [ -n "$notices" ] || fail "$2 holds no THIRD-PARTY.txt" ;;
esac
[ -f "$notices" ] || fail "$2 holds no notices"

maps=$(ls "$build"/murvel.map "$build"/murvel-lab.map 2>/dev/null) ||
  fail "no link maps in $build (murvel.map, murvel-lab.map): build the programs first"
# The link maps: the objects loaded (LOAD lines, archives and shared libraries aside) and
# the archive members taken ("Archive member included ..." section).
for map in $maps; do
  sed -n 's/^LOAD //p' "$map" | grep -vE '\.(a|so)(\.[0-9]+)*$' || true
  awk '/^Archive member included/ { on = 1; next }
       $1 ~ /^[^ ]+\.a\([^)]+\)$/ { if (on) print $1; next }
       /^[A-Z]/ { on = 0 }' "$map"
done >"$work/linked"
# The headers: every path in the dependency files of the project's own objects in the maps
# (an object in the folder CMakeFiles/T.dir of its target T, whether loaded itself or as a
# member of T's archive libT.a, or of T's objects.a), so that nothing the build makes for
# itself (the tests, the tools it runs) counts.
# (ld's "dll stuff", its own input of a PE link, is no file.)
grep -v -e '^/' -e '^dll stuff$' "$work/linked" >"$work/own"
while read -r input; do
  case $input in
  *"CMakeFiles/"*".dir/objects.a("*) # a target's own objects, as an archive
    target=${input%%.dir/objects.a(*}
    target=${target##*CMakeFiles/}
    member=${input##*(}
    member=${member%)} ;;
  *".a("*) # the archive of a library target
    target=$(basename "${input%%(*}" .a)
    target=${target#lib}
    member=${input##*(}
    member=${member%)} ;;
  *"CMakeFiles/"*".dir/"*) # an object of the program's own target
    target=${input%%.dir/*}
    target=${target##*CMakeFiles/}
    member=$(basename "$input") ;;
  *) fail "the link map names $input, which is neither a target's object nor an archive's" ;;
  esac
  # The resources a Windows program's .rc makes (its icon, version and manifest) are the
  # project's own, and the resource compiler writes no dependency file.
  case $member in *.res) continue ;; esac
  found=$(find "$build" -path "*/CMakeFiles/$target.dir/*" -name "$member.d" | head -n 1)
  # An object library's objects (the 32-bit entry point's) are in the archive of the target
  # that takes them: then the one object of that name anywhere in the build.
  if [ -z "$found" ]; then
    found=$(find "$build" -path '*/CMakeFiles/*.dir/*' -name "$member.d")
    [ "$(echo "$found" | grep -c .)" = 1 ] || found=""
  fi
  [ -n "$found" ] || fail "no dependency file for $member of $target in $build"
  echo "$found"
done <"$work/own" >"$work/depfiles"
sort -u "$work/depfiles" | xargs -r -d '\n' cat | tr -s ' \\\t' '\n' | grep '^/' | grep -v ':$' >"$work/headers" || true
[ -s "$work/headers" ] || fail "no dependency files in $build"
[ -s "$work/linked" ] || fail "the link maps name no input"

# The inputs from outside the project, as the paths their packages installed them at. The
# copies of CLI11's and xxHash's headers that murvel-lab's build makes (lab/third_party)
# are the system's own.
{
  sed 's/(.*)$//' "$work/linked"
  cat "$work/headers"
} | sed "s|^$build/lab/third_party/|/usr/include/|" | grep '^/' |
  grep -v -e "^$source_dir/" -e "^$build/" | while read -r path; do
  realpath -s -m "$path"
done | sort -u >"$work/outside"

# Each path's package (dpkg-query -S answers "package[, package]: path").
xargs -r -d '\n' dpkg-query -S <"$work/outside" 2>"$work/unowned.err" |
  sed -E 's/^([^:]+)(:[a-z0-9]+)?(, [^:]+)*: (.*)$/\1 \4/' >"$work/owned" || true
missing=$(cut -d' ' -f2- "$work/owned" | sort -u | comm -13 - "$work/outside")
# A path the package database knows only through the other spelling of a merged /usr.
for path in $missing; do
  other=$(realpath -m "$path")
  owner=$(dpkg-query -S "$other" 2>/dev/null | head -n 1 | sed -E 's/^([^:]+).*/\1/') ||
    fail "$path is in the programs, and no package installed it"
  echo "$owner $path" >>"$work/owned"
done

# work_of PACKAGE PATH: the work a file is part of, "-" for what needs no notice here.
work_of() {
  case $1 in
  libcli11-dev) echo CLI11 ;;
  libxxhash-dev) echo xxHash ;;
  # GCC: its start and end files, libgcc, its exception handling, libstdc++ and their
  # headers, for Linux and both MinGW-w64 targets.
  libgcc-*-dev | libstdc++-*-dev | gcc-*-base | gcc-mingw-w64-*-posix-runtime | \
    gcc-mingw-w64-*-posix | g++-mingw-w64-*-posix) echo GCC ;;
  mingw-w64-*-dev | mingw-w64-common)
    case $2 in
    */libpthread.a | */libwinpthread.a | */pthread*.h | */sched.h | */semaphore.h) echo winpthreads ;;
    *) echo MinGW-w64 ;;
    esac
    ;;
  # The C library's start files carry the permission to link them into any program; its
  # headers and the kernel's describe its interface. The libraries the Linux programs link
  # are shared ones, which the .deb depends on and which bring their own copyright files.
  libc6-dev | linux-libc-dev | libsdl2-dev | libpng-dev | libfreetype-dev | libfreetype6-dev | \
    libfontconfig-dev | libfontconfig1-dev | libx11-dev | x11proto-dev | libwayland-dev | \
    zlib1g-dev | libxcb1-dev | libxau-dev | libxdmcp-dev | libbrotli-dev) echo - ;;
  *) echo "unknown" ;;
  esac
}
# What is linked in (not only read as a header) from a package whose headers need no notice
# must be the C library's start files: a static library of any other of those packages
# would put its code in the programs.
sed 's/(.*)$//' "$work/linked" | grep '^/' | while read -r path; do realpath -s -m "$path"; done |
  sort -u >"$work/linked_outside"
while read -r package path; do
  [ "$(work_of "$package" "$path")" = - ] || continue
  grep -qxF -- "$path" "$work/linked_outside" || continue
  case $package:$(basename "$path") in
  libc6-dev:Scrt1.o | libc6-dev:crt1.o | libc6-dev:crti.o | libc6-dev:crtn.o | libc6-dev:libc_nonshared.a) ;;
  *) fail "$path (from the package $package) is linked into the programs of $build, and this check does not know whose work it is: name it in the notices and in this check's table" ;;
  esac
done <"$work/owned"
works=""
while read -r package path; do
  w=$(work_of "$package" "$path")
  [ "$w" = unknown ] && fail "$path (from the package $package) is in the programs of $build, and this check does not know whose work it is: name it in the notices and in this check's table"
  [ "$w" = - ] || works="$works $w"
done <"$work/owned"
# The number conversions of MinGW-w64's C library (gdtoa) are Lucent's and David M. Gay's.
grep -qE 'libmingwex\.a\(.*(gdtoa|strtodg|strtopx|gethex|dmisc|gmisc|mingw_pformat)\.o\)' "$work/linked" &&
  works="$works gdtoa"
works=$(echo $works | tr ' ' '\n' | sort -u | tr '\n' ' ')

# Each work by its name and what its licence text says.
phrases() {
  case $1 in
  CLI11) echo "CLI11|University of Cincinnati|Neither the name of the University nor the names of its contributors" ;;
  xxHash) echo "xxHash|Yann Collet|Redistributions in binary form must reproduce the above copyright" ;;
  GCC) echo "GCC RUNTIME LIBRARY EXCEPTION|Version 3.1, 31 March 2009|Free Software Foundation" ;;
  winpthreads) echo "winpthreads|mingw-w64 project|Permission is hereby granted, free of charge|Lockless Inc." ;;
  MinGW-w64) echo "MinGW-w64|Names of the copyright holders must not be used to endorse" ;;
  gdtoa) echo "Lucent Technologies|LUCENT DISCLAIMS ALL WARRANTIES|David M. Gay" ;;
  esac
}
# The notices' text with the lines joined, whatever their indentation and line ends.
tr -d '\r' <"$notices" | sed -E 's/^ \.?$//; s/^ +//' | tr '\n' ' ' | tr -s ' ' >"$work/notices"
for w in $works; do
  IFS='|' read -ra wanted <<<"$(phrases "$w")"
  for phrase in "${wanted[@]}"; do
    grep -qF -- "$phrase" "$work/notices" ||
      fail "$(basename "$notices") lacks \"$phrase\", for $w, which is in the programs of $build"
  done
done
echo "$(basename "$notices") names every work in the programs of $(basename "$build"): $works"
