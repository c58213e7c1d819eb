#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds Murvel and runs every test:
#  - the Windows programs, cross-built for x86-64 and i686; the x86-64 tests under Wine;
#  - the physics as a 32-bit x86 Linux program under qemu-i386;
#  - a normal Linux build with the end-to-end tests on X and on weston (the Linux program,
#    at scale 1 and 2, and the Windows program under Wine), the inspection of both Windows
#    programs and the 32-bit physics' results compared with the 64-bit ones;
#  - murvel-lab's sweeps on a one-node Slurm cluster started and ended here (tests/slurm);
#  - the same Linux tests without the end-to-end ones under AddressSanitizer with
#    UndefinedBehaviorSanitizer;
#  - the 32-bit Windows programs in an emulated i386 machine under a 32-bit Wine (its tests,
#    the end-to-end checks, the fixed states' bits, the start on a processor without SSE2);
#  - the fuzz targets (Clang's libFuzzer with both sanitizers), each for a bounded time;
#  - the threaded tests and the stress test under ThreadSanitizer;
#  - the packages: the .deb through lintian, man --warnings and appstreamcli, the two zips
#    by their contents.
# Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
murvel_install_deps test

jobs=${MURVEL_JOBS:-2}

# The emulated i386 machine (scripts/guest) builds in the background, at a lower priority,
# while the stages before its own run: some 10 minutes the first time, nothing once cached.
mkdir -p build
setsid nice -n 10 timeout 3600 scripts/guest/build.sh >build/guest-build.log 2>&1 &
guest_build=$!
trap 'kill -- -$guest_build 2>/dev/null || true' EXIT

# configure_and_build PRESET [CMAKE-ARGUMENTS...] [-- TARGET...]
configure_and_build() {
  local preset=$1
  shift
  local args=() targets=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do
    args+=("$1")
    shift
  done
  [ "${1:-}" = -- ] && shift && targets=("$@")
  cmake --preset "$preset" "${args[@]}" >/dev/null
  if [ ${#targets[@]} -gt 0 ]; then
    cmake --build --preset "$preset" -j"$jobs" --target "${targets[@]}"
  else
    cmake --build --preset "$preset" -j"$jobs"
  fi
}

# The builds of the later stages (the sanitizers', the fuzz targets' and the release build)
# compile in the background from the start, at the lowest priority: the stages before
# theirs spend much of their time waiting on Wine, X servers and the emulated machine, and
# the compiles take the processors then, yielding them whenever a test wants them. Each of
# those stages waits for its own build (wait_for_build); a failed build shows its log there.
build_fuzz() {
  CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMURVEL_FUZZ=ON -DMURVEL_BUILD_BENCH=OFF >/dev/null
  cmake --build build/fuzz -j"$jobs" --target parse_divisor_fuzz window_proc_fuzz edit_box_fuzz \
    sdl_events_fuzz
}
# Each of these starts threads of its own; the VCL stand-in's tests run on one thread only.
build_tsan() {
  configure_and_build linux-tsan -- kernel_tests gdi_tests user_tests display_tests \
    program_tests program_edit_tests stress_tests murvel-lab lab_cli_tests
}
later_build() { # NAME COMMAND...: a build whose end the stages see by its mark in build/later
  local name=$1
  shift
  if "$@" >"build/later/$name.log" 2>&1; then
    touch "build/later/$name.done"
  else
    touch "build/later/$name.failed"
  fi
}
rm -rf build/later
mkdir -p build/later
# In a session of their own, to be ended with it. Where the kernel groups the processes of a
# session for its scheduler (autogroup), a process's nice counts only within its own group,
# so the group's nice is set too: otherwise the builds would take half of the processors
# from the tests and the emulated machine's build, whose groups get equal shares.
setsid bash -c "
  echo 19 >/proc/self/autogroup 2>/dev/null || true
  renice -n 19 -p \$\$ >/dev/null
  $(declare -f configure_and_build later_build build_fuzz build_tsan)
  jobs=$jobs
  later_build asan configure_and_build linux-asan
  later_build fuzz build_fuzz
  later_build tsan build_tsan
  later_build release configure_and_build linux-release
" </dev/null &
later_builds=$!
trap 'kill -- -$guest_build 2>/dev/null || true; kill -- -$later_builds 2>/dev/null || true' EXIT

# wait_for_build NAME: until the background build NAME has ended; its log if it failed.
wait_for_build() {
  local name=$1
  while [ ! -e "build/later/$name.done" ] && [ ! -e "build/later/$name.failed" ] &&
    kill -0 "$later_builds" 2>/dev/null; do
    sleep 1
  done
  if [ ! -e "build/later/$name.done" ]; then
    echo "the $name build failed; the end of its log (build/later/$name.log):"
    tail -n 60 "build/later/$name.log" 2>/dev/null || echo "(no log)"
    exit 1
  fi
  echo "(built in the background: build/later/$name.log)"
}

echo "== Windows builds (MinGW-w64): x86-64 and i686"
configure_and_build windows-x86_64
# The 32-bit program and its tests run in the emulated i386 machine below.
configure_and_build windows-i686

echo "== the x86-64 Windows tests under Wine"
scripts/with-wine.sh --prefix "$PWD/build/wineprefix" \
  bash -c 'cd build/windows-x86_64 && ctest --output-on-failure'

echo "== the physics as a 32-bit x86 program under qemu-i386"
configure_and_build linux-physics-i686
(cd build/linux-physics-i686 && ctest --output-on-failure -j"$jobs")

echo "== normal build (with the end-to-end tests on X servers of their own)"
configure_and_build linux-normal \
  -DMURVEL_WINDOWS_PROGRAM="$PWD/build/windows-x86_64/murvel.exe" \
  -DMURVEL_WINDOWS_PROGRAM_I686="$PWD/build/windows-i686/murvel.exe" \
  -DMURVEL_I686_BITS="$PWD/build/linux-physics-i686/step_bits.bin" \
  -DMURVEL_I686_LAB_RECORD="$PWD/build/linux-physics-i686/lab_record" \
  -DMURVEL_WINDOWS_LAB_RECORD="$PWD/build/windows-x86_64/lab_record"
(cd build/linux-normal && ctest --output-on-failure -j"$jobs")

echo "== murvel-lab on a one-node Slurm cluster of its own (daemons, ports and state in build/)"
tests/slurm/cluster_test.sh build/linux-normal/lab/murvel-lab build/linux-normal/slurm

echo "== the 32-bit Windows programs in an emulated i386 machine, under its 32-bit Wine"
wait $guest_build || {
  echo "the machine's build failed; the end of its log (build/guest-build.log):"
  tail -n 40 build/guest-build.log
  exit 1
}
scripts/guest/run-tests.sh

# The end-to-end tests run the program on X; under the sanitizers the X libraries' own
# findings would drown the program's, so those builds leave them out.
echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
wait_for_build asan
(cd build/linux-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --output-on-failure -j"$jobs" -LE 'e2e|windows')

echo "== fuzz targets (Clang's libFuzzer with ASan and UBSan), each for about 20 s"
# (the window procedure, the slowest, for some 20 000 inputs instead: up to 300 s)
wait_for_build fuzz
(cd build/fuzz && ctest --output-on-failure -j"$jobs" -L fuzz)

echo "== ThreadSanitizer build (the tests that run more than one thread, and the stress test)"
wait_for_build tsan
# murvel-lab's sweeps run on threads of their own (its progress test is only long there).
(cd build/linux-tsan && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --output-on-failure -j"$jobs" \
    -L 'kernel_tests|gdi_tests|user_tests|display_tests|program_tests|stress|lab_cli' -LE e2e \
    -E 'LabCli.ProgressShowsOnATerminalOnly')
echo "== packages: the .deb (lintian, man --warnings, appstreamcli validate) and the zips"
wait_for_build release
# cpack builds the whole project before it installs; the 32-bit build has its program only.
cmake --preset windows-i686 -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
for build in linux-release windows-x86_64 windows-i686; do
  rm -rf "build/$build/packages"
  (cd "build/$build" && cpack >/dev/null)
done
tests/packages/check_packages.sh deb build/linux-release/packages/murvel_*_amd64.deb
for zip in build/windows-x86_64/packages/*.zip build/windows-i686/packages/*.zip; do
  tests/packages/check_packages.sh zip "$zip"
done
echo "all tests passed"
