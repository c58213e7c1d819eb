#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The worker's steps per second with frames shown, at scale 1 and at scale 2 on the SDL
# display, in turn on one X server (DISPLAY, or an Xvfb of its own), so that both see the
# same machine: BM_WorkerStepsPerSecond run ROUNDS times at each scale, alternately. Prints
# each run's figures and the median of each scale's visible share.
# Usage: bench/scale_visible_share.sh [ROUNDS]   (after building the linux-bench preset)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds="${1:-5}"
bench=build/linux-bench/bench/bench
[ -x "$bench" ] || { echo "build the linux-bench preset first" >&2; exit 1; }
if [ -z "${DISPLAY:-}" ]; then
  numfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$numfile" 2>/dev/null &
  xvfb=$!
  trap 'kill "$xvfb"; rm -f "$numfile"' EXIT
  for _ in $(seq 100); do [ -s "$numfile" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -n1 "$numfile")"
fi
declare -A shares
for ((i = 0; i < rounds; i++)); do
  for scale in 1 2; do
    line=$(MURVEL_DISPLAY=sdl MURVEL_SCALE=$scale "$bench" --benchmark_filter=BM_WorkerStepsPerSecond \
      --benchmark_format=csv 2>/dev/null | grep '^"BM_WorkerStepsPerSecond')
    echo "scale $scale: $line"
    share=$(echo "$line" | cut -d, -f12) # visible_share_percent
    shares[$scale]+="$share "
  done
done
for scale in 1 2; do
  median=$(printf '%s\n' ${shares[$scale]} | sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}')
  echo "scale $scale: median visible share ${median}%"
done
