#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Boots the emulated i386 machine built by build.sh (full-system emulation with TCG: this
# host cannot run 32-bit code), with a folder of the host shared with it as /share, and
# waits for it to power off, for at most the given time. The console is the serial port,
# kept in a log; a machine that overruns its time is ended and the end of its log shown.
#
#   boot.sh --dir MACHINE --share DIR --log FILE [--limit SECONDS] [--cpu MODEL] [--build]
#
# Without --build the machine runs DIR/job.sh on a snapshot of its disk, which stays as it
# was built. The exit code is the job's (DIR/status), or 1 when the machine ended without
# one. The default processor is "max" without SMAP: QEMU 7.2's TCG reads the stack of a
# return to user mode (IRET) as the supervisor under SMAP, and Wine's 32-bit code returns
# that way when it restores a thread's context, so the guest kernel would kill every Wine
# process. MURVEL_GUEST_CPUS and MURVEL_GUEST_MEMORY (MiB) override the machine's size.
set -euo pipefail
dir="" share="" log="" limit=1800 cpu="max,-smap" mode=run
while [ $# -gt 0 ]; do
  case "$1" in
  --dir) dir=$2; shift 2 ;;
  --share) share=$2; shift 2 ;;
  --log) log=$2; shift 2 ;;
  --limit) limit=$2; shift 2 ;;
  --cpu) cpu=$2; shift 2 ;;
  --build) mode=build; shift ;;
  *) echo "boot.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
[ -n "$dir" ] && [ -n "$share" ] && [ -n "$log" ] || {
  echo "usage: boot.sh --dir MACHINE --share DIR --log FILE [--limit S] [--cpu MODEL] [--build]" >&2
  exit 2
}
[ "$mode" = build ] || [ -f "$share/job.sh" ] || { echo "boot.sh: no $share/job.sh" >&2; exit 2; }

# As many processors as the host has cores, at most 4.
cpus=${MURVEL_GUEST_CPUS:-$(nproc)}
[ "$cpus" -le 4 ] || cpus=4
memory=${MURVEL_GUEST_MEMORY:-2048}
if [ "$mode" = build ]; then
  # The build writes the image; what it writes needs no flush to the host's disk until the
  # machine is off.
  disk="file=$dir/root.img,format=raw,if=virtio,cache=unsafe"
else
  disk="file=$dir/root.img,format=raw,if=virtio,snapshot=on"
fi
rm -f "$share/status"
: >"$log"

began=$(date +%s)
set +e
# --foreground keeps QEMU in the caller's process group, so that ending that group (test.sh
# does when it stops, Ctrl+C does) ends the machine too, instead of leaving it running until
# the limit.
timeout --foreground --kill-after=10 "$limit" qemu-system-i386 -accel tcg,thread=multi -cpu "$cpu" \
  -smp "$cpus" -m "$memory" -display none -vga none -monitor none -nic none -no-reboot \
  -serial "file:$log" -kernel "$dir/vmlinuz" -initrd "$dir/initrd.img" \
  -append "console=ttyS0 panic=-1 loglevel=4 murvel.mode=$mode" \
  -drive "$disk" \
  -virtfs "local,path=$share,mount_tag=share,security_model=none,id=share" </dev/null
qemu=$?
set -e
took=$(($(date +%s) - began))
if [ $qemu -eq 124 ] || [ $qemu -eq 137 ]; then
  echo "boot.sh: the machine did not power off within $limit s and was ended; the end of its" \
    "serial log ($log):" >&2
  tail -n 60 "$log" >&2
  exit 1
fi
if [ ! -f "$share/status" ]; then
  echo "boot.sh: the machine ended (QEMU exit code $qemu, after $took s) without a result;" \
    "the end of its serial log ($log):" >&2
  tail -n 60 "$log" >&2
  exit 1
fi
status=$(cat "$share/status")
echo "boot.sh: the machine ($cpus processors, $cpu) ran for $took s; the job's exit code $status" >&2
[ "$status" = 0 ] || exit 1
exit 0
