// SPDX-License-Identifier: MIT
// The free move of phase 3 with AVX-512, eight particles to a vector: free_move.h's
// functions lane by lane, in this instruction set. Only this file's functions are compiled
// for the wider instructions, and only called where the processor has them.
#include "simulation/wide.h"

#include "simulation/kernel.h"
#include "simulation/nearness.h"

#include <utility>

#if defined(__x86_64__)
// GCC 12's own AVX-512 headers trip its uninitialised-value warnings wherever their shifts
// and conversions are inlined (they start from an undefined vector); the warnings say
// nothing about this file's code.
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

#define MURVEL_WIDE __attribute__((target("avx512f,avx512cd,avx512dq,avx512bw,avx512vl")))

namespace wide {
namespace {

MURVEL_WIDE inline __m512i Set(uint64_t v) {
    return _mm512_set1_epi64(static_cast<long long>(v));
}

// (se, s) >= (le, ls) and (se, s) <= (ue, us) as free_move::Between compares them ([fields order]).
MURVEL_WIDE inline __mmask8 Between(__m512i se, __m512i s, extended::Bits lo, extended::Bits hi) {
    __m512i loE = Set(lo.signAndExponent), hiE = Set(hi.signAndExponent);
    __mmask8 aboveLo =
        _mm512_cmpgt_epu64_mask(se, loE) |
        (_mm512_cmpeq_epu64_mask(se, loE) & _mm512_cmpge_epu64_mask(s, Set(lo.significand)));
    __mmask8 belowHi =
        _mm512_cmplt_epu64_mask(se, hiE) |
        (_mm512_cmpeq_epu64_mask(se, hiE) & _mm512_cmple_epu64_mask(s, Set(hi.significand)));
    return aboveLo & belowHi;
}

// [rounding by the carry] free_move::RoundsUp lane by lane: low + 2^63 - 1 + (high & 1) carries.
MURVEL_WIDE inline __mmask8 RoundsUp(__m512i low, __m512i high) {
    const __m512i sum = _mm512_add_epi64(
        low, _mm512_add_epi64(Set((uint64_t{1} << 63) - 1), _mm512_and_si512(high, Set(1))));
    return _mm512_cmplt_epu64_mask(sum, low);
}

// [velocity range] [binades] free_move::AddWithinBinade lane by lane; `within` gets the lanes whose
// sum stayed in the position's binade, the only ones whose result is kept.
MURVEL_WIDE inline __m512i AddWithinBinade(__m512i as, __m512i ae, __m512i bs, __m512i bse,
                                           __mmask8& within) {
    const __m512i zero = _mm512_setzero_si512(), one = Set(1);
    const __m512i d = _mm512_sub_epi64(ae, _mm512_and_si512(bse, Set(0x7fff))); // 2 to 62
    const __m512i whole = _mm512_srlv_epi64(bs, d);
    const __m512i fraction = _mm512_sllv_epi64(bs, _mm512_sub_epi64(Set(64), d));
    const __mmask8 negative = _mm512_test_epi64_mask(bse, Set(0x8000));
    const __m512i low = _mm512_mask_sub_epi64(fraction, negative, zero, fraction);
    __m512i high = _mm512_add_epi64(as, _mm512_mask_sub_epi64(whole, negative, zero, whole));
    const __mmask8 borrow = negative & _mm512_test_epi64_mask(fraction, fraction);
    high = _mm512_mask_sub_epi64(high, borrow, high, one);
    high = _mm512_mask_add_epi64(high, RoundsUp(low, high), high, one);
    within = _mm512_movepi64_mask(high);
    return high;
}

// [gain below 1.5] free_move::MultiplyWithinBinade lane by lane, with the 128-bit product s * mu
// from four 32-bit products; `within` gets the lanes whose product stayed in the binade.
MURVEL_WIDE inline __m512i MultiplyWithinBinade(__m512i as, extended::Bits m, __mmask8& within) {
    const uint64_t mu = m.significand - (uint64_t{1} << 63);
    const __m512i one = Set(1);
    const __m512i muLow = Set(mu & 0xffffffffu), muHigh = Set(mu >> 32);
    const __m512i aHigh32 = _mm512_srli_epi64(as, 32);
    const __m512i p0 = _mm512_mul_epu32(as, muLow), p1 = _mm512_mul_epu32(as, muHigh);
    const __m512i p2 = _mm512_mul_epu32(aHigh32, muLow), p3 = _mm512_mul_epu32(aHigh32, muHigh);
    const __m512i mid = _mm512_add_epi64(p1, p2);
    const __mmask8 midCarry = _mm512_cmplt_epu64_mask(mid, p1);
    const __m512i wLow = _mm512_add_epi64(p0, _mm512_slli_epi64(mid, 32));
    const __mmask8 lowCarry = _mm512_cmplt_epu64_mask(wLow, p0);
    __m512i wHigh = _mm512_add_epi64(p3, _mm512_srli_epi64(mid, 32));
    wHigh = _mm512_mask_add_epi64(wHigh, midCarry, wHigh, Set(uint64_t{1} << 32));
    wHigh = _mm512_mask_add_epi64(wHigh, lowCarry, wHigh, one);
    const __m512i above = _mm512_or_si512(_mm512_slli_epi64(wHigh, 1), _mm512_srli_epi64(wLow, 63));
    const __m512i below = _mm512_slli_epi64(wLow, 1);
    const __m512i whole = _mm512_add_epi64(as, above);
    __mmask8 up = RoundsUp(below, whole);
    const __m512i product = _mm512_mask_add_epi64(whole, up, whole, one);
    // The sum as + above + up carries out of 64 bits only where as lies within 2^45 of
    // 2^64, and then leaves the top bit clear (free_move::MultiplyWithinBinade).
    within = _mm512_movepi64_mask(product);
    return product;
}

// [tiny velocities] free_move::Moves lane by lane.
MURVEL_WIDE inline __mmask8 Moves(__m512i pe, __m512i vs, __m512i vse, __mmask8& stays,
                                  __mmask8& zero) {
    const __m512i none = _mm512_setzero_si512();
    const __m512i ve = _mm512_and_si512(vse, Set(0x7fff));
    zero = _mm512_cmpeq_epu64_mask(ve, none) & _mm512_cmpeq_epu64_mask(vs, none);
    const __mmask8 normal = _mm512_movepi64_mask(vs) & _mm512_cmpneq_epu64_mask(ve, none);
    const __m512i d = _mm512_sub_epi64(pe, ve);
    stays = zero | (normal & _mm512_cmpgt_epi64_mask(d, Set(65)));
    const __mmask8 close = _mm512_cmple_epu64_mask(_mm512_sub_epi64(d, Set(2)), Set(60));
    return stays | (normal & close);
}

// Eight particles from lane `first`, of which those in `known` (bit 0 for `first`) are known
// to lie inside the limits; returns the lanes it moved. Lanes it leaves alone,
// those outside the limits and those whose sum or product would leave its binade, keep
// their values. [stand-ins for zero] Where the position stays (free_move::Moves), the sum
// is made with a
// stand-in velocity of the position's binade less two, and where the velocity is zero, the
// product with a stand-in too, so that every shift stays within 64 bits; the stand-ins'
// results are not kept.
MURVEL_WIDE __mmask8 MoveEight(fields::Table& t, int first, const Limits& limits, __mmask8 known) {
    using fields::X, fields::Y, fields::VX, fields::VY;
    auto* sig = t.significand;
    auto* se = t.signAndExponent;
    const __m512i xs = _mm512_loadu_si512(sig[X] + first), xe = _mm512_loadu_si512(se[X] + first);
    const __m512i ys = _mm512_loadu_si512(sig[Y] + first), ye = _mm512_loadu_si512(se[Y] + first);
    __m512i vxs = _mm512_loadu_si512(sig[VX] + first), vxe = _mm512_loadu_si512(se[VX] + first);
    __m512i vys = _mm512_loadu_si512(sig[VY] + first), vye = _mm512_loadu_si512(se[VY] + first);
    // The lanes the copies place inside the limits, and where they do not, the fields.
    __mmask8 inside = known;
    if (inside != 0xff)
        inside |=
            Between(xe, xs, limits.left, limits.right) & Between(ye, ys, limits.top, limits.bottom);
    // Nearly always every lane has two normal velocities 2 to 62 binades below its
    // position (free_move::MoveFreeLane's common case, [velocity range]): then no stand-ins are
    // needed.
    const __m512i exponent = Set(0x7fff), range = Set(60), two = Set(2);
    const __mmask8 common =
        _mm512_cmple_epu64_mask(
            _mm512_sub_epi64(_mm512_sub_epi64(xe, _mm512_and_si512(vxe, exponent)), two), range) &
        _mm512_cmple_epu64_mask(
            _mm512_sub_epi64(_mm512_sub_epi64(ye, _mm512_and_si512(vye, exponent)), two), range) &
        _mm512_movepi64_mask(_mm512_and_si512(vxs, vys));
    __mmask8 xWithin, yWithin, vxWithin, vyWithin;
    if ((inside & common) == 0xff) {
        const __m512i nxs = AddWithinBinade(xs, xe, vxs, vxe, xWithin);
        const __m512i nys = AddWithinBinade(ys, ye, vys, vye, yWithin);
        const __m512i nvxs = MultiplyWithinBinade(vxs, limits.gain, vxWithin);
        const __m512i nvys = MultiplyWithinBinade(vys, limits.gain, vyWithin);
        const __mmask8 moved = xWithin & yWithin & vxWithin & vyWithin;
        _mm512_mask_storeu_epi64(sig[X] + first, moved, nxs);
        _mm512_mask_storeu_epi64(sig[VX] + first, moved, nvxs);
        _mm512_mask_storeu_epi64(sig[Y] + first, moved, nys);
        _mm512_mask_storeu_epi64(sig[VY] + first, moved, nvys);
        return moved;
    }
    __mmask8 xStays, yStays, vxZero, vyZero;
    inside &= Moves(xe, vxs, vxe, xStays, vxZero) & Moves(ye, vys, vye, yStays, vyZero);
    const __m512i half = Set(uint64_t{1} << 63);
    const __m512i ax = _mm512_mask_mov_epi64(vxs, xStays, half);
    const __m512i ay = _mm512_mask_mov_epi64(vys, yStays, half);
    const __m512i axe = _mm512_mask_sub_epi64(vxe, xStays, xe, two);
    const __m512i aye = _mm512_mask_sub_epi64(vye, yStays, ye, two);
    const __m512i nxs = AddWithinBinade(xs, xe, ax, axe, xWithin);
    const __m512i nys = AddWithinBinade(ys, ye, ay, aye, yWithin);
    const __m512i nvxs =
        MultiplyWithinBinade(_mm512_mask_mov_epi64(vxs, vxZero, half), limits.gain, vxWithin);
    const __m512i nvys =
        MultiplyWithinBinade(_mm512_mask_mov_epi64(vys, vyZero, half), limits.gain, vyWithin);
    const __mmask8 moved = inside & (xWithin | xStays) & (yWithin | yStays) & (vxWithin | vxZero) &
                           (vyWithin | vyZero);
    _mm512_mask_storeu_epi64(sig[X] + first, moved & static_cast<__mmask8>(~xStays), nxs);
    _mm512_mask_storeu_epi64(sig[VX] + first, moved & static_cast<__mmask8>(~vxZero), nvxs);
    _mm512_mask_storeu_epi64(sig[Y] + first, moved & static_cast<__mmask8>(~yStays), nys);
    _mm512_mask_storeu_epi64(sig[VY] + first, moved & static_cast<__mmask8>(~vyZero), nvys);
    return moved;
}

MURVEL_WIDE uint32_t MoveFreeParticlesAvx512(fields::Table& t, const Limits& limits,
                                             uint32_t inside) {
    uint32_t left = 0;
    for (int first = 0; first < fields::Particles; first += 8)
        left |= uint32_t{static_cast<__mmask8>(
                    ~MoveEight(t, first, limits, static_cast<__mmask8>(inside >> first)))}
                << first;
    return left;
}

} // namespace
} // namespace wide

namespace nearness {
namespace {

// The lane vocabulary of AVX-512 (copy_kernels.h): eight 64-bit lanes, sixteen 32-bit
// ones, and mask registers for the masks.
struct Avx512 {
    using V = __m512i;
    using M = __mmask8;
    using V32 = V;
    static constexpr int W64 = 8, W32 = 16;
    MURVEL_WIDE static V Load64(const uint64_t* p) { return _mm512_loadu_si512(p); }
    MURVEL_WIDE static V Set64(uint64_t v) { return wide::Set(v); }
    MURVEL_WIDE static V Sub64(V a, V b) { return _mm512_sub_epi64(a, b); }
    MURVEL_WIDE static V ShiftRight64(V s, V n) { return _mm512_srlv_epi64(s, n); }
    MURVEL_WIDE static M AtLeast64(V a, int n) {
        return _mm512_cmpge_epi64_mask(a, _mm512_set1_epi64(n));
    }
    MURVEL_WIDE static M AllLanes() { return 0xff; }
    MURVEL_WIDE static M Both(M a, M b) { return a & b; }
    MURVEL_WIDE static bool AllSet(M m) { return m == 0xff; }
    MURVEL_WIDE static void StoreLow16(uint16_t* p, V v) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm512_cvtepi64_epi16(v));
    }
    MURVEL_WIDE static V PairsOf(const uint16_t* x, const uint16_t* y) {
        const V low =
            _mm512_cvtepu16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(x)));
        const V high =
            _mm512_cvtepu16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(y)));
        return _mm512_or_si512(low, _mm512_slli_epi32(high, 16));
    }
    MURVEL_WIDE static V Set16(int v) { return _mm512_set1_epi16(static_cast<short>(v)); }
    MURVEL_WIDE static V Add16(V a, V b) { return _mm512_add_epi16(a, b); }
    MURVEL_WIDE static V Sub16(V a, V b) { return _mm512_sub_epi16(a, b); }
    MURVEL_WIDE static V SubSat16(V a, V b) { return _mm512_subs_epu16(a, b); }
    MURVEL_WIDE static V Set32(uint32_t v) { return _mm512_set1_epi32(static_cast<int>(v)); }
    MURVEL_WIDE static void Store32(uint32_t* p, V v) { _mm512_storeu_si512(p, v); }
    MURVEL_WIDE static uint32_t ZeroLanes32(V v) { return _mm512_testn_epi32_mask(v, v); }
};

#define MURVEL_LANES MURVEL_WIDE
#include "simulation/copy_kernels.h"
#undef MURVEL_LANES

MURVEL_WIDE bool CopyAllAvx512(const fields::Table& t, Copies& c) {
    return CopyAllOf<Avx512>(t, c);
}

MURVEL_WIDE uint32_t AllNearRowsAvx512(const Copies& c, Rows& rows) {
    return AllNearRowsOf<Avx512>(c, rows);
}

} // namespace
} // namespace nearness

namespace wide {

void FillAvx512(KernelTable& k) {
    k.copyAll = nearness::CopyAllAvx512;
    k.allNearRows = nearness::AllNearRowsAvx512;
    k.moveFreeParticles = MoveFreeParticlesAvx512;
}

} // namespace wide

#endif
