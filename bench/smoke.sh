#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs every benchmark of a built linux-bench tree once, as briefly as each allows, so that
# a benchmark that no longer builds, crashes or fails shows in the tests. The figures are
# thrown away: speed is read from full runs (docs/speed.md), never from this one.
#
#   bench/smoke.sh BUILD-DIR
set -euo pipefail
build=${1:?usage: bench/smoke.sh BUILD-DIR}
[ -x "$build/bench/bench" ] || { echo "bench/smoke.sh: no $build/bench/bench" >&2; exit 1; }
# The program's own benchmarks run on the headless display, as they do by hand.
export MURVEL_DISPLAY=headless
# A minimal time per benchmark: each runs its fewest iterations once.
"$build/bench/bench" --benchmark_min_time=0.001 --benchmark_repetitions=1 >/dev/null
echo "bench: every benchmark ran"
"$build/bench/worker_speed" 1 >/dev/null
echo "bench: worker_speed ran"
