#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a command in a Wine session of its own: a private X server (Xvfb), one Wine prefix
# and one persistent wineserver, all started with their output detached so that Wine's
# helper processes never hold the command's pipes open (CTest would wait on them for ever).
# The server and the X server are stopped when the command ends; its exit code is kept.
#
#   scripts/with-wine.sh [--prefix DIR] COMMAND [ARGUMENT...]
#
# The command sees DISPLAY, WINEPREFIX, WINEDEBUG, WINEDLLOVERRIDES and MURVEL_WINE64 (the
# wine64 loader) in its environment.
set -euo pipefail
prefix="${WINEPREFIX:-$PWD/build/wineprefix}"
if [ "${1:-}" = --prefix ]; then
  prefix=$2
  shift 2
fi
[ $# -gt 0 ] || { echo "usage: $0 [--prefix DIR] COMMAND [ARGUMENT...]" >&2; exit 2; }

wine64=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
[ -x "$wine64" ] || { echo "with-wine: $wine64 is missing (apt-get install wine64)" >&2; exit 1; }
[ -x "$wineserver" ] || wineserver=/usr/lib/wine/wineserver

# A display number nobody uses: no lock file and no socket.
display=""
for n in $(seq 140 199); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
    display=$n
    break
  fi
done
[ -n "$display" ] || { echo "with-wine: no free X display between :140 and :199" >&2; exit 1; }

Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp -noreset </dev/null >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 1 100); do
  [ -e "/tmp/.X11-unix/X$display" ] && break
  sleep 0.1
done
[ -e "/tmp/.X11-unix/X$display" ] || { echo "with-wine: Xvfb :$display did not start" >&2; kill $xvfb; exit 1; }

export DISPLAY=":$display" WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export MURVEL_WINE64="$wine64"
mkdir -p "$(dirname "$prefix")"

stop() {
  "$wineserver" -k </dev/null >/dev/null 2>&1 || true
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
}
trap stop EXIT

if [ ! -f "$prefix/system.reg" ]; then
  # A new prefix: Wine sets it up once (a minute or so), then the server stays for the run.
  timeout 300 "$wine64" wineboot -i </dev/null >/dev/null 2>&1 || true
  timeout 120 "$wineserver" -w </dev/null >/dev/null 2>&1 || true
fi
"$wineserver" -p </dev/null >/dev/null 2>&1 &
disown || true
# Wine's services start with the first program of a session and keep its output; started
# here, detached, they hold nothing of the command's.
"$wine64" wineboot </dev/null >/dev/null 2>&1 || true

set +e
"$@"
status=$?
set -e
exit $status
