#!/usr/bin/env bash
# Installs what is missing, builds Murvel and runs every test: a normal build with the
# end-to-end tests on X, then the same tests without those under AddressSanitizer with
# UndefinedBehaviorSanitizer, the fuzz targets for a bounded time (a Clang build), and the
# threaded ones under ThreadSanitizer. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
murvel_install_deps test

jobs=${MURVEL_JOBS:-2}

# build_and_test DIR SANITIZER [CTEST-ARGUMENTS...]
build_and_test() {
  local dir=$1 sanitize=$2
  shift 2
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMURVEL_SANITIZE="$sanitize" \
    -DMURVEL_BUILD_BENCH=OFF >/dev/null
  cmake --build "$dir" -j"$jobs"
  (cd "$dir" && ctest --output-on-failure -j"$jobs" "$@")
}

echo "== normal build (with the end-to-end tests on an X server of their own)"
build_and_test build/normal none
# The end-to-end tests run the program on X; under the sanitizers the X libraries' own
# findings would drown the program's, so those builds leave them out.
echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  build_and_test build/asan address -LE e2e
echo "== fuzz targets (Clang; libFuzzer with ASan and UBSan), about 20 s each"
CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMURVEL_FUZZ=ON \
  -DMURVEL_BUILD_BENCH=OFF >/dev/null
cmake --build build/fuzz -j"$jobs"
(cd build/fuzz && ctest --output-on-failure -j"$jobs" -L fuzz)
echo "== ThreadSanitizer build (the tests that run more than one thread, and the stress test)"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  build_and_test build/tsan thread -L 'platform_tests|program_tests|stress' -LE e2e
echo "all tests passed"
