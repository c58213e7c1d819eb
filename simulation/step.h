// SPDX-License-Identifier: MIT
// One time step of the piston and the gas.
#pragma once

#include <cmath>

// Advances every body of the table by one step: piston contacts, particle collisions,
// walls with motion and gain, and the piston's pull downwards. Only the worker calls it.
void SimulationStep();

// Positions and velocities are held within this magnitude (about 10^4004), so that a gas
// heated for any length of time never reaches the overflow of the extended format.
extern const long double MagnitudeLimit;

// A value brought within MagnitudeLimit. One beyond it, an infinity included, becomes the
// limit with its own sign; a NaN, which has neither sign nor size to keep, becomes 0. A
// value within the limit is returned as it is, to the last bit: the one test it passes,
// |v| <= limit, is exact in the extended format, and nothing is computed from it.
inline long double WithinMagnitudeLimit(long double v) {
    if (std::fabs(v) <= MagnitudeLimit)
        return v;
    if (std::isnan(v))
        return 0;
    return v > 0 ? MagnitudeLimit : -MagnitudeLimit;
}
