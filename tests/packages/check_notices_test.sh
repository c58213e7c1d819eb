#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The notices check itself, on copies of a Linux build's link maps and dependency files: it
# passes the real package, and fails on notices that lack a work's licence, on a program
# that links a static library of a package whose headers alone need no notice, and on one
# that links a library of a package it cannot place.
#   check_notices_test.sh BUILD-FOLDER PACKAGE.deb
set -u
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "$1")
deb=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# expect WANT-STATUS PATTERN NOTICES: runs the check on $work/build.
expect() {
  said=$("$here/check_notices.sh" "$work/build" "$3" 2>&1)
  status=$?
  if [ "$1" = pass ]; then
    [ $status = 0 ] || fail "the check failed on $3: $said"
  else
    [ $status != 0 ] || fail "the check passed where it should fail with /$2/"
    echo "$said" | grep -qE -- "$2" || fail "the check said '$said', not /$2/"
  fi
}
fixture() { # a fresh copy of the build's maps and dependency files
  rm -rf "$work/build"
  mkdir -p "$work/build"
  cp "$build"/murvel.map "$build"/murvel-lab.map "$work/build/"
  (cd "$build" && find . -name '*.d' -path '*/CMakeFiles/*.dir/*' -not -path './tests/*' |
    cpio -pdm --quiet "$work/build")
  # The copies of CLI11's and xxHash's headers are named by the build's own folder.
  find "$work/build" -name '*.d' -exec sed -i "s|$build/|$work/build/|g" {} +
}
# link ARCHIVE(MEMBER): the map of murvel says that it took MEMBER of ARCHIVE.
link() {
  sed -i "s|^Archive member included to satisfy reference by file (symbol)\$|&\n\n$1\n                              main.cpp.o (a_symbol)|" \
    "$work/build/murvel.map"
}

fixture
expect pass "" "$deb"
expect fail 'lacks "CLI11", for CLI11' "$(dirname "$here")/../LICENSE"
link "/usr/lib/x86_64-linux-gnu/libpng16.a(png.o)"
expect fail 'libpng16.a \(from the package libpng-dev\) is linked into' "$deb"
fixture
link "/usr/lib/x86_64-linux-gnu/libgtest.a(gtest-all.cc.o)"
expect fail 'libgtest.a \(from the package libgtest-dev\) is in the programs' "$deb"
[ "$failed" = 0 ] && echo "the notices check: all cases pass"
exit $failed
