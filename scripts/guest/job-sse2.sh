#!/bin/bash
# SPDX-License-Identifier: MIT
# Inside the emulated i386 machine booted with a processor that reports no SSE2 (QEMU's
# pentium3; TCG still executes SSE2, so only the program's own check can tell): murvel.exe
# must not open its window but show a message box that it needs SSE2, and once that box is
# answered exit with code 1. The screen with the box goes to /share/out/sse2-message.png.
set -u
out=/share/out
mkdir -p "$out" /murvel
cp /share/in/murvel.exe /murvel/
cd /murvel
export WINEPREFIX=/root/.wine WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C
# The program's line to a debugger, as Wine logs it.
export WINEDEBUG=-all,+debugstr
wine=/usr/lib/wine/wine server=/usr/lib/wine/wineserver32
fail() {
  echo "guest: $*"
  exit 1
}
if grep -qw sse2 /proc/cpuinfo; then fail "this processor reports SSE2"; fi
echo "guest: the processor: $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)," \
  "without SSE2"

Xvfb :1 -screen 0 1024x768x24 -nolisten tcp </dev/null >"$out/xvfb.log" 2>&1 &
for _ in $(seq 300); do [ -e /tmp/.X11-unix/X1 ] && break; sleep 0.1; done
export DISPLAY=:1
openbox </dev/null >"$out/openbox.log" 2>&1 &
"$server" -p </dev/null >/dev/null 2>&1
timeout 600 "$wine" wineboot </dev/null >"$out/wineboot.log" 2>&1

began=$(date +%s)
"$wine" murvel.exe </dev/null >"$out/murvel.log" 2>&1 &
murvel=$!
box=""
for _ in $(seq 600); do
  box=$(xdotool search --onlyvisible --name '^Murvel$' 2>/dev/null | head -1)
  [ -n "$box" ] && break
  kill -0 $murvel 2>/dev/null || break
  sleep 0.3
done
[ -n "$box" ] || fail "no message box titled Murvel within 180 s; murvel.exe's log:
$(tail -20 "$out/murvel.log")"
echo "guest: the message box came $(($(date +%s) - began)) s after the start"
sleep 2
import -window root "png24:$out/sse2-message.png"
[ -z "$(xdotool search --name 'Halverd Sprune' 2>/dev/null)" ] ||
  fail "the main window opened beside the message box"

xdotool windowactivate --sync "$box" key Return
code=""
for _ in $(seq 300); do
  if ! kill -0 $murvel 2>/dev/null; then
    wait $murvel
    code=$?
    break
  fi
  sleep 0.2
done
[ -n "$code" ] || fail "murvel.exe did not end within 60 s of the answer"
echo "guest: murvel.exe ended with exit code $code"
line=$(grep -a -o 'murvel: [^"\\]*' "$out/murvel.log" | head -1)
echo "guest: its line to the debugger: ${line:-(none)}"
[ "$code" = 1 ] || fail "the exit code is $code, not 1"
case "$line" in
*SSE2*) ;;
*) fail "the line to the debugger does not name SSE2" ;;
esac
timeout 60 "$server" -k
echo "guest: the SSE2 check fired"
