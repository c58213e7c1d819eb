// SPDX-License-Identifier: MIT
// The free move of phase 3 with AVX2, four particles to a vector: free_move.h's functions
// lane by lane, in this instruction set. AVX2 has no unsigned 64-bit comparison, no mask
// registers and no leading-zero count on vectors: comparisons flip the sign bits and
// compare signed, masks are lanes of all ones, and the shift that normalises a sum (1, 2
// or 3) comes from two comparisons. Only this file's functions are compiled for AVX2, and
// only called where the processor has it.
#include "simulation/wide.h"

#include "simulation/kernel.h"
#include "simulation/nearness.h"

#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>

#define MURVEL_AVX2 __attribute__((target("avx2")))

namespace wide {
namespace {

using V = __m256i;

MURVEL_AVX2 inline V Set(uint64_t v) {
    return _mm256_set1_epi64x(static_cast<long long>(v));
}
MURVEL_AVX2 inline V And(V a, V b) {
    return _mm256_and_si256(a, b);
}
MURVEL_AVX2 inline V Or(V a, V b) {
    return _mm256_or_si256(a, b);
}
MURVEL_AVX2 inline V Add(V a, V b) {
    return _mm256_add_epi64(a, b);
}
MURVEL_AVX2 inline V Sub(V a, V b) {
    return _mm256_sub_epi64(a, b);
}
MURVEL_AVX2 inline V Equal(V a, V b) {
    return _mm256_cmpeq_epi64(a, b);
}
// a > b, unsigned: with both sign bits flipped the signed comparison orders as unsigned.
MURVEL_AVX2 inline V Above(V a, V b) {
    const V flip = Set(uint64_t{1} << 63);
    return _mm256_cmpgt_epi64(_mm256_xor_si256(a, flip), _mm256_xor_si256(b, flip));
}
MURVEL_AVX2 inline V Not(V a) {
    return _mm256_xor_si256(a, Set(~uint64_t{0}));
}
// Where the mask is set, b; elsewhere a.
MURVEL_AVX2 inline V Choose(V a, V b, V mask) {
    return _mm256_blendv_epi8(a, b, mask);
}
// Adds one where the mask (all ones, -1) is set.
MURVEL_AVX2 inline V PlusOneWhere(V a, V mask) {
    return Sub(a, mask);
}

// (se, s) >= lo and (se, s) <= hi as free_move::Between compares them ([fields order]). The words
// hold 16 bits, so they compare as signed.
MURVEL_AVX2 inline V Between(V se, V s, extended::Bits lo, extended::Bits hi) {
    const V loE = Set(lo.signAndExponent), hiE = Set(hi.signAndExponent);
    const V aboveLo =
        Or(_mm256_cmpgt_epi64(se, loE), And(Equal(se, loE), Not(Above(Set(lo.significand), s))));
    const V belowHi =
        Or(_mm256_cmpgt_epi64(hiE, se), And(Equal(se, hiE), Not(Above(s, Set(hi.significand)))));
    return And(aboveLo, belowHi);
}

// [rounding by the carry] free_move::RoundsUp lane by lane: low above one half, or one half with
// high odd. With its top bit flipped, low compares as signed as low - 2^63, which must be above 0,
// or above -1 where high is odd.
MURVEL_AVX2 inline V RoundsUp(V low, V high) {
    const V odd = Sub(_mm256_setzero_si256(), And(high, Set(1)));
    return _mm256_cmpgt_epi64(_mm256_xor_si256(low, Set(uint64_t{1} << 63)), odd);
}

// [velocity range] [binades] free_move::AddWithinBinade lane by lane; `within` gets the lanes whose
// sum stayed in the position's binade, the only ones whose result is kept.
MURVEL_AVX2 inline V AddWithinBinade(V as, V ae, V bs, V bse, V& within) {
    const V zero = _mm256_setzero_si256();
    const V d = Sub(ae, And(bse, Set(0x7fff))); // 2 to 62
    const V whole = _mm256_srlv_epi64(bs, d), fraction = _mm256_sllv_epi64(bs, Sub(Set(64), d));
    // All ones where b is negative: the word of sign and exponent is below 2^16, so it is
    // above 0x7fff exactly where the sign bit is set. Then the two's complement of whole
    // and fraction: both inverted, one added to the fraction, and its carry (where the
    // fraction is zero) to the whole part.
    const V negative = _mm256_cmpgt_epi64(bse, Set(0x7fff));
    const V low = Sub(_mm256_xor_si256(fraction, negative), negative);
    const V carry = And(negative, Equal(fraction, zero));
    V high = Sub(Add(as, _mm256_xor_si256(whole, negative)), carry);
    high = PlusOneWhere(high, RoundsUp(low, high));
    within = _mm256_cmpgt_epi64(zero, high); // the top bit set
    return high;
}

// [gain below 1.5] free_move::MultiplyWithinBinade lane by lane, with the 128-bit product s * mu
// from four 32-bit products; `within` gets the lanes whose product stayed in the binade.
MURVEL_AVX2 inline V MultiplyWithinBinade(V as, extended::Bits m, V& within) {
    const uint64_t mu = m.significand - (uint64_t{1} << 63);
    const V muLow = Set(mu & 0xffffffffu), muHigh = Set(mu >> 32);
    const V aHigh32 = _mm256_srli_epi64(as, 32);
    const V p0 = _mm256_mul_epu32(as, muLow), p1 = _mm256_mul_epu32(as, muHigh);
    const V p2 = _mm256_mul_epu32(aHigh32, muLow), p3 = _mm256_mul_epu32(aHigh32, muHigh);
    const V mid = Add(p1, p2);
    const V midCarry = Above(p1, mid);
    const V wLow = Add(p0, _mm256_slli_epi64(mid, 32));
    const V lowCarry = Above(p0, wLow);
    V wHigh = Add(p3, _mm256_srli_epi64(mid, 32));
    wHigh = Add(wHigh, And(midCarry, Set(uint64_t{1} << 32)));
    wHigh = PlusOneWhere(wHigh, lowCarry);
    const V above = Or(_mm256_slli_epi64(wHigh, 1), _mm256_srli_epi64(wLow, 63));
    const V below = _mm256_slli_epi64(wLow, 1);
    const V whole = Add(as, above);
    const V product = PlusOneWhere(whole, RoundsUp(below, whole));
    // The sum as + above + up carries out of 64 bits only where as lies within 2^45 of
    // 2^64, and then leaves less than 2^45 + 1: within the binade exactly where the top bit
    // stays set (as free_move::MultiplyWithinBinade says, for gains below 1.5).
    within = _mm256_cmpgt_epi64(_mm256_setzero_si256(), product);
    return product;
}

// [tiny velocities] free_move::Moves lane by lane.
MURVEL_AVX2 inline V Moves(V pe, V vs, V vse, V& stays, V& zero) {
    const V none = _mm256_setzero_si256();
    const V ve = And(vse, Set(0x7fff));
    zero = And(Equal(ve, none), Equal(vs, none));
    const V normal = _mm256_andnot_si256(Equal(ve, none), _mm256_cmpgt_epi64(none, vs));
    // Both exponents lie below 2^15, so their difference compares as signed.
    const V d = Sub(pe, ve);
    stays = Or(zero, And(normal, _mm256_cmpgt_epi64(d, Set(65))));
    const V close = Not(Above(Sub(d, Set(2)), Set(60)));
    return Or(stays, And(normal, close));
}

MURVEL_AVX2 inline V Load4(const uint64_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const V*>(p));
}

// Writes v where the mask is set and keeps the old value elsewhere.
MURVEL_AVX2 inline void Store4(uint64_t* p, V old, V v, V mask) {
    _mm256_storeu_si256(reinterpret_cast<V*>(p), Choose(old, v, mask));
}

// Four particles from lane `first`, of which those in `known` (bit 0 for `first`) are known
// to lie inside the limits; returns the lanes it moved, one bit each. As MoveEight in
// wide_avx512.cpp: lanes outside the limits or leaving their binades keep
// their values, and stand-ins whose results are not kept ([stand-ins for zero]) fill in for the
// velocities that leave the position or themselves as they are.
MURVEL_AVX2 uint32_t MoveFour(fields::Table& t, int first, const Limits& limits, uint32_t known) {
    using fields::X, fields::Y, fields::VX, fields::VY;
    auto* sig = t.significand;
    auto* se = t.signAndExponent;
    const V xs = Load4(sig[X] + first), xe = Load4(se[X] + first);
    const V ys = Load4(sig[Y] + first), ye = Load4(se[Y] + first);
    const V vxs = Load4(sig[VX] + first), vxe = Load4(se[VX] + first);
    const V vys = Load4(sig[VY] + first), vye = Load4(se[VY] + first);
    // The lanes the copies place inside the limits, and where they do not, the fields.
    const V lanes = _mm256_setr_epi64x(1, 2, 4, 8);
    V inside = Equal(And(Set(known), lanes), lanes);
    if (_mm256_movemask_pd(_mm256_castsi256_pd(inside)) != 0xf)
        inside = Or(inside, And(Between(xe, xs, limits.left, limits.right),
                                Between(ye, ys, limits.top, limits.bottom)));
    // Nearly always every lane has two normal velocities 2 to 62 binades below its
    // position (free_move::MoveFreeLane's common case, [velocity range]): then no stand-ins are
    // needed.
    const V none = _mm256_setzero_si256(), exponent = Set(0x7fff), range = Set(60), two = Set(2);
    const V common = And(And(Not(Above(Sub(Sub(xe, And(vxe, exponent)), two), range)),
                             Not(Above(Sub(Sub(ye, And(vye, exponent)), two), range))),
                         _mm256_cmpgt_epi64(none, And(vxs, vys)));
    V xWithin, yWithin, vxWithin, vyWithin;
    if (_mm256_movemask_pd(_mm256_castsi256_pd(And(inside, common))) == 0xf) {
        const V nxs = AddWithinBinade(xs, xe, vxs, vxe, xWithin);
        const V nys = AddWithinBinade(ys, ye, vys, vye, yWithin);
        const V nvxs = MultiplyWithinBinade(vxs, limits.gain, vxWithin);
        const V nvys = MultiplyWithinBinade(vys, limits.gain, vyWithin);
        const V moved = And(And(xWithin, yWithin), And(vxWithin, vyWithin));
        Store4(sig[X] + first, xs, nxs, moved);
        Store4(sig[VX] + first, vxs, nvxs, moved);
        Store4(sig[Y] + first, ys, nys, moved);
        Store4(sig[VY] + first, vys, nvys, moved);
        return static_cast<uint32_t>(_mm256_movemask_pd(_mm256_castsi256_pd(moved)));
    }
    V xStays, yStays, vxZero, vyZero;
    inside =
        And(inside, And(Moves(xe, vxs, vxe, xStays, vxZero), Moves(ye, vys, vye, yStays, vyZero)));
    const V half = Set(uint64_t{1} << 63);
    const V ax = Choose(vxs, half, xStays), axe = Choose(vxe, Sub(xe, two), xStays);
    const V ay = Choose(vys, half, yStays), aye = Choose(vye, Sub(ye, two), yStays);
    const V nxs = AddWithinBinade(xs, xe, ax, axe, xWithin);
    const V nys = AddWithinBinade(ys, ye, ay, aye, yWithin);
    const V nvxs = MultiplyWithinBinade(Choose(vxs, half, vxZero), limits.gain, vxWithin);
    const V nvys = MultiplyWithinBinade(Choose(vys, half, vyZero), limits.gain, vyWithin);
    const V moved = And(And(inside, And(Or(xWithin, xStays), Or(yWithin, yStays))),
                        And(Or(vxWithin, vxZero), Or(vyWithin, vyZero)));
    Store4(sig[X] + first, xs, nxs, _mm256_andnot_si256(xStays, moved));
    Store4(sig[VX] + first, vxs, nvxs, _mm256_andnot_si256(vxZero, moved));
    Store4(sig[Y] + first, ys, nys, _mm256_andnot_si256(yStays, moved));
    Store4(sig[VY] + first, vys, nvys, _mm256_andnot_si256(vyZero, moved));
    return static_cast<uint32_t>(_mm256_movemask_pd(_mm256_castsi256_pd(moved)));
}

MURVEL_AVX2 uint32_t MoveFreeParticlesAvx2(fields::Table& t, const Limits& limits,
                                           uint32_t inside) {
    uint32_t moved = 0;
    for (int first = 0; first < fields::Particles; first += 4)
        moved |= MoveFour(t, first, limits, (inside >> first) & 0xf) << first;
    return ~moved & ((uint32_t{1} << fields::Particles) - 1);
}

} // namespace
} // namespace wide

namespace nearness {
namespace {

// The lane vocabulary of AVX2 (copy_kernels.h): four 64-bit lanes, eight 32-bit ones.
struct Avx2 {
    using V = __m256i;
    using M = __m256i;
    using V32 = V;
    static constexpr int W64 = 4, W32 = 8;
    MURVEL_AVX2 static V Load64(const uint64_t* p) { return wide::Load4(p); }
    MURVEL_AVX2 static V Set64(uint64_t v) { return wide::Set(v); }
    MURVEL_AVX2 static V Sub64(V a, V b) { return wide::Sub(a, b); }
    MURVEL_AVX2 static V ShiftRight64(V s, V n) { return _mm256_srlv_epi64(s, n); }
    MURVEL_AVX2 static M AtLeast64(V a, int n) { return _mm256_cmpgt_epi64(a, wide::Set(n - 1)); }
    MURVEL_AVX2 static M AllLanes() { return _mm256_set1_epi64x(-1); }
    MURVEL_AVX2 static M Both(M a, M b) { return wide::And(a, b); }
    MURVEL_AVX2 static bool AllSet(M m) { return _mm256_movemask_epi8(m) == -1; }
    // The low 32 bits of each lane gathered and packed to 16 ([copies below 2^15]).
    MURVEL_AVX2 static void StoreLow16(uint16_t* p, V v) {
        const __m128i lows = _mm256_castsi256_si128(
            _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi32(lows, lows));
    }
    MURVEL_AVX2 static V PairsOf(const uint16_t* x, const uint16_t* y) {
        const __m128i xs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x));
        const __m128i ys = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y));
        return _mm256_set_m128i(_mm_unpackhi_epi16(xs, ys), _mm_unpacklo_epi16(xs, ys));
    }
    MURVEL_AVX2 static V Set16(int v) { return _mm256_set1_epi16(static_cast<short>(v)); }
    MURVEL_AVX2 static V Add16(V a, V b) { return _mm256_add_epi16(a, b); }
    MURVEL_AVX2 static V Sub16(V a, V b) { return _mm256_sub_epi16(a, b); }
    MURVEL_AVX2 static V SubSat16(V a, V b) { return _mm256_subs_epu16(a, b); }
    MURVEL_AVX2 static V Set32(uint32_t v) { return _mm256_set1_epi32(static_cast<int>(v)); }
    MURVEL_AVX2 static void Store32(uint32_t* p, V v) {
        _mm256_storeu_si256(reinterpret_cast<V*>(p), v);
    }
    MURVEL_AVX2 static uint32_t ZeroLanes32(V v) {
        return static_cast<uint32_t>(
            _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(v, _mm256_setzero_si256()))));
    }
};

#define MURVEL_LANES MURVEL_AVX2
#include "simulation/copy_kernels.h"
#undef MURVEL_LANES

MURVEL_AVX2 bool CopyAllAvx2(const fields::Table& t, Copies& c) {
    return CopyAllOf<Avx2>(t, c);
}

MURVEL_AVX2 uint32_t AllNearRowsAvx2(const Copies& c, Rows& rows) {
    return AllNearRowsOf<Avx2>(c, rows);
}

} // namespace
} // namespace nearness

namespace wide {

void FillAvx2(KernelTable& k) {
    k.copyAll = nearness::CopyAllAvx2;
    k.allNearRows = nearness::AllNearRowsAvx2;
    k.moveFreeParticles = MoveFreeParticlesAvx2;
}

} // namespace wide

#endif
