// SPDX-License-Identifier: MIT
// The constants of the physics, each said once, and every bound the step's filters use,
// derived from them here at compile time. The static_asserts are what the exactness
// arguments of the fast paths assume (simulation/kernels/kernel.h lists those arguments); a
// change of a constant that breaks one of them stops the build instead of the oracle tests.
#pragma once

#include "simulation/bodies.h"

#include <cstdint>

namespace physics {

// The 32-bit constants are exact in every format; the others are the nearest extended
// values, written with the L suffix so that no double rounding intervenes.

// A particle's side, and so the distance below which two bodies touch.
constexpr int ParticleSizePixels = 10;
constexpr float ParticleSize = ParticleSizePixels;
// The overlap above which a particle touches the piston.
constexpr float ContactThreshold = 0.0f;
// The share of an overlap each body of a contact takes, and the divisor of a collision's.
constexpr float HalfShare = 0.5f;
constexpr float OverlapDivisor = 2.0f;
// The share of a particle's vertical velocity the piston takes at a contact.
constexpr long double PistonShare = 0.1L;
// What a particle keeps of its vertical speed when it rebounds from the piston.
constexpr long double Rebound = 0.9L;
// The growth of every velocity in every step.
constexpr long double Gain = 1.000001L;
// The piston's pull downwards, added to its vertical velocity in every step.
constexpr long double PistonPull = 5e-8L;
// The room every body keeps from the vessel's right and bottom sides.
constexpr int WallAllowance = 10;

// The square of the particle size, below which a pair's squared distance must lie before
// the square root is worth taking: sqrt(100) is exactly 10.
constexpr long double SquaredSize =
    static_cast<long double>(ParticleSizePixels) * ParticleSizePixels;

// ---------------------------------------------------------------------------------------
// The fixed-point copies of the positions (simulation/nearness.h) and their bounds.

// A copy is a position times 2^FixedBits, truncated toward zero.
constexpr int FixedBits = 6;
// Positions from 0 up to CopyRange have copies; CopyRange is a power of two.
constexpr int CopyRange = 512;
// Two copies at least Near apart mean positions more than ParticleSize apart: kernel.h's
// [near by the copies].
constexpr uint16_t Near = (ParticleSizePixels << FixedBits) + 2;
// The copies are made once in a step, and a contact or a collision moves its bodies only a
// little: so the near tests on the copies allow each body a slack of travel since its copy
// was made, in copy units, and the step makes a copy again only for a body that has
// travelled 7/8 of it (kernel.h's [slack]). The piston's contacts take a slack of a pixel,
// since in a packed gas the piston is pushed up by a dozen contacts a step; the pairs take a
// sixteenth, which their collisions in such a gas rarely use up, so that in a moving gas
// the rows are hardly wider than without it. A pair's rows take both bodies' slack; a
// contact only the piston's, since each particle is tested before it moves.
constexpr int HeightSlack = 1 << FixedBits;
constexpr int RowSlack = 1 << (FixedBits - 4);
constexpr float HeightTravel = 0.875f * HeightSlack / (1 << FixedBits);
constexpr float RowTravel = 0.875f * RowSlack / (1 << FixedBits);
constexpr uint16_t NearHeightWithSlack = Near + HeightSlack;
constexpr uint16_t NearWithSlack = Near + 2 * RowSlack;
// The circle test's bound on a^2 + b^2, differences of copies less one: kernel.h's
// [circle bound].
constexpr int CircleBoundWithSlack = ((ParticleSizePixels << FixedBits) + 2 * RowSlack) *
                                     ((ParticleSizePixels << FixedBits) + 2 * RowSlack);

// The copies have CopyBits bits, below 2^15, so that two of them differ within 16 bits and
// compare as signed 16-bit numbers ("copies below 2^15").
constexpr int CopyBits = 15;
static_assert((CopyRange << FixedBits) == 1 << CopyBits);
// The near test is one unsigned 16-bit comparison with 2 * Near - 1 ("near as one
// comparison").
static_assert(2 * NearHeightWithSlack - 1 < (1 << 16) && 2 * NearWithSlack - 1 < (1 << 16));
// The circle test's sum of two squares of differences of copies fits an int.
static_assert(2 * int64_t{(CopyRange << FixedBits) - 1} * ((CopyRange << FixedBits) - 1) <=
              INT32_MAX);
// The vessel's walls, whole numbers within the copies' range, are limits the copies can
// answer for ("inside by the copies").
static_assert(WallAllowance >= 0 && WallAllowance < CopyRange);
// A product with the gain that leaves its binade leaves the top bit clear: it holds for
// gains in [1, 1.5) ("gain below 1.5").
static_assert(Gain >= 1 && Gain < 1.5L);

} // namespace physics
