#!/bin/sh
# SPDX-License-Identifier: MIT
# A sweep in shares on a Slurm cluster, one share per task of a job array:
#   sbatch --array=1-20 --cpus-per-task=8 lab-sweep.sbatch
# then, when every task is done: cat part-*.csv > sweep.csv
# SEEDS, DIVISORS and STEPS choose the sweep. A task ended at its time limit (or by
# scancel) keeps its finished runs in part-NN.csv.partial; the same command with
# RESUME=--resume continues them.
#SBATCH --array=1-20
#SBATCH --cpus-per-task=8
#SBATCH --output=part-%2a.log
exec murvel-lab --seeds "${SEEDS:-1-1000}" --divisors "${DIVISORS:-50,150,300}" \
  --steps "${STEPS:-10000000}" --summary --jobs "$SLURM_CPUS_PER_TASK" \
  --shard "$SLURM_ARRAY_TASK_ID/$SLURM_ARRAY_TASK_COUNT" \
  --out "part-$(printf %02d "$SLURM_ARRAY_TASK_ID").csv" ${RESUME:-}
