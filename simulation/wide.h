// The free move of phase 3, eight particles at a time where the processor has AVX-512:
// chosen at run time, since the default build targets the baseline x86-64. It gives exactly
// what the x87 unit gives.
#pragma once

#include "simulation/extended_bits.h"

#include <cstdint>

namespace wide {

// True where this processor runs the functions below, unless they were turned off.
bool Available();

// Turns the wide paths off (and on again), so that tests can check the baseline paths on
// a processor that has the wide ones. Not while a step runs.
void Allow(bool allow);

// The limits of phase 3 as fields (positive whole numbers), and the gain.
struct Limits {
    extended::Bits left, top, right, bottom, gain;
};

// Moves every particle (bodies 2 to 25, eight at a time) that is inside the limits and
// whose velocity components are zero or normal with exponents 2 to 62 below the position's,
// exactly as the x87 unit would: x += vx, y += vy, vx *= gain, vy *= gain. Returns the
// particles it left alone (bit k for body k), unchanged.
uint32_t MoveFreeParticles(const Limits& limits);

} // namespace wide
