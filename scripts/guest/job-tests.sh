#!/bin/bash
# SPDX-License-Identifier: MIT
# Inside the emulated i386 machine (run-tests.sh copies it to the share as job.sh): the
# 32-bit Windows programs under the machine's 32-bit Wine. First the test programs, in one
# Wine session on an X server of their own: the simulation's (in shards), the rendering's
# and the 32-bit program's record of the fixed states side by side on the machine's
# processors, then the program's own tests alone; then the
# end-to-end checks of murvel.exe, alone, each with its own program on a desktop of its
# own. Every program's output and exit code go to /share/out; the exit code is 0 only when
# every one of them passed.
set -u
in=/share/in out=/share/out
mkdir -p "$out" /murvel
cp -a "$in"/. /murvel/
cd /murvel
export WINEPREFIX=/root/.wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C
wine=/usr/lib/wine/wine server=/usr/lib/wine/wineserver32
: >"$out/results"

now() { date +%s; }
# run NAME LIMIT COMMAND...: the command's output into NAME.log, its exit code (124 when it
# ran out of time) into the results.
run() {
  local name=$1 limit=$2 began status
  shift 2
  began=$(now)
  timeout --kill-after=10 "$limit" "$@" </dev/null >"$out/$name.log" 2>&1
  status=$?
  echo "$name $status $(($(now) - began))" >>"$out/results"
  echo "guest: $name ended with $status after $(($(now) - began)) s"
}

Xvfb :1 -screen 0 1024x768x24 -nolisten tcp </dev/null >"$out/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 300); do [ -e /tmp/.X11-unix/X1 ] && break; sleep 0.1; done
export DISPLAY=:1
"$server" -p </dev/null >/dev/null 2>&1
# Wine's services start with the session's first program; started here, no test waits.
began=$(now)
timeout 600 "$wine" wineboot </dev/null >"$out/wineboot.log" 2>&1
echo "guest: the Wine session started in $(($(now) - began)) s"

shards=$(nproc)
programs=()
for i in $(seq 0 $((shards - 1))); do
  GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i \
    run "simulation_tests-$((i + 1))-of-$shards" 1500 "$wine" simulation_tests.exe &
  programs+=($!)
done
run rendering_tests 600 "$wine" rendering_tests.exe &
programs+=($!)
run step_bits_writer 600 "$wine" step_bits_writer.exe 'Z:\tmp\step_bits.bin' &
programs+=($!)
wait "${programs[@]}"
# The program's own tests check its focus and its timing right after start-up, which a
# machine whose every processor is busy emulating the others' does not give it in time.
run program_tests 600 "$wine" program_tests.exe
cp /tmp/step_bits.bin "$out/step_bits.bin" 2>/dev/null
timeout 60 "$server" -k
timeout 60 "$server" -w
kill $xvfb
wait $xvfb 2>/dev/null

# The end-to-end checks start their own X server, window manager and Wine session.
# Their starting picture is held against the Linux build's and the x86-64 program's, as the
# 64-bit run of the same checks kept them.
run e2e_wine 1500 env MURVEL_E2E_LINUX_START=/murvel/linux-start.png \
  MURVEL_E2E_X86_64_START=/murvel/x86_64-start.png ./e2e_wine_tests \
  --gtest_output=xml:"$out/e2e_wine.xml"

failed=$(awk '$2 != 0 { print $1 }' "$out/results")
[ -z "$failed" ] || { echo "guest: failed: $failed"; exit 1; }
echo "guest: every program passed"
