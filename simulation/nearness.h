// Which bodies may touch: 16-bit fixed-point copies of the positions, and the questions the
// step asks of them before it makes an exact test.
//
// Most particles are far from the piston and from each other in every step, and an exact
// test costs several loads of 80-bit values. So each step first copies the positions into
// 16-bit fixed point, and the exact test is made only where the copies say that two bodies
// may be nearer than their size.
//
// Why the copies never hide a contact or a collision: a copy X is the position times 2^6
// truncated toward zero, so it is within 2^-6 of the position. If two copies differ by
// Near or more, the positions differ by more than Near * 2^-6 - 2 * 2^-6 = 10, and then the
// extended difference, rounded monotonically, is at least 10. A difference of at least 10
// in height is no piston contact (10 - |dy| is not above 0), and in either coordinate is
// no collision (dx*dx alone is at least 100, so d >= 10).
//
// The copies hold positions from 0 up to 512 (the vessel and well around it), so that
// every difference of two copies fits 16 bits. Where a position is outside that range, or
// not a number, the step tests exactly.
#pragma once

#include "simulation/bodies.h"
#include "simulation/extended_bits.h"

#include <cstdint>

namespace nearness {

constexpr int FixedBits = 6;
constexpr uint16_t Near = (10 << FixedBits) + 2;
constexpr int Particles = BodyCount - FirstParticle + 1;

struct Copies {
    alignas(16) uint16_t x[Particles];
    alignas(16) uint16_t y[Particles];
    uint16_t pistonY;
};

// The fixed-point copy of v, read from its fields; false unless 0 <= v < 512.
inline bool ToFixed(const long double& v, uint16_t& out) {
    extended::Bits b = extended::Load(v);
    // v * 2^6 = significand * 2^(exponent - 16383 - 63 + 6); v < 2^9 has exponent <= 16391.
    // The sign bit in signAndExponent makes shift negative, so negative values fail too.
    int shift = 16383 + 63 - FixedBits - b.signAndExponent;
    uint64_t magnitude = b.significand >> (shift & 63);
    out = static_cast<uint16_t>(shift < 64 ? magnitude : 0);
    return shift >= 64 - 15;
}

inline bool CopyParticle(Copies& c, int p) {
    const Body& b = Bodies[FirstParticle + p];
    // Both copies are made, without a branch between them.
    const bool x = ToFixed(b.x, c.x[p]), y = ToFixed(b.y, c.y[p]);
    return x & y;
}

// Copies every position; false if any lies outside the range of the copies.
bool CopyAll(Copies& c);

// |a - b| < Near, as one unsigned comparison: a - b + (Near - 1) wraps to below
// 2 * Near - 1 exactly when a - b lies in [-(Near - 1), Near - 1]. Copies below 2^15 keep
// a - b within 16 bits, so no other difference can wrap into that range.
inline bool IsNear(uint16_t a, uint16_t b) {
    return static_cast<uint16_t>(a - b + (Near - 1)) < 2 * Near - 1;
}

// The particles q >= from (bit q) that may be nearer than their size to particle p.
uint32_t NearRow(const Copies& c, int p, int from);
// The particles q >= from whose height may be within 10 of y.
uint32_t NearHeight(const Copies& c, uint16_t y, int from);

} // namespace nearness
