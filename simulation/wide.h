// SPDX-License-Identifier: MIT
// The paths of the step's kernels (simulation/kernels/kernel.h): eight particles at a time
// where the processor has AVX-512, four where it has AVX2, two with SSE2 otherwise; chosen
// at run time, since the default build targets the baseline x86-64. Each gives exactly what
// the x87 unit gives.
#pragma once

#include "simulation/body_fields.h"
#include "simulation/extended_bits.h"
#include "simulation/paths.h"

#include <cstdint>

namespace wide {

// The widest path this processor (and this build) runs.
Path Widest();

// The path the step uses: the widest unless tests or benchmarks asked for a narrower one.
Path InUse();

// Makes the step use `p`, or the widest there is if `p` is wider, so that tests and
// benchmarks run every path on one processor: refills the kernel table. Not while a step
// runs.
void Use(Path p);

} // namespace wide
