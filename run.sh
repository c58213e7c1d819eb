#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds the Release configuration and starts Murvel.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/display-check.sh
murvel_check_display || exit 1
. scripts/deps.sh
murvel_install_deps run

# A warm start builds nothing: when no file of the source tree is newer than the stamp of
# the last build that ran to its end, neither CMake nor make is asked (their checks alone
# take most of a second). The stamp is dated before the build starts, so that a file
# changed while it ran is still seen next time.
build=build/linux-release
stamp=$build/.run-stamp
if [ ! -x "$build/murvel" ] || [ ! -e "$stamp" ] ||
  [ -n "$(find . \( -path ./build -o -path ./.git \) -prune -o -newer "$stamp" -print -quit)" ]; then
  mkdir -p "$build"
  touch "$stamp.new"
  cmake --preset linux-release >/dev/null
  cmake --build --preset linux-release -j"${MURVEL_JOBS:-2}"
  mv "$stamp.new" "$stamp"
fi

exec "$build/murvel"
