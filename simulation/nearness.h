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

#include <emmintrin.h>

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
// the bodies are still told apart on coarser copies: the position truncated toward zero to
// whole pixels, with its sign, held to at most WideLimit in magnitude. Each is within 1 of
// its position where it is not held, and holding both copies of a pair to the limit brings
// them no further apart, so copies WideApart (12) or more apart mean positions more than the
// size apart ([wide copies] in kernel.h). A body with an infinite position or one that is not
// a number is wild: near every other, tested exactly.
//
// The copies are 16-bit, so that eight of them fill an SSE2 register, and the rows of the
// bodies near each are made a vector at a time.
constexpr int16_t WideLimit = INT16_MAX;
constexpr int WideApart = physics::ParticleSizePixels + 2;
static_assert(Particles % 8 == 0);
struct WideCopies {
    alignas(16) int16_t x[Room];
    alignas(16) int16_t y[Room];
    uint32_t wild; // bit per lane, the piston's included
};

// The wide copy of a value from its fields; false where it has none.
inline bool ToWide(extended::Bits b, int16_t& out) {
    const int exponent = b.signAndExponent & 0x7fff;
    // The shift that brings the significand to whole pixels; |v| reaches 2^15 where it is
    // 48 or less: held to the limit.
    const int shift = 16383 + 63 - exponent;
    const uint64_t magnitude = b.significand >> (shift & 63);
    const int m = shift >= 64 ? 0 : shift <= 48 ? WideLimit : static_cast<int>(magnitude);
    out = static_cast<int16_t>(b.negative() ? -m : m);
    return exponent != 0x7fff;
}

inline void RenewWide(WideCopies& w, int lane, extended::Bits x, extended::Bits y) {
    const bool tame = ToWide(x, w.x[lane]) & ToWide(y, w.y[lane]);
    w.wild = (w.wild & ~(uint32_t{1} << lane)) | (uint32_t{!tame} << lane);
}

// Every lane's wide copies from the fields, two values to a register, as ToWide makes them:
// each value becomes a double of its sign, its exponent and the top 53 bits of its
// significand, whose truncation is the value's truncation (the bits dropped lie below the
// units wherever the value is below 2^53). The exponent is first held to the binades from
// 1/2 to 2^21, which changes no truncation below 2^15 and leaves the rest beyond it, so the
// double is normal and the packing to 16 bits holds them to the limit.
inline void WideFromFields(const fields::Table& t, WideCopies& w) {
    const __m128i mask52 = _mm_set1_epi64x((int64_t{1} << 52) - 1),
                  exponentMask = _mm_set1_epi64x(0x7fff), signMask = _mm_set1_epi64x(0x8000);
    const __m128i lowest = _mm_set1_epi16(16383 - 1), highest = _mm_set1_epi16(16383 + 21),
                  bias = _mm_set1_epi64x(16383 - 1023), limit = _mm_set1_epi16(-WideLimit);
    auto pair = [&](fields::Value v, int lane) {
        const __m128i s =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(&t.significand[v][lane]));
        const __m128i se =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(&t.signAndExponent[v][lane]));
        // The exponents are below 2^15 and the words above them zero, which the 16-bit
        // minimum and maximum leave as they are.
        const __m128i e =
            _mm_max_epi16(_mm_min_epi16(_mm_and_si128(se, exponentMask), highest), lowest);
        const __m128i bits =
            _mm_or_si128(_mm_or_si128(_mm_slli_epi64(_mm_sub_epi64(e, bias), 52),
                                      _mm_and_si128(_mm_srli_epi64(s, 11), mask52)),
                         _mm_slli_epi64(_mm_and_si128(se, signMask), 48));
        return _mm_cvttpd_epi32(_mm_castsi128_pd(bits));
    };
    auto eight = [&](fields::Value v, int lane) {
        const __m128i low = _mm_unpacklo_epi64(pair(v, lane), pair(v, lane + 2)),
                      high = _mm_unpacklo_epi64(pair(v, lane + 4), pair(v, lane + 6));
        return _mm_max_epi16(_mm_packs_epi32(low, high), limit);
    };
    uint32_t wild = 0;
    for (int lane = 0; lane < Room; lane += 8) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(w.x + lane), eight(fields::X, lane));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(w.y + lane), eight(fields::Y, lane));
    }
    for (int lane = 0; lane <= fields::PistonLane; ++lane) {
        const bool tame = ((t.signAndExponent[fields::X][lane] & 0x7fff) != 0x7fff) &
                          ((t.signAndExponent[fields::Y][lane] & 0x7fff) != 0x7fff);
        wild |= uint32_t{!tame} << lane;
    }
    w.wild = wild;
}

// The particles q >= from (bit q) whose wide copies lie within WideApart of body p's in
// height, and with `heightOnly` false in both coordinates; every particle from `from` on
// where p is wild, and every wild one. |a - b| < WideApart as one unsigned comparison, as
// [near as one comparison] says for the copies: a - b + (WideApart - 1) below
// 2 WideApart - 1. The difference wraps in 16 bits where the copies are far apart, which can
// make two far copies look near (they are then tested exactly) but never two near ones far.
inline uint32_t WideRow(const WideCopies& w, int p, int from, bool heightOnly) {
    const __m128i x = _mm_set1_epi16(static_cast<int16_t>(w.x[p] - (WideApart - 1))),
                  y = _mm_set1_epi16(static_cast<int16_t>(w.y[p] - (WideApart - 1)));
    const __m128i limit = _mm_set1_epi16(2 * WideApart - 2);
    auto apart = [&](const int16_t* at, __m128i to) {
        const __m128i d = _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), to);
        return _mm_subs_epu16(d, limit);
    };
    uint32_t bits = 0;
    for (int q = from & ~7; q < Particles; q += 8) {
        // (Not `far`: the Windows headers define that word away.)
        __m128i distant = apart(w.y + q, y);
        if (!heightOnly)
            distant = _mm_or_si128(distant, apart(w.x + q, x));
        const __m128i close = _mm_cmpeq_epi16(distant, _mm_setzero_si128());
        bits |=
            static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(close, _mm_setzero_si128())))
            << q;
    }
    const uint32_t wild = (w.wild >> p) & 1 ? ~uint32_t{0} : w.wild;
    return (bits | wild) & (~uint32_t{0} << from) & ((uint32_t{1} << Particles) - 1);
}

} // namespace nearness
