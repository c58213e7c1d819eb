// SPDX-License-Identifier: MIT
// The free move of phase 3 on the worker's fields, one body at a time in integer
// arithmetic: the baseline's particles, the piston's move on every path, and the piston's
// pull (step.cpp). The vector paths compute the same functions lane by lane, written once
// in move_kernel.h; the oracle tests hold both forms to the x87 unit's results. The items
// in brackets are those of the exactness contract in kernel.h.
//
// Why the baseline's particles keep this form rather than move_kernel.h over two 64-bit
// lanes of SSE2: SSE2 has no 64-bit comparison, no shift of each lane by its own count, no
// blend and no 64-bit product, and each made of 32-bit operations costs several
// instructions, where x86-64's own arithmetic gives the 128-bit product in one
// multiplication and the carries in its flags. Such a lane form took about one and a half
// times as long over the whole baseline step as this one. The piston is one body, so it
// has no lanes to fill on any path.
#pragma once

#include "simulation/body_fields.h"
#include "simulation/extended_bits.h"
#include "simulation/wide.h"

#include <cstdint>

namespace free_move {

// [rounding by the carry] Whether a whole part `high` with the fraction `low` / 2^64 rounds
// up, to nearest with ties to even: low + 2^63 - 1 + (high & 1) carries exactly when low is above
// one half, or is one half and high is odd.
inline uint64_t RoundsUp(uint64_t low, uint64_t high) {
    uint64_t sum;
    return __builtin_add_overflow(low, (uint64_t{1} << 63) - 1 + (high & 1), &sum);
}

// [velocity range] [binades] a + b for a positive normal a and b normal with an exponent
// d = 2 to 62 below a's (a body's position and the velocity it moves by), where the sum
// stays in a's binade (its exponent is a's): the velocity is aligned to a's last place and nothing
// needs normalising. The sum of a's significand and the velocity's whole and fractional parts is
// exact in 128 bits (d is at most 62, so no bit of b is lost), and rounding it to the whole part is
// rounding to a's 64 bits. Returns the new significand: a sum that leaves the binade, upwards by a
// carry or downwards below 2^63, and one that rounds up out of it, all leave its top bit clear
// (|b| < a/4), so that the top bits of several results are tested at once.
inline uint64_t SumInBinade(uint64_t as, uint64_t ae, uint64_t bs, uint64_t bse) {
    const unsigned d = static_cast<unsigned>(ae - (bse & 0x7fff)); // 2 to 62
    const uint64_t whole = bs >> d, fraction = bs << (64 - d);
    // All ones for a negative b, from its sign bit (bit 15); (v ^ negative) - negative is
    // then -v, and v itself for a positive b.
    const uint64_t negative = static_cast<uint64_t>(static_cast<int64_t>(bse << 48) >> 63);
    // The whole part a +- whole, and its rounding by the fraction. For a negative b the exact
    // sum is high - fraction / 2^64, which rounds down to high - 1 exactly where
    // high + fraction / 2^64 would round up to high + 1: above one half, or at one half where
    // high is odd, since then high - 1 and high + 1 are the even neighbours.
    const uint64_t high = as + ((whole ^ negative) - negative);
    const uint64_t up = RoundsUp(fraction, high);
    return high + ((up ^ negative) - negative);
}

// SumInBinade, true where the sum stayed in a's binade.
inline bool AddWithinBinade(uint64_t as, uint64_t ae, uint64_t bs, uint64_t bse,
                            uint64_t& significand) {
    significand = SumInBinade(as, ae, bs, bse);
    return significand >> 63;
}

// [gain below 1.5] [binades] a * m for a normal a (a velocity) and m in [1, 2) (the gain),
// where the product stays in a's binade: a's significand s times the gain's 2^63 + mu is s * 2^63 +
// s * mu, so the product's significand is s plus the part of s * mu above 2^63, rounded on the 63
// bits below; the exponent and the sign stay a's. Returns the new significand: where the sum
// carries out of 64 bits, leaving the binade, its top bit is clear. For gains below 1.5, mu is
// below 2^62, so the part above 2^63 is below 2^63 and a sum that carries leaves less than 2^63.
//
// Twice mu fits 64 bits, and s * 2 mu (below 2^127) holds the part of s * mu above 2^63 in its
// high word and the 63 bits below it, as a fraction of 2^64, in its low word, so that the product
// needs no shifts. `twiceMu` is TwiceMu of the gain.
inline uint64_t TwiceMu(extended::Bits m) {
    return (m.significand - (uint64_t{1} << 63)) << 1;
}

inline uint64_t ProductInBinade(uint64_t as, uint64_t twiceMu) {
#if defined(__SIZEOF_INT128__)
    const unsigned __int128 w = static_cast<unsigned __int128>(as) * twiceMu;
    const uint64_t above = static_cast<uint64_t>(w >> 64), below = static_cast<uint64_t>(w);
#else
    const uint64_t aLo = as & 0xffffffffu, aHi = as >> 32;
    const uint64_t mLo = twiceMu & 0xffffffffu, mHi = twiceMu >> 32;
    const uint64_t p0 = aLo * mLo, p1 = aLo * mHi, p2 = aHi * mLo, p3 = aHi * mHi;
    const uint64_t mid = p1 + p2;
    const uint64_t below = p0 + (mid << 32);
    const uint64_t above = p3 + (mid >> 32) + (uint64_t{mid < p1} << 32) + (below < p0);
#endif
    return as + above + RoundsUp(below, as + above);
}

// ProductInBinade, true where the product stayed in a's binade.
inline bool MultiplyWithinBinade(uint64_t as, extended::Bits m, uint64_t& significand) {
    significand = ProductInBinade(as, TwiceMu(m));
    return significand >> 63;
}

// [fields order] (se, s) between lo and hi, the fields compared as one 80-bit integer, sign and
// exponent above the significand. For positive numbers these order exactly as the values do; every
// negative number, infinity and NaN orders above every positive finite number.
inline bool Between(uint64_t se, uint64_t s, extended::Bits lo, extended::Bits hi) {
    const bool aboveLo =
        (se > lo.signAndExponent) | ((se == lo.signAndExponent) & (s >= lo.significand));
    const bool belowHi =
        (se < hi.signAndExponent) | ((se == hi.signAndExponent) & (s <= hi.significand));
    return aboveLo & belowHi;
}

// [tiny velocities] The velocities the free move takes: zero, a normal number 2 to 62
// binades below the position (SumInBinade), or a normal number at least 66 below it. Such a
// tiny velocity is less than a quarter of the position's last place, which is less than half the
// gap to either neighbour (the gap below a power of two is half a last place), so the position plus
// it rounds back to the position itself; its product with the gain is ProductInBinade's as for
// any normal number. Such velocities are not rare: once a collision leaves a component next to
// zero, the gain takes hundreds of millions of steps to bring it back.
//
// One coordinate's position (ps, pe) and velocity (vs, vse) moved and gained into `position`
// and `velocity`; false where the free move does not take them, or a result would leave its
// binade ([binades]). Each lane that comes here comes in the same way step after step, so the
// branches are foreseen.
inline bool MoveCoordinate(uint64_t ps, uint64_t pe, uint64_t vs, uint64_t vse, uint64_t twiceMu,
                           uint64_t& position, uint64_t& velocity) {
    const uint64_t ve = vse & 0x7fff;
    if ((ve | vs) == 0) {
        // A zero velocity, of either sign, moves nothing and stays zero.
        position = ps;
        velocity = vs;
        return true;
    }
    if (!((vs >> 63) & (ve != 0)))
        return false;
    velocity = ProductInBinade(vs, twiceMu);
    if (pe - ve - 2 <= 60) {
        position = SumInBinade(ps, pe, vs, vse);
        return (position & velocity) >> 63;
    }
    position = ps;
    return (ve + 66 <= pe) & static_cast<bool>(velocity >> 63);
}

// MoveFreeLane for a body inside the limits whose velocities may be any of those
// MoveCoordinate takes: the choices cost more than the common case needs, so it has a
// function of its own.
[[gnu::noinline]] inline bool MoveFreeLaneInside(fields::Table& t, const wide::Limits& limits,
                                                 int lane) {
    using fields::X, fields::Y, fields::VX, fields::VY;
    const uint64_t twiceMu = TwiceMu(limits.gain);
    uint64_t nxs, nys, nvxs, nvys;
    if (!MoveCoordinate(t.significand[X][lane], t.signAndExponent[X][lane], t.significand[VX][lane],
                        t.signAndExponent[VX][lane], twiceMu, nxs, nvxs) ||
        !MoveCoordinate(t.significand[Y][lane], t.signAndExponent[Y][lane], t.significand[VY][lane],
                        t.signAndExponent[VY][lane], twiceMu, nys, nvys))
        return false;
    t.significand[X][lane] = nxs;
    t.significand[VX][lane] = nvxs;
    t.significand[Y][lane] = nys;
    t.significand[VY][lane] = nvys;
    return true;
}

// Moves one body's lane if it is free ([velocity range], [tiny velocities], [binades]);
// false if it left it alone.
// `inside` says that the position is already known to lie within the limits. Nearly every
// particle in nearly every step has two normal velocities 2 to 62 binades below its
// position: those move here without stand-ins, the rest in MoveFreeLaneInside.
// `twiceMu` is TwiceMu(limits.gain), made once for all the lanes.
[[gnu::always_inline]] inline bool MoveFreeLane(fields::Table& t, const wide::Limits& limits,
                                                uint64_t twiceMu, int lane, bool inside) {
    using fields::X, fields::Y, fields::VX, fields::VY;
    const uint64_t xs = t.significand[X][lane], xe = t.signAndExponent[X][lane];
    const uint64_t ys = t.significand[Y][lane], ye = t.signAndExponent[Y][lane];
    const uint64_t vxs = t.significand[VX][lane], vxe = t.signAndExponent[VX][lane];
    const uint64_t vys = t.significand[VY][lane], vye = t.signAndExponent[VY][lane];
    inside = inside || (Between(xe, xs, limits.left, limits.right) &
                        Between(ye, ys, limits.top, limits.bottom));
    if (!inside)
        return false;
    // Both exponent differences less 2 at most 60 as one test of their bits: where both
    // lie in [0, 60] their OR lies in [0, 63], and below 61 for all but differences of 34 or
    // more, whose lanes take MoveFreeLaneInside, which asks again coordinate by coordinate.
    const uint64_t dx = xe - (vxe & 0x7fff) - 2, dy = ye - (vye & 0x7fff) - 2;
    const bool common = ((dx | dy) <= 60) & static_cast<bool>((vxs & vys) >> 63);
    if (!common)
        return MoveFreeLaneInside(t, limits, lane);
    const uint64_t nxs = SumInBinade(xs, xe, vxs, vxe), nys = SumInBinade(ys, ye, vys, vye);
    const uint64_t nvxs = ProductInBinade(vxs, twiceMu), nvys = ProductInBinade(vys, twiceMu);
    // [binades] Every result whose top bit is clear left its binade.
    if (!((nxs & nys & nvxs & nvys) >> 63))
        return false;
    t.significand[X][lane] = nxs;
    t.significand[VX][lane] = nvxs;
    t.significand[Y][lane] = nys;
    t.significand[VY][lane] = nvys;
    return true;
}

// MoveFreeLane for the piston, which never moves sideways: its horizontal velocity stays
// zero (a wall may give the zero a sign), so in nearly every step it moves in height alone.
[[gnu::always_inline]] inline bool MovePistonLane(fields::Table& t, const wide::Limits& limits) {
    using fields::X, fields::Y, fields::VX, fields::VY;
    constexpr int lane = fields::PistonLane;
    const uint64_t xs = t.significand[X][lane], xe = t.signAndExponent[X][lane];
    const uint64_t ys = t.significand[Y][lane], ye = t.signAndExponent[Y][lane];
    const uint64_t vxs = t.significand[VX][lane], vxe = t.signAndExponent[VX][lane];
    const uint64_t vys = t.significand[VY][lane], vye = t.signAndExponent[VY][lane];
    if (!(Between(xe, xs, limits.left, limits.right) & Between(ye, ys, limits.top, limits.bottom)))
        return false;
    const bool common = (((vxe & 0x7fff) | vxs) == 0) & (ye - (vye & 0x7fff) - 2 <= 60) &
                        static_cast<bool>(vys >> 63);
    if (!common)
        return MoveFreeLaneInside(t, limits, lane);
    uint64_t nys, nvys;
    if (!(AddWithinBinade(ys, ye, vys, vye, nys) & MultiplyWithinBinade(vys, limits.gain, nvys)))
        return false;
    t.significand[Y][lane] = nys;
    t.significand[VY][lane] = nvys;
    return true;
}

// The lanes from `first` to before `end` that MoveFreeLane left alone, one bit each; the
// lanes in `inside` are known to lie within the limits.
inline uint32_t MoveFreeLanes(fields::Table& t, const wide::Limits& limits, int first, int end,
                              uint32_t inside = 0) {
    // A copy of its own, which the writes to the table cannot touch, so that the limits
    // and the gain stay in registers for the whole loop.
    const wide::Limits l = limits;
    const uint64_t twiceMu = TwiceMu(l.gain);
    uint32_t left = 0;
    for (int lane = first; lane < end; ++lane)
        left |= uint32_t{!MoveFreeLane(t, l, twiceMu, lane, (inside >> lane) & 1)} << lane;
    return left;
}

} // namespace free_move
