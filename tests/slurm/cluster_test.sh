#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# murvel-lab on a real one-node Slurm cluster: munged, slurmctld and slurmd started here, as
# this machine's own, with their ports, keys, state and logs under WORK; all ended on exit.
# On it: the job-array script docs/lab.md shows (docs/lab-sweep.sbatch) over a small sweep, whose
# shares concatenated must equal the one-machine output; then a sweep cancelled mid-run
# (scancel), resumed, which must equal the unbroken one.
#
#   tests/slurm/cluster_test.sh LAB WORK   (LAB: the murvel-lab program; WORK: a folder)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
lab=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$2
rm -rf "$work"
mkdir -p "$work"/{etc,state,spool,log,munge,jobs}
work=$(cd "$work" && pwd)

fail() {
  echo "cluster_test: $*" >&2
  for f in "$work"/log/*.log; do
    echo "--- $f" >&2
    tail -n 20 "$f" >&2 || true
  done
  exit 1
}

pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$p" 2>/dev/null || true
  done
}
trap cleanup EXIT

# Three free ports for slurmctld, slurmd and srun, from the kernel.
read -r ctld_port slurmd_port srun_port < <(python3 -c '
import socket
s = [socket.socket() for _ in range(3)]
for x in s: x.bind(("127.0.0.1", 0))
print(*[x.getsockname()[1] for x in s])')

# munge: a key of its own, its socket under WORK.
socket=$work/munge/munge.socket
dd if=/dev/urandom of="$work/munge/munge.key" bs=1024 count=1 status=none
chmod 600 "$work/munge/munge.key"
chmod 700 "$work/munge"
munged --force --key-file="$work/munge/munge.key" --socket="$socket" \
  --pid-file="$work/munge/munged.pid" --log-file="$work/log/munged.log" \
  --seed-file="$work/munge/munge.seed" || fail "munged did not start"
for _ in $(seq 50); do [ -s "$work/munge/munged.pid" ] && break; sleep 0.1; done
pids+=("$(cat "$work/munge/munged.pid")")

host=$(hostname -s)
cpus=$(nproc)
export SLURM_CONF=$work/etc/slurm.conf
cat >"$SLURM_CONF" <<CONF
ClusterName=murvel-test
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SrunPortRange=$srun_port-$srun_port
AuthType=auth/munge
AuthInfo=socket=$socket
CredType=cred/munge
SlurmUser=root
SlurmdUser=root
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/state/slurmctld.pid
SlurmdPidFile=$work/spool/slurmd.pid
SlurmctldLogFile=$work/log/slurmctld.log
SlurmdLogFile=$work/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
MpiDefault=none
SwitchType=switch/none
ReturnToService=2
KillWait=30
PlugStackConfig=$work/etc/plugstack.conf
NodeName=$host NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=test Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF
: >"$work/etc/plugstack.conf"

slurmctld -D -i -f "$SLURM_CONF" >>"$work/log/slurmctld.out" 2>&1 &
pids+=("$!")
slurmd -D -f "$SLURM_CONF" >>"$work/log/slurmd.out" 2>&1 &
pids+=("$!")
ready=""
for _ in $(seq 200); do
  if sinfo -h -N -o '%t' 2>/dev/null | grep -qx 'idle'; then ready=1; break; fi
  sleep 0.1
done
[ -n "$ready" ] || fail "the node never became idle: $(sinfo -N 2>&1 || true)"

export PATH=$(dirname "$lab"):$PATH
script=$root/docs/lab-sweep.sbatch
python3 - "$script" "$root/docs/lab.md" <<'PY' ||
import sys
script, page = (open(p).read() for p in sys.argv[1:])
sys.exit(script not in page)
PY
  fail "docs/lab.md does not show docs/lab-sweep.sbatch as it is"

# The job array: three shares, the CPUs split among them as the machine has them.
shares=3
per_task=$(( cpus / shares > 0 ? cpus / shares : 1 ))
export SEEDS=1-12 DIVISORS=3,150 STEPS=200000
cd "$work/jobs"
sbatch --wait --quiet --array=1-$shares --cpus-per-task="$per_task" "$script" ||
  fail "the job array failed: $(cat part-*.log 2>/dev/null)"
cat part-*.csv >array.csv
"$lab" --seeds "$SEEDS" --divisors "$DIVISORS" --steps "$STEPS" --summary --jobs "$cpus" \
  --out one.csv
cmp array.csv one.csv || fail "the shares concatenated differ from the one-machine output"
echo "cluster_test: $shares shares on $per_task CPUs each concatenate to the one-machine output" \
  "($(wc -l <one.csv) lines, $(wc -c <one.csv) bytes)"

# A sweep cancelled mid-run and resumed: one share of one task.
rm -f part-*
export SEEDS=1-24 STEPS=1000000
"$lab" --seeds "$SEEDS" --divisors "$DIVISORS" --steps "$STEPS" --summary --jobs 2 \
  --out unbroken.csv
job=$(sbatch --parsable --array=1-1 --cpus-per-task=2 "$script")
for _ in $(seq 300); do
  [ "$(squeue -h -j "$job" -o '%t' 2>/dev/null)" = R ] && break
  sleep 0.1
done
sleep 1.5
scancel "$job"
for _ in $(seq 300); do
  [ -z "$(squeue -h -j "$job" 2>/dev/null)" ] && break
  sleep 0.1
done
[ -s part-01.csv.partial ] || fail "no partial output after scancel: $(cat part-01.log)"
[ ! -e part-01.csv ] || fail "the cancelled sweep left part-01.csv"
kept=$(($(wc -l <part-01.csv.partial) - 1))
RESUME=--resume sbatch --wait --quiet --array=1-1 --cpus-per-task=2 "$script" ||
  fail "the resumed job failed: $(cat part-01.log)"
cmp part-01.csv unbroken.csv || fail "the resumed sweep differs from the unbroken one"
[ ! -e part-01.csv.partial ] || fail "the partial output is left after the resume"
echo "cluster_test: cancelled after $kept of 48 runs, resumed to the unbroken output" \
  "($(wc -c <unbroken.csv) bytes)"
