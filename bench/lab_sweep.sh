#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# murvel-lab's sweep of 16 runs on 1, 2, 4 ... cores: the wall time of each, best of a few
# tries, and its speed-up over one core. The machine's other work shows in the figures, so
# run it on an idle machine for a clean reading.
#
#   bench/lab_sweep.sh [PROGRAM [STEPS [TRIES]]]   (default build/linux-bench/lab/murvel-lab)
set -euo pipefail
cd "$(dirname "$0")/.."
lab=${1:-build/linux-bench/lab/murvel-lab}
steps=${2:-400000}
tries=${3:-3}
if [ ! -x "$lab" ]; then
  cmake --preset linux-bench >/dev/null
  cmake --build --preset linux-bench -j2 --target murvel-lab
  lab=build/linux-bench/lab/murvel-lab
fi
cores=$(nproc)
one=""
for jobs in 1 2 4 8 16; do
  [ "$jobs" -le "$cores" ] || break
  best=""
  for _ in $(seq "$tries"); do
    start=$(date +%s.%N)
    "$lab" --seeds 1-16 --steps "$steps" --every 1000 --summary --jobs "$jobs" >/dev/null
    end=$(date +%s.%N)
    t=$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')
    if [ -z "$best" ] || awk -v t="$t" -v b="$best" 'BEGIN { exit !(t < b) }'; then best=$t; fi
  done
  [ -n "$one" ] || one=$best
  printf '%2d jobs: %7.3f s   speed-up %5.2f (ideal %d)\n' "$jobs" "$best" \
    "$(awk -v a="$one" -v b="$best" 'BEGIN { print a / b }')" "$jobs"
done
