#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the .deb as the README tells a new user to, in a clean Debian 12 root (a copy of
# the debootstrap minbase tree of scripts/cleanroot/build.sh, entered with chroot), then:
#  - murvel-lab --version, and murvel-lab --digest, whose digest must equal the same run's by
#    the package's own murvel-lab on this machine;
#  - murvel on an Xvfb of this machine (its socket reaches into the root): its window must
#    show, a screenshot of it is kept, and SIGTERM must close it with code 0;
#  - apt remove --purge: every file the package put there is gone, nothing else is changed,
#    and nothing named murvel is left; then apt autoremove takes what came with it.
#
#   install_test.sh FILE.deb [OUTPUT-FOLDER]   (default build/install-test: logs, screenshot)
#
# The packages apt fetches are kept in the clean root's cache (archives/), so a second run
# downloads nothing. Whatever it mounts it unmounts; the copy of the root is removed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "install test: $*" >&2; exit 1; }
[ $# -ge 1 ] || fail "usage: $0 FILE.deb [OUTPUT-FOLDER]"
deb=$(realpath "$1")
[ -f "$deb" ] || fail "no package at $1"
out=$(realpath -m "${2:-build/install-test}")
rm -rf "$out"
mkdir -p "$out"

clean=$("$here/../../scripts/cleanroot/build.sh")
archives=$(dirname "$(dirname "$clean")")/archives
mkdir -p "$archives/partial"
# One install test at a time shares the fetched packages.
exec 8>"$archives/../install-test.lock"
flock 8
work=$(mktemp -d "${TMPDIR:-/tmp}/murvel-install.XXXXXX")
root=$work/root
xvfb=""
program=""
cleanup() {
  set +e
  [ -n "$program" ] && kill -KILL "$program" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  for m in "$root/var/cache/apt/archives" "$root/proc"; do
    mountpoint -q "$m" 2>/dev/null && umount "$m"
  done
  # Only once nothing is mounted in it any more.
  if ! grep -q " $work/" /proc/mounts; then rm -rf "$work"; fi
}
trap cleanup EXIT

cp -a "$clean" "$root"
mount -t proc proc "$root/proc"
mount --bind "$archives" "$root/var/cache/apt/archives"
cp /etc/resolv.conf "$root/etc/resolv.conf"
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }
# The root's files, but for what apt, dpkg and the logs keep of their own work.
files() {
  (cd "$root" && find . -xdev \( -path ./proc -o -path ./tmp -o -path ./var/cache -o \
    -path ./var/lib/apt -o -path ./var/lib/dpkg -o -path ./var/log -o -path ./root \) -prune \
    -o -print | sort)
}

echo "install test: apt install ./$(basename "$deb") in a clean Debian 12 root"
cp "$deb" "$root/tmp/"
in_root sh -c "cd /tmp && DEBIAN_FRONTEND=noninteractive apt-get install -y ./$(basename "$deb")" \
  >"$out/install.log" 2>&1 || { tail -n 30 "$out/install.log"; fail "apt could not install it"; }
in_root dpkg-query -W -f='${Depends}\n' murvel >"$out/depends"
echo "Depends: $(cat "$out/depends")"

version=$(in_root murvel-lab --version) || fail "murvel-lab --version failed in the root"
[ "$version" = "murvel-lab $(dpkg-deb -f "$deb" Version)" ] ||
  fail "murvel-lab --version says '$version'"

# murvel-lab in the root against the package's own on this machine: the same bits.
args=(--seed 7 --divisor 150 --steps 20000 --digest)
dpkg-deb -x "$deb" "$work/unpacked"
want=$("$work/unpacked/usr/bin/murvel-lab" "${args[@]}" 2>/dev/null | tail -n 1)
got=$(in_root murvel-lab "${args[@]}" 2>"$out/lab.err" | tail -n 1) ||
  fail "murvel-lab failed in the root: $(cat "$out/lab.err")"
[ -n "$want" ] && [ "$got" = "$want" ] || fail "murvel-lab --digest: '$got' in the root, '$want' here"
echo "murvel-lab --digest in the root: $got"

# The window, on an X server of this machine: X clients reach it by its abstract socket,
# which a chroot does not hide.
Xvfb -displayfd 3 -nolisten tcp -screen 0 640x480x24 >"$out/xvfb.log" 2>&1 3>"$work/display" &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
display=:$(head -n 1 "$work/display")
[ "$display" != : ] || fail "Xvfb did not start: $(cat "$out/xvfb.log")"
# chroot itself in the background (not a function, which would run in a subshell of its
# own), so that the signal goes to chroot's process, which is murvel's.
chroot "$root" env -i PATH=/usr/bin:/bin HOME=/root LANG=C.UTF-8 DISPLAY="$display" murvel \
  >"$out/murvel.log" 2>&1 &
program=$!
shown=""
for _ in $(seq 300); do
  if xwininfo -display "$display" -root -tree 2>/dev/null | grep -q 'Halverd Sprune'; then
    shown=yes
    break
  fi
  kill -0 "$program" 2>/dev/null || break
  sleep 0.1
done
[ -n "$shown" ] || fail "murvel's window did not show: $(cat "$out/murvel.log")"
sleep 1
import -display "$display" -window root "$out/window.png"
colours=$(convert "$out/window.png" -format %k info:)
[ "$colours" -ge 8 ] || fail "the screenshot has $colours colours: no window drawn ($out/window.png)"
kill -TERM "$program"
status=0
wait "$program" || status=$?
program=""
[ "$status" = 0 ] || fail "murvel ended with $status on SIGTERM: $(cat "$out/murvel.log")"
echo "murvel's window showed in the root ($out/window.png, $colours colours), closed with 0"

# Its removal: the root after it must be the root before it but for the package's own
# files, every one of which is gone, and nothing named murvel is left anywhere. What apt
# installed for it stays (that is apt's to remove, and autoremove does so after).
in_root dpkg-query -L murvel | sort >"$work/owned"
files >"$work/installed"
in_root env DEBIAN_FRONTEND=noninteractive apt-get remove --purge -y murvel >>"$out/install.log" 2>&1
files >"$work/removed"
left=""
while read -r path; do
  [ -e "$root$path" ] && [ ! -d "$root$path" ] && left="$left $path"
done <"$work/owned"
[ -z "$left" ] || fail "left behind by apt remove --purge:$left"
# What went is the package's own, and nothing else changed.
comm -23 "$work/installed" "$work/removed" | sed 's|^\.||' >"$work/gone"
comm -13 "$work/installed" "$work/removed" >"$work/new"
[ ! -s "$work/new" ] || fail "apt remove --purge murvel made files: $(head -n 5 "$work/new")"
not_owned=$(comm -23 "$work/gone" "$work/owned")
[ -z "$not_owned" ] || fail "apt remove --purge murvel took files not its own: $not_owned"
named=$(cd "$root" && find . -xdev \( -path ./proc -o -path ./tmp -o -path ./var/cache/apt/archives \) \
  -prune -o -iname '*murvel*' -print)
[ -z "$named" ] || fail "left behind, named murvel: $named"
in_root env DEBIAN_FRONTEND=noninteractive apt-get autoremove --purge -y >>"$out/install.log" 2>&1
echo "removed: its $(grep -c . "$work/gone") files and folders gone, nothing left behind"
