// SPDX-License-Identifier: MIT
// Which bodies may touch: 16-bit fixed-point copies of the positions, and the questions the
// step asks of them before it makes an exact test.
//
// Most particles are far from the piston and from each other in every step, and an exact
// test costs several loads of 80-bit values. So each step first copies the positions into
// 16-bit fixed point, and the exact test is made only where the copies say that two bodies
// may be nearer than their size.
//
// The copies never hide a contact or a collision ([near by the copies] in kernel.h), and
// hold positions from 0 up to 512, the vessel and well around it, so that two of them
// differ within 16 bits ([copies below 2^15]); where a position is outside that range, or
// not a number, the step tests exactly.
#pragma once

#include "simulation/body_fields.h"
#include "simulation/extended_bits.h"
#include "simulation/physics.h"

#include <cstdint>

namespace nearness {

using fields::Particles;
using physics::FixedBits, physics::Near;

// Room for a copy of each coordinate in every lane, so that one AVX-512 vector or two AVX2
// vectors hold them all; the entries after the last particle are never read as particles.
constexpr int Room = fields::Lanes;

struct Copies {
    alignas(64) uint16_t x[Room];
    alignas(64) uint16_t y[Room];
    uint16_t pistonY;
};

// The shift that brings a significand to 2^-FixedBits units is FixedShiftBase less the
// value's biased exponent; a copy fits its CopyBits bits where the shift is LeastShift or
// more.
constexpr int FixedShiftBase = 16383 + 63 - FixedBits;
constexpr int LeastShift = 64 - physics::CopyBits;

// The fixed-point copy of a value from its fields; false unless 0 <= v < 512.
inline bool ToFixed(extended::Bits b, uint16_t& out) {
    // v * 2^6 = significand * 2^(exponent - 16383 - 63 + 6); v < 2^9 has exponent <= 16391.
    // The sign bit in signAndExponent makes shift negative, so negative values fail too.
    int shift = FixedShiftBase - b.signAndExponent;
    uint64_t magnitude = b.significand >> (shift & 63);
    out = static_cast<uint16_t>(shift < 64 ? magnitude : 0);
    return shift >= LeastShift;
}

inline bool CopyParticle(const fields::Table& t, Copies& c, int p) {
    // Both copies are made, without a branch between them.
    const bool x = ToFixed(fields::BitsAt(t, fields::X, p), c.x[p]),
               y = ToFixed(fields::BitsAt(t, fields::Y, p), c.y[p]);
    return x & y;
}

// The copies of every position, the near rows and heights are the step's kernels, one for
// each path (wide::Kernels in simulation/kernels/kernel.h).

// The near rows of all particles at once: rows[p] holds the particles after p near it.
using Rows = uint32_t[Particles];

// The nearness limits, in copy units, that the near rows and heights may be asked with:
// Near or more, so that no contact nor collision is hidden ([near by the copies]), and
// 2^15 at most, the widest for which [near as one comparison] holds (kernel.h).
constexpr int MostNearLimit = 1 << 15;
constexpr bool NearLimitFits(int limit) {
    return limit >= Near && limit <= MostNearLimit;
}
// The step asks with Near and the slack of [slack] (kernel.h).
static_assert(NearLimitFits(Near) && NearLimitFits(physics::NearWithSlack));

// The particles whose copies say that they lie within [left, right] x [top, bottom]
// (whole numbers, right and bottom below 512), by [inside by the copies] (kernel.h). A
// particle on its right or bottom limit, or within 1/64 below it, is not among them, nor is
// any where the limits are beyond the copies' range.
uint32_t InsideLimits(const Copies& c, int left, int top, int right, int bottom);

// True if two particles whose copies are near may still be closer than their size, so
// that the exact test is worth making; false only where [circle bound] (kernel.h), with the
// slack of [slack], rules a collision out.
inline bool MayCollide(const Copies& c, int p, int q) {
    auto apart = [](uint16_t a, uint16_t b) {
        const int d = a > b ? a - b : b - a;
        return d > 0 ? d - 1 : 0;
    };
    const int a = apart(c.x[p], c.x[q]), b = apart(c.y[p], c.y[q]);
    return a * a + b * b < physics::CircleBoundWithSlack;
}
// [wide copies] Where a position lies outside the copies' range, as most do in a hot gas,
// the bodies are still told apart on wider copies: the position times 2^6 truncated toward
// zero, with its sign, for magnitudes below 2^WideBits. Each is within 1 of 64 times its
// position, as a copy is, so copies Near or more apart mean positions more than the size
// apart ([near by the copies]). A body with a position beyond that range, infinite or not
// a number is wild: near every other, tested exactly.
constexpr int WideBits = 40;
struct WideCopies {
    int64_t x[Room], y[Room];
    uint32_t wild; // bit per lane, the piston's included
};

// The wide copy of a value from its fields; false where it has none.
inline bool ToWide(extended::Bits b, int64_t& out) {
    const int shift = FixedShiftBase - (b.signAndExponent & 0x7fff);
    const int64_t magnitude = static_cast<int64_t>(b.significand >> (shift & 63));
    const int64_t m = shift < 64 ? magnitude : 0;
    out = b.negative() ? -m : m;
    return shift >= 64 - (WideBits + FixedBits);
}

inline void RenewWide(WideCopies& w, int lane, extended::Bits x, extended::Bits y) {
    const bool tame = ToWide(x, w.x[lane]) & ToWide(y, w.y[lane]);
    w.wild = (w.wild & ~(uint32_t{1} << lane)) | (uint32_t{!tame} << lane);
}

// True unless the wide copies of the two bodies are Near or more apart in either
// coordinate, or in height alone with `heightOnly`. The copies are below 2^46 in magnitude,
// so their differences are exact.
inline bool WideNear(const WideCopies& w, int p, int q, bool heightOnly) {
    if (((w.wild >> p) | (w.wild >> q)) & 1)
        return true;
    // (Not `near`: the Windows headers define that word away.)
    auto closer = [](int64_t a, int64_t b) { return (a > b ? a - b : b - a) < Near; };
    return closer(w.y[p], w.y[q]) && (heightOnly || closer(w.x[p], w.x[q]));
}

} // namespace nearness
