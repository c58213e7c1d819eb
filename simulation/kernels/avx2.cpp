// SPDX-License-Identifier: MIT
// The step's kernels with AVX2 (kernel.h): the lane vocabularies of the free move and of
// the copies, four 64-bit lanes to a vector, and the one kernels compiled with them. AVX2
// has no unsigned 64-bit comparison and no mask registers: comparisons flip the sign bits
// and compare signed, and masks are lanes of all ones. Only this file's functions are
// compiled for AVX2, and only called where the processor has it.
#include "simulation/wide.h"

#include "simulation/kernels/kernel.h"
#include "simulation/nearness.h"

#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>

#define MURVEL_AVX2 __attribute__((target("avx2")))

namespace wide {
namespace {

// The lane vocabulary of AVX2 for the free move (move_kernel.h): four 64-bit lanes, and
// masks as lanes of all ones.
struct Avx2Lanes {
    using V = __m256i;
    using M = __m256i;
    static constexpr int W = 4;
    MURVEL_AVX2 static V Load(const uint64_t* p) {
        return _mm256_loadu_si256(reinterpret_cast<const V*>(p));
    }
    MURVEL_AVX2 static V Set(uint64_t v) { return _mm256_set1_epi64x(static_cast<long long>(v)); }
    MURVEL_AVX2 static V Zero() { return _mm256_setzero_si256(); }
    MURVEL_AVX2 static V Add(V a, V b) { return _mm256_add_epi64(a, b); }
    MURVEL_AVX2 static V Sub(V a, V b) { return _mm256_sub_epi64(a, b); }
    MURVEL_AVX2 static V And(V a, V b) { return _mm256_and_si256(a, b); }
    MURVEL_AVX2 static V Or(V a, V b) { return _mm256_or_si256(a, b); }
    MURVEL_AVX2 static V Xor(V a, V b) { return _mm256_xor_si256(a, b); }
    MURVEL_AVX2 static V ShiftRightBy(V a, V n) { return _mm256_srlv_epi64(a, n); }
    MURVEL_AVX2 static V ShiftLeftBy(V a, V n) { return _mm256_sllv_epi64(a, n); }
    template <int N> MURVEL_AVX2 static V ShiftRight(V a) { return _mm256_srli_epi64(a, N); }
    template <int N> MURVEL_AVX2 static V ShiftLeft(V a) { return _mm256_slli_epi64(a, N); }
    MURVEL_AVX2 static V MulLow32(V a, V b) { return _mm256_mul_epu32(a, b); }
    MURVEL_AVX2 static M Equal(V a, V b) { return _mm256_cmpeq_epi64(a, b); }
    MURVEL_AVX2 static M GreaterS(V a, V b) { return _mm256_cmpgt_epi64(a, b); }
    // AVX2 has no unsigned comparison: with both sign bits flipped the signed one orders
    // as unsigned.
    MURVEL_AVX2 static M AboveU(V a, V b) {
        const V flip = Set(uint64_t{1} << 63);
        return GreaterS(Xor(a, flip), Xor(b, flip));
    }
    MURVEL_AVX2 static M AtMostU(V a, V b) { return Xor(AboveU(a, b), Set(~uint64_t{0})); }
    MURVEL_AVX2 static M TopBit(V a) { return GreaterS(Zero(), a); }
    MURVEL_AVX2 static M Both(M a, M b) { return And(a, b); }
    MURVEL_AVX2 static M Either(M a, M b) { return Or(a, b); }
    MURVEL_AVX2 static M ButNot(M a, M b) { return _mm256_andnot_si256(a, b); }
    MURVEL_AVX2 static bool All(M m) { return _mm256_movemask_pd(_mm256_castsi256_pd(m)) == 0xf; }
    MURVEL_AVX2 static uint32_t Bits(M m) {
        return static_cast<uint32_t>(_mm256_movemask_pd(_mm256_castsi256_pd(m)));
    }
    MURVEL_AVX2 static M FromBits(uint32_t bits) {
        const V lanes = _mm256_setr_epi64x(1, 2, 4, 8);
        return Equal(And(Set(bits), lanes), lanes);
    }
    MURVEL_AVX2 static V Choose(V a, V b, M m) { return _mm256_blendv_epi8(a, b, m); }
    MURVEL_AVX2 static V AddWhere(V a, M m, V b) { return Add(a, And(m, b)); }
    // A mask lane is -1.
    MURVEL_AVX2 static V AddOneWhere(V a, M m) { return Sub(a, m); }
    MURVEL_AVX2 static V InvertWhere(V a, M m) { return Xor(a, m); }
    MURVEL_AVX2 static void StoreWhere(uint64_t* p, M m, V old, V v) {
        _mm256_storeu_si256(reinterpret_cast<V*>(p), Choose(old, v, m));
    }
};

#define MURVEL_LANES MURVEL_AVX2
#include "simulation/kernels/move_kernel.h"
#undef MURVEL_LANES

MURVEL_AVX2 uint32_t MoveFreeParticlesAvx2(fields::Table& t, const Limits& limits,
                                           uint32_t inside) {
    return FreeMoveOf<Avx2Lanes>::MoveAll(t, limits, inside);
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
    MURVEL_AVX2 static V Load64(const uint64_t* p) { return wide::Avx2Lanes::Load(p); }
    MURVEL_AVX2 static V Set64(uint64_t v) { return wide::Avx2Lanes::Set(v); }
    MURVEL_AVX2 static V Sub64(V a, V b) { return wide::Avx2Lanes::Sub(a, b); }
    MURVEL_AVX2 static V ShiftRight64(V s, V n) { return _mm256_srlv_epi64(s, n); }
    MURVEL_AVX2 static M AtLeast64(V a, int n) {
        return _mm256_cmpgt_epi64(a, wide::Avx2Lanes::Set(n - 1));
    }
    MURVEL_AVX2 static M AllLanes() { return _mm256_set1_epi64x(-1); }
    MURVEL_AVX2 static M Both(M a, M b) { return wide::Avx2Lanes::And(a, b); }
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
    // The single rows take eight copies to a register, as SSE2's do, in AVX2's encoding:
    // with sixteen to a vector (whose broadcast and packing of the answers cross its
    // halves), a jammed gas, whose step asks a row after each of its thirty collisions,
    // stepped some 2 % slower on the AMD EPYC these kernels were measured on.
    using V16 = __m128i;
    static constexpr int W16 = 8;
    MURVEL_AVX2 static V16 Load16(const uint16_t* p) {
        return _mm_loadu_si128(reinterpret_cast<const V16*>(p));
    }
    MURVEL_AVX2 static V16 Splat16(int v) { return _mm_set1_epi16(static_cast<short>(v)); }
    MURVEL_AVX2 static V16 Sub16(V16 a, V16 b) { return _mm_sub_epi16(a, b); }
    MURVEL_AVX2 static V16 SubSat16(V16 a, V16 b) { return _mm_subs_epu16(a, b); }
    MURVEL_AVX2 static V16 Or16(V16 a, V16 b) { return _mm_or_si128(a, b); }
    // One bit for each copy: the 16-bit lanes packed to bytes.
    MURVEL_AVX2 static uint32_t ZeroLanes16(V16 v) {
        const V16 zero = _mm_setzero_si128();
        return static_cast<uint32_t>(
            _mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(v, zero), zero)));
    }
};

// The kernels' instances and the table's filling below look alike in every instruction
// set's file, on purpose: each file compiles the one kernel for itself under its own
// target attribute (kernel.h, the checklist's third item).
#define MURVEL_LANES MURVEL_AVX2
#include "simulation/kernels/copy_kernels.h"
#undef MURVEL_LANES

MURVEL_AVX2 bool CopyAllAvx2(const fields::Table& t, Copies& c) {
    return CopyAllOf<Avx2>(t, c);
}

MURVEL_AVX2 uint32_t AllNearRowsAvx2(const Copies& c, Rows& rows, int limit) {
    return AllNearRowsOf<Avx2>(c, rows, limit);
}

MURVEL_AVX2 uint32_t NearRowAvx2(const Copies& c, int p, int from, int limit) {
    return NearRowOf<Avx2>(c, p, from, limit);
}

MURVEL_AVX2 uint32_t NearHeightAvx2(const Copies& c, uint16_t y, int from, int limit) {
    return NearHeightOf<Avx2>(c, y, from, limit);
}

} // namespace
} // namespace nearness

namespace wide {

void FillAvx2(KernelTable& k) {
    k.copyAll = nearness::CopyAllAvx2;
    k.allNearRows = nearness::AllNearRowsAvx2;
    k.nearRow = nearness::NearRowAvx2;
    k.nearHeight = nearness::NearHeightAvx2;
    k.moveFreeParticles = MoveFreeParticlesAvx2;
}

} // namespace wide

#endif
