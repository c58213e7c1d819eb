#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the clean root in which the tests install the .deb as a new user would: a Debian 12
# amd64 `debootstrap --variant=minbase` tree from the archive that apt-get uses on this
# machine, with its package lists fetched, and nothing else. It is kept in the cache under a
# key of this script, the archive and its release file, so a second run finds it at once; the
# tests never change it (scripts/cleanroot/install-test.sh works on a copy).
#
#   scripts/cleanroot/build.sh      # prints the folder of the root, building it if need be
#
# MURVEL_CLEANROOT_CACHE names the cache (default ~/.cache/murvel/cleanroot, outside any one
# checkout, so that every clone on the machine shares it).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cache=${MURVEL_CLEANROOT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/murvel/cleanroot}
suite=bookworm
say() { echo "clean root: $*" >&2; }
mkdir -p "$cache"
exec 9>"$cache/.lock"
flock 9

mirror=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 'Created-By: Packages' |
  awk -v s="$suite" '$2 == s { print $1; exit }')
[ -n "$mirror" ] || { say "apt has no source for $suite"; exit 1; }
inrelease=$(ls /var/lib/apt/lists/*_dists_${suite}_InRelease 2>/dev/null | head -1)
[ -n "$inrelease" ] || { say "no $suite InRelease in /var/lib/apt/lists (apt-get update)"; exit 1; }
key=$( {
  cat "$here/build.sh"
  echo "$mirror $suite"
  sha256sum <"$inrelease"
} | sha256sum | cut -c1-16)
dir=$cache/$key
if [ -f "$dir/ready" ]; then
  ln -sfn "$key" "$cache/current"
  echo "$dir/root"
  exit 0
fi

began=$(date +%s)
say "building $key in $dir from $mirror (a minute or two)"
rm -rf "$dir"
mkdir -p "$dir"
debootstrap --variant=minbase "$suite" "$dir/root" "$mirror" >"$dir/debootstrap.log" 2>&1 || {
  say "debootstrap failed; the end of $dir/debootstrap.log:"
  tail -n 20 "$dir/debootstrap.log" >&2
  exit 1
}
# The same archive as the machine's (with its updates), its lists fetched once here so that
# each test needs only the packages themselves.
cat >"$dir/root/etc/apt/sources.list" <<SOURCES
deb $mirror $suite main
deb $mirror $suite-updates main
SOURCES
cp /etc/resolv.conf "$dir/root/etc/resolv.conf"
chroot "$dir/root" env DEBIAN_FRONTEND=noninteractive apt-get update -qq >"$dir/update.log" 2>&1 || {
  say "apt-get update in the root failed; the end of $dir/update.log:"
  tail -n 20 "$dir/update.log" >&2
  exit 1
}
chroot "$dir/root" apt-get clean
touch "$dir/ready"
ln -sfn "$key" "$cache/current"
# Roots of other keys are left from earlier archives or scripts.
for old in "$cache"/????????????????; do
  [ -d "$old" ] && [ ! -L "$old" ] && [ "$(basename "$old")" != "$key" ] && rm -rf -- "$old"
done
say "built in $(($(date +%s) - began)) s"
echo "$dir/root"
