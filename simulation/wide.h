// SPDX-License-Identifier: MIT
// The free move of phase 3 on the worker's fields, eight particles at a time where the
// processor has AVX-512 and four at a time where it has AVX2: chosen at run time, since the
// default build targets the baseline x86-64. Each gives exactly what the x87 unit gives.
#pragma once

#include "simulation/body_fields.h"
#include "simulation/extended_bits.h"

#include <cstdint>

namespace wide {

// The ways the step can make its free moves, narrowest first.
enum class Path { Baseline, Avx2, Avx512 };
const char* NameOf(Path p);

// The widest path this processor (and this build) runs.
Path Widest();

// The path the step uses: the widest unless tests or benchmarks asked for a narrower one.
Path InUse();

// Makes the step use `p`, or the widest there is if `p` is wider, so that tests and
// benchmarks run every path on one processor. Not while a step runs.
void Use(Path p);

// The limits of phase 3 as fields (positive whole numbers), and the gain (in [1, 2)).
struct Limits {
    extended::Bits left, top, right, bottom, gain;
};

// Moves every particle (lanes 0 to 23) that is inside the limits, whose velocity components
// are zero or normal with exponents 2 to 62 or at least 66 below the position's (as
// free_move::Moves says), and whose new positions
// and velocities stay in the binades of the old ones (all but a few, in nearly every step),
// exactly as the x87 unit would: x += vx, y += vy, vx *= gain, vy *= gain. Returns the
// particles it left alone (bit k for lane k), unchanged, for the step's exact path. The
// particles in `inside` are known to lie within the limits (nearness::InsideLimits); the
// others are asked by their fields. Only where Widest() reaches the path.
uint32_t MoveFreeParticlesAvx512(fields::Table& t, const Limits& limits, uint32_t inside);
uint32_t MoveFreeParticlesAvx2(fields::Table& t, const Limits& limits, uint32_t inside);

} // namespace wide
