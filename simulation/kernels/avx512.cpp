// SPDX-License-Identifier: MIT
// The step's kernels with AVX-512 (kernel.h): the lane vocabularies of the free move and of
// the copies, eight 64-bit lanes to a vector with mask registers, and the one kernels
// compiled with them. Only this file's functions are compiled for the wider instructions,
// and only called where the processor has them.
#include "simulation/wide.h"

#include "simulation/kernels/kernel.h"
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

// The lane vocabulary of AVX-512 for the free move (move_kernel.h): eight 64-bit lanes,
// and the mask registers for the masks.
struct Avx512Lanes {
    using V = __m512i;
    using M = __mmask8;
    static constexpr int W = 8;
    MURVEL_WIDE static V Load(const uint64_t* p) { return _mm512_loadu_si512(p); }
    MURVEL_WIDE static V Set(uint64_t v) { return _mm512_set1_epi64(static_cast<long long>(v)); }
    MURVEL_WIDE static V Zero() { return _mm512_setzero_si512(); }
    MURVEL_WIDE static V Add(V a, V b) { return _mm512_add_epi64(a, b); }
    MURVEL_WIDE static V Sub(V a, V b) { return _mm512_sub_epi64(a, b); }
    MURVEL_WIDE static V And(V a, V b) { return _mm512_and_si512(a, b); }
    MURVEL_WIDE static V Or(V a, V b) { return _mm512_or_si512(a, b); }
    MURVEL_WIDE static V Xor(V a, V b) { return _mm512_xor_si512(a, b); }
    MURVEL_WIDE static V ShiftRightBy(V a, V n) { return _mm512_srlv_epi64(a, n); }
    MURVEL_WIDE static V ShiftLeftBy(V a, V n) { return _mm512_sllv_epi64(a, n); }
    template <int N> MURVEL_WIDE static V ShiftRight(V a) { return _mm512_srli_epi64(a, N); }
    template <int N> MURVEL_WIDE static V ShiftLeft(V a) { return _mm512_slli_epi64(a, N); }
    MURVEL_WIDE static V MulLow32(V a, V b) { return _mm512_mul_epu32(a, b); }
    MURVEL_WIDE static M Equal(V a, V b) { return _mm512_cmpeq_epu64_mask(a, b); }
    MURVEL_WIDE static M GreaterS(V a, V b) { return _mm512_cmpgt_epi64_mask(a, b); }
    MURVEL_WIDE static M AboveU(V a, V b) { return _mm512_cmpgt_epu64_mask(a, b); }
    MURVEL_WIDE static M AtMostU(V a, V b) { return _mm512_cmple_epu64_mask(a, b); }
    MURVEL_WIDE static M TopBit(V a) { return _mm512_movepi64_mask(a); }
    MURVEL_WIDE static M Both(M a, M b) { return a & b; }
    MURVEL_WIDE static M Either(M a, M b) { return a | b; }
    MURVEL_WIDE static M ButNot(M a, M b) { return static_cast<M>(~a & b); }
    MURVEL_WIDE static bool All(M m) { return m == 0xff; }
    MURVEL_WIDE static uint32_t Bits(M m) { return m; }
    MURVEL_WIDE static M FromBits(uint32_t bits) { return static_cast<M>(bits); }
    MURVEL_WIDE static V Choose(V a, V b, M m) { return _mm512_mask_mov_epi64(a, m, b); }
    MURVEL_WIDE static V AddWhere(V a, M m, V b) { return _mm512_mask_add_epi64(a, m, a, b); }
    MURVEL_WIDE static V AddOneWhere(V a, M m) { return AddWhere(a, m, Set(1)); }
    MURVEL_WIDE static V InvertWhere(V a, M m) {
        return _mm512_mask_xor_epi64(a, m, a, Set(~uint64_t{0}));
    }
    MURVEL_WIDE static void StoreWhere(uint64_t* p, M m, V, V v) {
        _mm512_mask_storeu_epi64(p, m, v);
    }
};

#define MURVEL_LANES MURVEL_WIDE
#include "simulation/kernels/move_kernel.h"
#undef MURVEL_LANES

MURVEL_WIDE uint32_t MoveFreeParticlesAvx512(fields::Table& t, const Limits& limits,
                                             uint32_t inside) {
    return FreeMoveOf<Avx512Lanes>::MoveAll(t, limits, inside);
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
    MURVEL_WIDE static V Set64(uint64_t v) { return wide::Avx512Lanes::Set(v); }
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
    // The single rows take every particle's copy in one vector of 32.
    using V16 = V;
    static constexpr int W16 = 32;
    MURVEL_WIDE static V Load16(const uint16_t* p) { return _mm512_loadu_si512(p); }
    MURVEL_WIDE static V Splat16(int v) { return Set16(v); }
    MURVEL_WIDE static V Or16(V a, V b) { return _mm512_or_si512(a, b); }
    MURVEL_WIDE static uint32_t ZeroLanes16(V v) { return _mm512_testn_epi16_mask(v, v); }
};

// The kernels' instances and the table's filling below look alike in every instruction
// set's file, on purpose: each file compiles the one kernel for itself under its own
// target attribute (kernel.h, the checklist's third item).
#define MURVEL_LANES MURVEL_WIDE
#include "simulation/kernels/copy_kernels.h"
#undef MURVEL_LANES

MURVEL_WIDE bool CopyAllAvx512(const fields::Table& t, Copies& c) {
    return CopyAllOf<Avx512>(t, c);
}

MURVEL_WIDE uint32_t AllNearRowsAvx512(const Copies& c, Rows& rows, int limit) {
    return AllNearRowsOf<Avx512>(c, rows, limit);
}

MURVEL_WIDE uint32_t NearRowAvx512(const Copies& c, int p, int from, int limit) {
    return NearRowOf<Avx512>(c, p, from, limit);
}

MURVEL_WIDE uint32_t NearHeightAvx512(const Copies& c, uint16_t y, int from, int limit) {
    return NearHeightOf<Avx512>(c, y, from, limit);
}

} // namespace
} // namespace nearness

namespace wide {

void FillAvx512(KernelTable& k) {
    k.copyAll = nearness::CopyAllAvx512;
    k.allNearRows = nearness::AllNearRowsAvx512;
    k.nearRow = nearness::NearRowAvx512;
    k.nearHeight = nearness::NearHeightAvx512;
    k.moveFreeParticles = MoveFreeParticlesAvx512;
}

} // namespace wide

#endif
