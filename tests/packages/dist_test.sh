#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The source release builds: the dist target of a build folder writes murvel-VERSION.tar.gz,
# which must hold exactly the files git tracks in HEAD, under murvel-VERSION/; unpacked in a
# folder of its own, it configures and builds the programs (linux-release), which start.
#
#   dist_test.sh BUILD-FOLDER [WORK-FOLDER]   (default build/dist-test)
#
# A BUILD-FOLDER not configured yet is configured there (the linux-release preset's
# settings; the dist target needs no build), so that the test need not share another
# stage's build folder.
set -euo pipefail
fail() { echo "dist test: $*" >&2; exit 1; }
[ $# -ge 1 ] || fail "usage: $0 BUILD-FOLDER [WORK-FOLDER]"
source_dir=$(realpath "$(dirname "$0")/../..")
build=$(realpath -m "$1")
work=$(realpath -m "${2:-$source_dir/build/dist-test}")
version=$(sed -n 's/^project(Murvel VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
[ -n "$version" ] || fail "no version in CMakeLists.txt"
name=murvel-$version

if [ ! -f "$build/CMakeCache.txt" ]; then
  (cd "$source_dir" && cmake --preset linux-release -B "$build" >/dev/null) ||
    fail "cannot configure $build"
fi
cmake --build "$build" --target dist >/dev/null
tarball=$build/$name.tar.gz
[ -f "$tarball" ] || fail "the dist target wrote no $tarball"
listed=$(tar -tzf "$tarball" | grep -v '/$' | sort)
tracked=$(git -C "$source_dir" ls-tree -r --name-only HEAD | sed "s|^|$name/|" | sort)
[ "$listed" = "$tracked" ] ||
  fail "$(basename "$tarball") holds other files than HEAD's: $(diff <(echo "$tracked") <(echo "$listed") | head -n 10)"
outside=$(tar -tzf "$tarball" | grep -v "^$name/" || true)
[ -z "$outside" ] || fail "entries outside $name/: $outside"

rm -rf "$work"
mkdir -p "$work"
tar -xzf "$tarball" -C "$work"
(cd "$work/$name" && cmake --preset linux-release >"$work/configure.log" 2>&1) ||
  { tail -n 20 "$work/configure.log"; fail "the unpacked source does not configure"; }
cmake --build "$work/$name/build/linux-release" -j"${MURVEL_JOBS:-2}" >"$work/build.log" 2>&1 ||
  { tail -n 30 "$work/build.log"; fail "the unpacked source does not build"; }
[ -x "$work/$name/build/linux-release/murvel" ] || fail "the unpacked source built no murvel"
got=$("$work/$name/build/linux-release/lab/murvel-lab" --version)
[ "$got" = "murvel-lab $version" ] || fail "the built murvel-lab --version says '$got'"
"$work/$name/build/linux-release/lab/murvel-lab" --seed 1 --steps 1000 --digest >/dev/null ||
  fail "the built murvel-lab does not run"
echo "$(basename "$tarball"): $(echo "$listed" | wc -l) files under $name/, builds and runs"
rm -rf "$work"
