#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the emulated 32-bit x86 machine that runs the 32-bit murvel.exe under a 32-bit
# Wine: a Debian 12 i386 system from the Debian archive that apt-get uses on this machine
# and nothing else. Its kernel is Debian's linux-image-686-pae; a small busybox initramfs
# loads the virtio, ext4 and 9p modules; its root is an ext4 image made from a debootstrap
# tree whose second stage runs inside the machine itself (this host cannot run 32-bit
# code). The machine is kept in the cache under a key of everything that goes into it, so
# a second run finds it and only boots it.
#
#   scripts/guest/build.sh          # prints the folder of the machine, building it if need be
#
# MURVEL_GUEST_CACHE names the cache (default ~/.cache/murvel/guest, outside any one
# checkout, so that every clone on the machine shares the machine it built);
# MURVEL_GUEST_BUILD_LIMIT bounds the second stage inside the machine, in seconds (default
# 2400).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cache=${MURVEL_GUEST_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/murvel/guest}
limit=${MURVEL_GUEST_BUILD_LIMIT:-2400}
suite=bookworm

# What the machine holds: Wine with its 32-bit loader, an X server, a window manager and the
# X tools the end-to-end tests drive it with, and the libraries and fonts through which the
# host's Wine draws the controls (so that both draw the same pixels).
guest_packages="wine wine32 xvfb openbox xdotool wmctrl x11-utils imagemagick fontconfig
  fonts-dejavu-core libxrender1 libxcursor1 libxi6 libxrandr2 libxinerama1 libxcomposite1
  libxfixes3 libxxf86vm1"
# Taken apart on the host: the kernel and its modules, busybox for the initramfs, and the
# static libpng and zlib that the 32-bit end-to-end test program links.
host_packages="linux-image-686-pae busybox-static libpng-dev zlib1g-dev"
# The modules the initramfs loads, with what they need first.
modules="virtio_pci virtio_blk crc32c_generic ext4 9pnet_virtio 9p"

say() { echo "guest build: $*" >&2; }
mkdir -p "$cache"
exec 9>"$cache/.lock"
flock 9

# A private apt for i386 over the machine's own sources: the same archive, nothing of the
# machine's own package state touched.
apt_dir=$cache/apt
mkdir -p "$apt_dir/state/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/debs"
touch "$apt_dir/state/status"
cat >"$apt_dir/apt.conf" <<CONF
APT::Architecture "i386";
#clear APT::Architectures;
APT::Architectures:: "i386";
APT::Default-Release "$suite";
APT::Sandbox::User "root";
Dir::State "$apt_dir/state";
Dir::State::status "$apt_dir/state/status";
Dir::Cache "$apt_dir/cache";
Debug::NoLocking "true";
CONF
apt_i386() { "$1" -c "$apt_dir/apt.conf" "${@:2}"; }
# Without the network the lists of the last run still name what the cached machine holds.
apt_i386 apt-get update -qq >"$apt_dir/update.log" 2>&1 ||
  say "apt-get update failed (see $apt_dir/update.log); going on with the lists it has"

mirror=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 'Created-By: Packages' |
  awk -v s="$suite" '$2 == s { print $1; exit }')
[ -n "$mirror" ] || { say "apt has no source for $suite"; exit 1; }
inrelease=$(ls "$apt_dir"/state/lists/*_dists_${suite}_InRelease 2>/dev/null | head -1)
[ -n "$inrelease" ] || { say "no $suite InRelease in $apt_dir/state/lists"; exit 1; }
kernel=$(apt_i386 apt-cache depends linux-image-686-pae | awk '/Depends: linux-image-/ { print $2; exit }')
[ -n "$kernel" ] || { say "no kernel behind linux-image-686-pae"; exit 1; }
versions=$(for p in $kernel ${host_packages#linux-image-686-pae}; do
  echo "$p $(apt_i386 apt-cache policy "$p" | awk '/Candidate:/ { print $2 }')"
done)

# The key: this script and the machine's own init, the package lists, the suite as the
# archive publishes it (its signed release file names every package's version) and the
# versions of what is taken apart on the host.
key=$( {
  cat "$here/build.sh" "$here/init"
  echo "$guest_packages | $host_packages | $modules | $mirror $suite"
  sha256sum <"$inrelease"
  echo "$versions"
} | sha256sum | cut -c1-16)
dir=$cache/$key
if [ -f "$dir/ready" ]; then
  ln -sfn "$key" "$cache/current"
  echo "$dir"
  exit 0
fi

began=$(date +%s)
say "building the machine $key in $dir (about 10 minutes)"
rm -rf "$dir"
mkdir -p "$dir"
work=$dir/work
mkdir -p "$work"

# The kernel, its modules and busybox, into the initramfs.
say "the kernel $kernel, busybox, libpng and zlib from $mirror"
rm -f "$apt_dir"/debs/*.deb
(cd "$apt_dir/debs" && apt_i386 apt-get download -qq $kernel ${host_packages#linux-image-686-pae})
mkdir -p "$work/kernel" "$work/busybox" "$dir/sysroot"
dpkg-deb -x "$apt_dir"/debs/${kernel}_*.deb "$work/kernel"
dpkg-deb -x "$apt_dir"/debs/busybox-static_*.deb "$work/busybox"
for p in libpng-dev zlib1g-dev; do dpkg-deb -x "$apt_dir"/debs/${p}_*.deb "$dir/sysroot"; done
cp "$work"/kernel/boot/vmlinuz-* "$dir/vmlinuz"

initrd=$work/initrd
mkdir -p "$initrd"/{bin,dev,proc,sys,root,modules}
cp "$work/busybox/bin/busybox" "$initrd/bin/busybox"
cp "$here/init" "$initrd/init"
chmod 755 "$initrd/init"
moddir=$(echo "$work"/kernel/lib/modules/*)
# Each module after the ones it names as its dependencies (the .modinfo section's
# "depends=" string), listed in the order the initramfs loads them.
loaded=" "
load_order() {
  local m=$1 f deps d
  case "$loaded" in *" $m "*) return 0 ;; esac
  f=$(find "$moddir" -name "$m.ko" | head -1)
  [ -n "$f" ] || { say "no module $m in $kernel"; return 1; }
  deps=$(tr '\0' '\n' <"$f" | sed -n 's/^depends=//p' | head -1 | tr ',' ' ')
  for d in $deps; do load_order "$d"; done
  loaded="$loaded$m "
  cp "$f" "$initrd/modules/"
  echo "$m" >>"$initrd/modules/order"
}
for m in $modules; do load_order "$m"; done
(cd "$initrd" && find . | cpio -o -H newc --quiet) | gzip -1 >"$dir/initrd.img"

# The root: debootstrap's first stage unpacks the base system and fetches the rest.
say "debootstrap's first stage ($suite i386, minbase)"
tree=$work/root
debootstrap --arch=i386 --foreign --variant=minbase \
  --include="$(echo $guest_packages | tr ' ' ',')" "$suite" "$tree" "$mirror" \
  >"$dir/debootstrap.log" 2>&1 || {
  say "debootstrap failed; its log:"
  tail -30 "$dir/debootstrap.log" >&2
  exit 1
}
echo murvel-guest >"$tree/etc/hostname"
# Room for what the second stage installs and for the tests' files; the image is sparse.
mke2fs -q -t ext4 -L murvel-root -d "$tree" -F "$dir/root.img" 6G
rm -rf "$tree"
say "host part done in $(($(date +%s) - began)) s"

# The second stage, and a Wine prefix made once, inside the machine.
share=$work/share
mkdir -p "$share"
"$here/boot.sh" --build --dir "$dir" --share "$share" --limit "$limit" \
  --log "$dir/serial-build.log" || {
  say "the second stage failed"
  exit 1
}
rm -rf "$work"
touch "$dir/ready"
ln -sfn "$key" "$cache/current"
# Older machines are of no more use.
for old in "$cache"/*/; do
  old=${old%/}
  [ "$old" = "$dir" ] || [ ! -f "$old/root.img" ] || rm -rf "$old"
done
say "built in $(($(date +%s) - began)) s"
echo "$dir"
