#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The worker's steps per second, frames shown and not, of the Windows program under Wine
# beside the Linux program's, on one X server in one run: the two are run in turn, several
# times, so that a change in the machine's own speed touches both alike. The Linux program
# is measured on the headless display and on the SDL display of the same X server Wine draws
# on.
#
#   bench/wine_vs_linux.sh [TIMES] [ROUNDS]
#
# Builds what it needs first (presets windows-x86_64 and linux-bench, target worker_speed).
set -euo pipefail
cd "$(dirname "$0")/.."
times=${1:-3}
rounds=${2:-12}

cmake -S . -B build/bench-windows-x86_64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DMURVEL_BUILD_TESTS=OFF -DMURVEL_BUILD_BENCH=ON >/dev/null
cmake --build build/bench-windows-x86_64 -j2 --target worker_speed >/dev/null
cmake --preset linux-bench >/dev/null
cmake --build --preset linux-bench --target worker_speed >/dev/null

scripts/with-wine.sh --prefix "$PWD/build/wineprefix-bench" bash -c '
  for i in $(seq 1 '"$times"'); do
    printf "wine64, Windows build:   "; "$MURVEL_WINE64" build/bench-windows-x86_64/bench/worker_speed.exe '"$rounds"'
    printf "Linux, SDL display:      "; MURVEL_DISPLAY=sdl build/linux-bench/bench/worker_speed '"$rounds"'
    printf "Linux, headless display: "; MURVEL_DISPLAY=headless build/linux-bench/bench/worker_speed '"$rounds"'
  done'
