#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds Murvel and runs its tests, stage by stage:
#
#   ./test.sh             every stage but quick, in order (what CI runs)
#   ./test.sh STAGE...    the stages named, in the order below
#   ./test.sh --list      the stages, one a line, with what each covers
#
# Exits non-zero on any failure. docs/testing.md says what each stage covers and costs.
set -euo pipefail
cd "$(dirname "$0")"

# The stages in the order they run; each is the function stage_NAME below.
stages_all="windows i386 normal slurm guest asan fuzz tsan bench packages"
describe_stage() {
  case $1 in
  quick) echo "the normal build's unit tests, no end-to-end tests, no emulators (the loop of a change)" ;;
  windows) echo "the Windows programs cross-built for x86-64 and i686; the x86-64 tests under Wine" ;;
  i386) echo "the physics as a 32-bit x86 Linux program under qemu-i386" ;;
  normal) echo "the normal Linux build with every test, the end-to-end ones on X and on weston" ;;
  slurm) echo "murvel-lab's sweeps on a one-node Slurm cluster started and ended here" ;;
  guest) echo "the 32-bit Windows programs in an emulated i386 machine under its 32-bit Wine" ;;
  asan) echo "the Linux tests but the end-to-end ones under AddressSanitizer and UBSan" ;;
  fuzz) echo "the fuzz targets (libFuzzer with ASan and UBSan), each for a bounded time" ;;
  tsan) echo "the threaded tests and the stress test under ThreadSanitizer" ;;
  bench) echo "every benchmark built and run once, briefly, so that none can rot" ;;
  packages) echo "the .deb and the zips: their checks, notices, a clean-root install, reproducibility, the source release" ;;
  *) return 1 ;;
  esac
}

if [ "${1:-}" = --list ]; then
  for s in quick $stages_all; do
    printf '%-9s %s\n' "$s" "$(describe_stage "$s")"
  done
  exit 0
fi
wanted=""
for s in "$@"; do
  describe_stage "$s" >/dev/null || {
    echo "test.sh: no stage \"$s\" (./test.sh --list names them)" >&2
    exit 2
  }
  wanted="$wanted $s"
done
[ -n "$wanted" ] || wanted=" $stages_all"
wants() { case " $wanted " in *" $1 "*) return 0 ;; esac; return 1; }

. scripts/deps.sh
only_light=yes
for s in $wanted; do
  case $s in quick | bench) ;; *) only_light=no ;; esac
done
if [ $only_light = yes ]; then
  murvel_install_deps quick
else
  murvel_install_deps test
fi

jobs=${MURVEL_JOBS:-2}
mkdir -p build
background=()
trap 'for p in "${background[@]}"; do kill -- -"$p" 2>/dev/null || true; done' EXIT

# The emulated i386 machine (scripts/guest) builds in the background, at a lower priority,
# while the stages before its own run: some 10 minutes the first time, nothing once cached.
if wants guest; then
  setsid nice -n 10 timeout 3600 scripts/guest/build.sh >build/guest-build.log 2>&1 &
  guest_build=$!
  background+=("$guest_build")
fi
# The clean Debian 12 root the .deb is installed in (scripts/cleanroot), in the background
# too: a minute or two the first time, nothing once cached.
if wants packages; then
  setsid nice -n 10 timeout 1800 scripts/cleanroot/build.sh >build/cleanroot-build.log 2>&1 &
  cleanroot_build=$!
  background+=("$cleanroot_build")
fi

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

# The builds of the later stages (the sanitizers', the fuzz targets', the benchmarks' and
# the release build) compile in the background from the start, at the lowest priority: the
# stages before theirs spend much of their time waiting on Wine, X servers and the emulated
# machine, and the compiles take the processors then, yielding them whenever a test wants
# them. Each of those stages waits for its own build (wait_for_build); a failed build shows
# its log there.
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
later=""
wants asan && later="$later
  later_build asan configure_and_build linux-asan"
wants fuzz && later="$later
  later_build fuzz build_fuzz"
wants tsan && later="$later
  later_build tsan build_tsan"
wants bench && later="$later
  later_build bench configure_and_build linux-bench"
wants packages && later="$later
  later_build release configure_and_build linux-release
  later_build repro env MURVEL_JOBS=$jobs tests/packages/reproducible.sh build build/repro
  later_build dist env MURVEL_JOBS=$jobs tests/packages/dist_test.sh build/dist-configure build/dist-test"
if [ -n "$later" ]; then
  # In a session of their own, to be ended with it. Where the kernel groups the processes of
  # a session for its scheduler (autogroup), a process's nice counts only within its own
  # group, so the group's nice is set too: otherwise the builds would take half of the
  # processors from the tests and the emulated machine's build, whose groups get equal
  # shares.
  setsid bash -c "
    echo 19 >/proc/self/autogroup 2>/dev/null || true
    renice -n 19 -p \$\$ >/dev/null
    $(declare -f configure_and_build later_build build_fuzz build_tsan)
    jobs=$jobs
    $later
  " </dev/null &
  later_builds=$!
  background+=("$later_builds")
fi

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

# The tests that need neither an X server, nor Wine, nor an emulator, nor the other builds'
# records: everything in the normal build but the end-to-end tests, the inspection of the
# Windows programs and the two soaks (minutes of random actions and of minimise cycles),
# which the normal stage runs.
stage_quick() {
  configure_and_build linux-normal
  (cd build/linux-normal && ctest --output-on-failure -j"$jobs" -LE 'e2e|e2e_wine|windows_exe' \
    -E 'HandlesAndMemoryStayFlat|^StressTest\.')
}

stage_windows() {
  configure_and_build windows-x86_64
  # The 32-bit program and its tests run in the emulated i386 machine (the guest stage).
  configure_and_build windows-i686
  echo "-- the x86-64 Windows tests under Wine"
  scripts/with-wine.sh --prefix "$PWD/build/wineprefix" \
    bash -c 'cd build/windows-x86_64 && ctest --output-on-failure'
}

stage_i386() {
  configure_and_build linux-physics-i686
  (cd build/linux-physics-i686 && ctest --output-on-failure -j"$jobs")
}

# The normal build takes what the stages before it made, where they ran: the Windows
# programs (run under Wine and inspected) and the records of the 32-bit and Windows builds
# (held against its own).
stage_normal() {
  local given=()
  [ -f build/windows-x86_64/murvel.exe ] &&
    given+=(-DMURVEL_WINDOWS_PROGRAM="$PWD/build/windows-x86_64/murvel.exe")
  [ -f build/windows-i686/murvel.exe ] &&
    given+=(-DMURVEL_WINDOWS_PROGRAM_I686="$PWD/build/windows-i686/murvel.exe")
  [ -f build/linux-physics-i686/step_bits.bin ] &&
    given+=(-DMURVEL_I686_BITS="$PWD/build/linux-physics-i686/step_bits.bin")
  [ -d build/linux-physics-i686/lab_record ] &&
    given+=(-DMURVEL_I686_LAB_RECORD="$PWD/build/linux-physics-i686/lab_record")
  [ -d build/windows-x86_64/lab_record ] &&
    given+=(-DMURVEL_WINDOWS_LAB_RECORD="$PWD/build/windows-x86_64/lab_record")
  configure_and_build linux-normal "${given[@]}"
  (cd build/linux-normal && ctest --output-on-failure -j"$jobs")
}

# Its daemons, ports, keys and state under build/linux-normal/slurm, all ended afterwards.
stage_slurm() {
  configure_and_build linux-normal -- murvel-lab
  tests/slurm/cluster_test.sh build/linux-normal/lab/murvel-lab build/linux-normal/slurm
}

stage_guest() {
  wait "$guest_build" || {
    echo "the machine's build failed; the end of its log (build/guest-build.log):"
    tail -n 40 build/guest-build.log
    exit 1
  }
  scripts/guest/run-tests.sh
}

# The end-to-end tests run the program on X; under the sanitizers the X libraries' own
# findings would drown the program's, so those builds leave them out.
stage_asan() {
  wait_for_build asan
  (cd build/linux-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --output-on-failure -j"$jobs" -LE 'e2e|windows')
  # Two end-to-end tests of what frees memory under a running worker do run under them
  # (about 35 s): another client destroying the window, and the menu opened 100 times under
  # load; the X libraries' own lasting allocations are suppressed, the program's are checked.
  (cd build/linux-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    LSAN_OPTIONS=suppressions="$PWD/../../tests/e2e/lsan_x_libraries.supp" \
    ctest --output-on-failure -R '^(DestroyedWindow|MenuUnderLoad)\.')
}

# Each for about 20 s; the window procedure, the slowest, for some 20 000 inputs instead
# (up to 300 s).
stage_fuzz() {
  wait_for_build fuzz
  (cd build/fuzz && ctest --output-on-failure -j"$jobs" -L fuzz)
}

# murvel-lab's sweeps run on threads of their own (its progress test is only long there).
stage_tsan() {
  wait_for_build tsan
  (cd build/linux-tsan && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    ctest --output-on-failure -j"$jobs" \
    -L 'kernel_tests|gdi_tests|user_tests|display_tests|program_tests|stress|lab_cli' -LE e2e \
    -E 'LabCli.ProgressShowsOnATerminalOnly')
}

# Speed is never asserted; this only proves that every benchmark still builds and runs.
stage_bench() {
  wait_for_build bench
  bench/smoke.sh build/linux-bench
}

stage_packages() {
  wait_for_build release
  # cpack builds the whole project before it installs; the 32-bit build has its program only.
  [ -f build/windows-x86_64/CMakeCache.txt ] || configure_and_build windows-x86_64
  [ -f build/windows-i686/CMakeCache.txt ] || configure_and_build windows-i686
  cmake --preset windows-i686 -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
  local build zip
  for build in linux-release windows-x86_64 windows-i686; do
    rm -rf "build/$build/packages"
    (cd "build/$build" && cpack >/dev/null)
  done
  tests/packages/check_packages.sh deb build/linux-release/packages/murvel_*_amd64.deb
  for zip in build/windows-x86_64/packages/*.zip build/windows-i686/packages/*.zip; do
    tests/packages/check_packages.sh zip "$zip"
  done
  echo "-- every package's notices against what its programs are made of"
  for build in linux-release windows-x86_64 windows-i686; do
    tests/packages/check_notices.sh "build/$build" \
      "$(ls build/$build/packages/*.deb build/$build/packages/*.zip 2>/dev/null)"
  done
  tests/packages/check_notices_test.sh build/linux-release \
    build/linux-release/packages/murvel_*_amd64.deb
  echo "-- the .deb installed, started and removed in a clean Debian 12 root"
  wait "$cleanroot_build" || {
    echo "the clean root's build failed:"
    tail -n 20 build/cleanroot-build.log
    exit 1
  }
  tests/packages/install_test.sh build/linux-release/packages/murvel_*_amd64.deb build/install-test
  echo "-- the same bytes from a second build in another folder"
  wait_for_build repro
  tests/packages/reproducible.sh compare build/repro
  echo "-- the source release, built from its tarball"
  wait_for_build dist
  tail -n 1 build/later/dist.log
}

for s in quick $stages_all; do
  wants "$s" || continue
  began=$(date +%s)
  echo "== $s: $(describe_stage "$s")"
  "stage_$s"
  echo "-- $s: $(($(date +%s) - began)) s"
done
echo "all tests passed"
