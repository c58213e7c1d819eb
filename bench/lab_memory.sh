#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# murvel-lab's peak memory (the resident set, as /usr/bin/time reports it) for a single run
# of many rows and for a sweep of many runs: it should not grow with either.
#
#   bench/lab_memory.sh [PROGRAM [ROWS [RUNS]]]   (default build/linux-bench/lab/murvel-lab,
#                                                 10000000 rows, 1000000 runs)
set -euo pipefail
cd "$(dirname "$0")/.."
lab=${1:-build/linux-bench/lab/murvel-lab}
rows=${2:-10000000}
runs=${3:-1000000}
if [ ! -x "$lab" ]; then
  cmake --preset linux-bench >/dev/null
  cmake --build --preset linux-bench -j2 --target murvel-lab
  lab=build/linux-bench/lab/murvel-lab
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
peak() { # LABEL COMMAND...: the command's peak resident set in MB and its wall time
  local label=$1
  shift
  /usr/bin/time -f '%M %e' -o "$out/time" "$@" >/dev/null
  read -r kb seconds <"$out/time"
  printf '%-44s %8.1f MB  %7.1f s\n' "$label" "$(awk -v k="$kb" 'BEGIN { print k / 1024 }')" \
    "$seconds"
}
# The rows go to a file, as they would in use (to /dev/null they would cost no disk).
peak "one run, $rows rows" "$lab" --seed 1 --steps "$rows" --every 1 --out "$out/run.csv"
echo "  ($(du -m "$out/run.csv" | cut -f1) MB of CSV)"
rm -f "$out/run.csv"
peak "a sweep of $runs runs (--summary)" "$lab" --seeds "1-$runs" --steps 2 --every 1 \
  --summary --out "$out/sweep.csv"
rm -f "$out/sweep.csv"
# A sweep of long runs: each run's rows go on as they are made, not at its end.
peak "a sweep of 4 runs of $((rows / 4)) rows" "$lab" --seeds 1-4 --steps "$((rows / 4))" \
  --every 1 --jobs 4 --out "$out/sweep.csv"
