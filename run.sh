#!/usr/bin/env bash
# Installs what is missing, builds the Release configuration and starts Murvel.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
murvel_install_deps run

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DMURVEL_BUILD_TESTS=OFF \
  -DMURVEL_BUILD_BENCH=OFF >/dev/null
cmake --build build/release -j"${MURVEL_JOBS:-2}"

exec build/release/murvel
