#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The 32-bit Windows program run for real: the i686 builds' test programs and murvel.exe
# under the 32-bit Wine of an emulated i386 machine (build.sh makes it, boot.sh boots it).
#  - simulation_tests, rendering_tests and program_tests (windows-i686) in the machine;
#  - the end-to-end checks of tests/e2e_wine, built as a 32-bit Linux program, on the
#    32-bit murvel.exe in the machine, its starting picture held against the Linux
#    build's and the x86-64 program's as the 64-bit run of the same checks kept them;
#  - the fixed states stepped by the 32-bit program in the machine, and by the 64-bit
#    program (step_bits_tests.exe under wine64 here) to the same bits;
#  - the machine booted again with a processor without SSE2, where murvel.exe must say that
#    it needs SSE2 and exit with code 1.
# Builds what it needs that is not built yet; exits non-zero on any failure.
#
#   scripts/guest/run-tests.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
jobs=${MURVEL_JOBS:-2}
limit=${MURVEL_GUEST_RUN_LIMIT:-2400}
stage_began=$(date +%s)
say() { echo "guest: $*"; }

machine=$(scripts/guest/build.sh)

# What goes in: the Windows builds, the 32-bit end-to-end program, and the pictures of the
# 64-bit run of the end-to-end checks.
for preset in windows-i686 windows-x86_64; do
  [ -f "build/$preset/CMakeCache.txt" ] || cmake --preset "$preset" >/dev/null
done
cmake --build --preset windows-i686 -j"$jobs"
cmake --build --preset windows-x86_64 -j"$jobs" --target step_bits_tests
cmake --preset linux-physics-i686 -DMURVEL_GUEST_SYSROOT="$machine/sysroot" >/dev/null
cmake --build --preset linux-physics-i686 -j"$jobs" --target e2e_wine_tests
pictures=build/linux-normal/tests/e2e_wine/session
if [ ! -f "$pictures/linux-start.png" ] || [ ! -f "$pictures/windows-start.png" ]; then
  say "no pictures of the 64-bit end-to-end run yet: running it (the e2e_wine test)"
  cmake --preset linux-normal -DMURVEL_WINDOWS_PROGRAM="$root/build/windows-x86_64/murvel.exe" \
    >/dev/null
  cmake --build --preset linux-normal -j"$jobs" --target e2e_wine_tests
  (cd build/linux-normal && ctest --output-on-failure -L e2e_wine)
fi

run=$root/build/guest-run
rm -rf "$run"
mkdir -p "$run/tests/in" "$run/tests/out" "$run/sse2/in" "$run/sse2/out"
cp build/windows-i686/murvel.exe build/windows-i686/tests/{simulation_tests,rendering_tests,program_tests,step_bits_writer}.exe \
  build/linux-physics-i686/tests/e2e_wine_tests shell/icon/mainicon.txt "$run/tests/in/"
cp "$pictures/linux-start.png" "$run/tests/in/linux-start.png"
cp "$pictures/windows-start.png" "$run/tests/in/x86_64-start.png"
cp scripts/guest/job-tests.sh "$run/tests/job.sh"
cp build/windows-i686/murvel.exe "$run/sse2/in/"
cp scripts/guest/job-sse2.sh "$run/sse2/job.sh"

# The results of one program of the machine's, as GoogleTest counts them.
counts() {
  local log=$1
  local passed skipped failed
  passed=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) test.*/\1/p' "$log" | tail -1)
  skipped=$(sed -n 's/^\[  SKIPPED \] \([0-9]*\) test.*/\1/p' "$log" | tail -1)
  failed=$(sed -n 's/^\[  FAILED  \] \([0-9]*\) test.*/\1/p' "$log" | tail -1)
  echo "${passed:-0} passed, ${skipped:-0} skipped, ${failed:-0} failed"
}

failed=0
say "booting the machine $(basename "$machine") for the tests"
began=$(date +%s)
scripts/guest/boot.sh --dir "$machine" --share "$run/tests" --log "$run/tests/serial.log" \
  --limit "$limit" || failed=1
say "the tests' run took $(($(date +%s) - began)) s"
if [ -f "$run/tests/out/results" ]; then
  while read -r name status seconds; do
    verdict=passed
    [ "$status" = 0 ] || verdict="FAILED (exit code $status)"
    say "  $name: $verdict in $seconds s: $(counts "$run/tests/out/$name.log")"
    if [ "$status" != 0 ]; then
      echo "---- the end of $run/tests/out/$name.log"
      tail -n 80 "$run/tests/out/$name.log"
      echo "----"
    fi
  done <"$run/tests/out/results"
  grep -h '^\[ e2e_wine \].*differ' "$run/tests/out/e2e_wine.log" 2>/dev/null | sed 's/^/guest:   /'
fi

# The fixed states: the 32-bit program's record, stepped again by the 64-bit program.
if [ -s "$run/tests/out/step_bits.bin" ]; then
  say "the 64-bit program steps the 32-bit program's fixed states"
  if scripts/with-wine.sh --prefix "$root/build/wineprefix" env \
    MURVEL_I686_BITS="Z:$run/tests/out/step_bits.bin" /usr/lib/wine/wine64 \
    build/windows-x86_64/tests/step_bits_tests.exe >"$run/step_bits_tests.log" 2>&1; then
    say "  step_bits_tests.exe (x86-64): $(counts "$run/step_bits_tests.log")"
  else
    say "  step_bits_tests.exe (x86-64) FAILED:"
    tail -n 40 "$run/step_bits_tests.log"
    failed=1
  fi
else
  say "the 32-bit program wrote no record of the fixed states"
  failed=1
fi

say "booting the machine with a processor without SSE2 (pentium3)"
began=$(date +%s)
if scripts/guest/boot.sh --dir "$machine" --share "$run/sse2" --log "$run/sse2/serial.log" \
  --limit 900 --cpu pentium3; then
  grep -a '^guest: ' "$run/sse2/serial.log" | sed 's/^/  /'
else
  grep -a '^guest: ' "$run/sse2/serial.log" | sed 's/^/  /' || true
  failed=1
fi
say "the SSE2 run took $(($(date +%s) - began)) s; the screen: $run/sse2/out/sse2-message.png"

say "the stage took $(($(date +%s) - stage_began)) s; logs in $run"
[ $failed = 0 ] || { say "FAILED"; exit 1; }
