#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds the Release configuration and starts Murvel.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/display-check.sh
murvel_check_display || exit 1
. scripts/deps.sh
murvel_install_deps run

cmake --preset linux-release >/dev/null
cmake --build --preset linux-release -j"${MURVEL_JOBS:-2}"

exec build/linux-release/murvel
