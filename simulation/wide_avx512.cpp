// The free move of phase 3 with AVX-512, eight bodies to a vector. Only this file's
// functions are compiled for the wider instructions, and only called where the processor
// has them.
#include "simulation/wide.h"

#include "simulation/bodies.h"

#include <cstddef>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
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

struct Wide {
    __m512i significand, signAndExponent;
};

MURVEL_WIDE inline __m512i Set(uint64_t v) {
    return _mm512_set1_epi64(static_cast<long long>(v));
}

// (se, s) >= (le, ls) and (se, s) <= (ue, us) as 80-bit keys (see extended::Key).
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

// Rounds the 128-bit significand high:low (its leading bit at bit 63 of high) to the 64
// bits of high, to nearest with ties to even, lane by lane. A significand of all ones
// rounds up to the next power of two.
MURVEL_WIDE inline Wide Round(__m512i high, __m512i low, __m512i exponent, __m512i sign) {
    const __m512i half = Set(uint64_t{1} << 63), one = Set(1);
    __mmask8 up = _mm512_cmpgt_epu64_mask(low, half) |
                  (_mm512_cmpeq_epu64_mask(low, half) & _mm512_test_epi64_mask(high, one));
    high = _mm512_mask_add_epi64(high, up, high, one);
    __mmask8 wrapped = _mm512_cmpeq_epu64_mask(high, _mm512_setzero_si512());
    high = _mm512_mask_mov_epi64(high, wrapped, half);
    exponent = _mm512_mask_add_epi64(exponent, wrapped, exponent, one);
    return {high, _mm512_or_si512(exponent, sign)};
}

// a + b for a positive normal a and b normal with an exponent 2 to 62 below a's: a body's
// position and the velocity it moves by, lane by lane.
//
// a's significand is placed at bits 62 to 125 of a 128-bit integer, b's at bits 62 - d
// to 125 - d for an exponent difference d. With d at most 62 no bit of b falls off the
// bottom, so the sum is exact before it is rounded; with d at least 2, |b| < a/2, so the
// sum has its leading bit at 124, 125 or 126 and cannot cancel further. The result's
// exponent is within one of a's, so it is normal.
MURVEL_WIDE inline Wide AddSmaller(__m512i as, __m512i ae, __m512i bs, __m512i bse) {
    const __m512i one = Set(1);
    __m512i be = _mm512_and_si512(bse, Set(0x7fff));
    __m512i up = _mm512_sub_epi64(Set(62), _mm512_sub_epi64(ae, be)); // 0 to 60
    __m512i aHigh = _mm512_srli_epi64(as, 2), aLow = _mm512_slli_epi64(as, 62);
    __m512i bHigh = _mm512_srlv_epi64(_mm512_srli_epi64(bs, 1), _mm512_sub_epi64(Set(63), up));
    __m512i bLow = _mm512_sllv_epi64(bs, up);
    // A negative b is added as its two's complement over 128 bits.
    __mmask8 negative = _mm512_test_epi64_mask(bse, Set(0x8000));
    __mmask8 lowZero = _mm512_cmpeq_epu64_mask(bLow, _mm512_setzero_si512());
    __m512i notHigh = _mm512_xor_si512(bHigh, Set(~uint64_t{0}));
    bHigh = _mm512_mask_mov_epi64(bHigh, negative,
                                  _mm512_mask_add_epi64(notHigh, lowZero, notHigh, one));
    bLow = _mm512_mask_sub_epi64(bLow, negative, _mm512_setzero_si512(), bLow);
    __m512i low = _mm512_add_epi64(aLow, bLow);
    __mmask8 carry = _mm512_cmplt_epu64_mask(low, aLow);
    __m512i high = _mm512_add_epi64(aHigh, bHigh);
    high = _mm512_mask_add_epi64(high, carry, high, one);
    __m512i n = _mm512_lzcnt_epi64(high); // 1, 2 or 3
    __m512i h = _mm512_or_si512(_mm512_sllv_epi64(high, n),
                                _mm512_srlv_epi64(low, _mm512_sub_epi64(Set(64), n)));
    __m512i l = _mm512_sllv_epi64(low, n);
    __m512i exponent = _mm512_sub_epi64(_mm512_add_epi64(ae, Set(2)), n);
    return Round(h, l, exponent, _mm512_setzero_si512());
}

// a * m for a normal a and a positive normal m in [1, 2) (a velocity and the gain), lane
// by lane: the 128-bit product of the significands from four 32-bit products. The product
// of two significands in [2^63, 2^64) lies in [2^126, 2^128).
MURVEL_WIDE inline Wide Multiply(__m512i as, __m512i ase, extended::Bits m) {
    const __m512i one = Set(1);
    __m512i mLow = Set(m.significand & 0xffffffffu), mHigh = Set(m.significand >> 32);
    __m512i aHigh32 = _mm512_srli_epi64(as, 32);
    __m512i p0 = _mm512_mul_epu32(as, mLow), p1 = _mm512_mul_epu32(as, mHigh);
    __m512i p2 = _mm512_mul_epu32(aHigh32, mLow), p3 = _mm512_mul_epu32(aHigh32, mHigh);
    __m512i mid = _mm512_add_epi64(p1, p2);
    __mmask8 midCarry = _mm512_cmplt_epu64_mask(mid, p1);
    __m512i low = _mm512_add_epi64(p0, _mm512_slli_epi64(mid, 32));
    __mmask8 lowCarry = _mm512_cmplt_epu64_mask(low, p0);
    __m512i high = _mm512_add_epi64(p3, _mm512_srli_epi64(mid, 32));
    high = _mm512_mask_add_epi64(high, midCarry, high, Set(uint64_t{1} << 32));
    high = _mm512_mask_add_epi64(high, lowCarry, high, one);
    // The product lies in [2^126, 2^128): shift left by one unless its top bit is set.
    __m512i carry = _mm512_srli_epi64(high, 63);
    __m512i n = _mm512_sub_epi64(one, carry);
    high = _mm512_or_si512(_mm512_sllv_epi64(high, n),
                           _mm512_and_si512(_mm512_srli_epi64(low, 63), n));
    low = _mm512_sllv_epi64(low, n);
    __m512i ae = _mm512_and_si512(ase, Set(0x7fff));
    __m512i exponent = _mm512_add_epi64(_mm512_add_epi64(ae, Set(m.exponent() - 16383u)), carry);
    return Round(high, low, exponent, _mm512_and_si512(ase, Set(0x8000)));
}

// Zero, or a normal number 2 to 62 binades below the position: the velocity lanes that
// AddSmaller and Multiply take.
MURVEL_WIDE inline __mmask8 Moves(__m512i pe, __m512i vs, __m512i vse, __mmask8& zero) {
    __m512i ve = _mm512_and_si512(vse, Set(0x7fff));
    zero = _mm512_cmpeq_epu64_mask(ve, _mm512_setzero_si512()) &
           _mm512_cmpeq_epu64_mask(vs, _mm512_setzero_si512());
    __m512i d = _mm512_sub_epi64(_mm512_sub_epi64(pe, ve), Set(2));
    __mmask8 normal = _mm512_cmple_epu64_mask(d, Set(60)) & _mm512_movepi64_mask(vs);
    return zero | normal;
}

// One field (at `offset` in a Body) of the eight bodies from `first`, as a vector of
// significands and one of sign-and-exponent words with the padding above them. Each
// field's sixteen bytes are loaded whole, four to a vector, and then unzipped.
struct Field {
    __m512i significand, signAndExponent;
};

MURVEL_WIDE inline __m128i* At(Body* b, int offset) {
    return reinterpret_cast<__m128i*>(reinterpret_cast<unsigned char*>(b) + offset);
}

MURVEL_WIDE inline __m512i Four(Body* first, int offset) {
    __m512i v = _mm512_castsi128_si512(_mm_loadu_si128(At(first, offset)));
    v = _mm512_inserti64x2(v, _mm_loadu_si128(At(first + 1, offset)), 1);
    v = _mm512_inserti64x2(v, _mm_loadu_si128(At(first + 2, offset)), 2);
    return _mm512_inserti64x2(v, _mm_loadu_si128(At(first + 3, offset)), 3);
}

MURVEL_WIDE inline Field Unzip(Body* first, int offset) {
    __m512i low = Four(first, offset), high = Four(first + 4, offset);
    const __m512i evens = _mm512_set_epi64(14, 12, 10, 8, 6, 4, 2, 0);
    const __m512i odds = _mm512_set_epi64(15, 13, 11, 9, 7, 5, 3, 1);
    return {_mm512_permutex2var_epi64(low, evens, high),
            _mm512_permutex2var_epi64(low, odds, high)};
}

// The reverse of Unzip: the new significands and sign-and-exponent words written back, the
// padding bytes kept as they were.
MURVEL_WIDE inline void Zip(Body* first, int offset, const Field& old, __m512i significand,
                            __m512i signAndExponent) {
    __m512i word =
        _mm512_or_si512(_mm512_andnot_si512(Set(0xffff), old.signAndExponent), signAndExponent);
    __m512i low =
        _mm512_permutex2var_epi64(significand, _mm512_set_epi64(11, 3, 10, 2, 9, 1, 8, 0), word);
    __m512i high =
        _mm512_permutex2var_epi64(significand, _mm512_set_epi64(15, 7, 14, 6, 13, 5, 12, 4), word);
    _mm_storeu_si128(At(first, offset), _mm512_castsi512_si128(low));
    _mm_storeu_si128(At(first + 1, offset), _mm512_extracti64x2_epi64(low, 1));
    _mm_storeu_si128(At(first + 2, offset), _mm512_extracti64x2_epi64(low, 2));
    _mm_storeu_si128(At(first + 3, offset), _mm512_extracti64x2_epi64(low, 3));
    _mm_storeu_si128(At(first + 4, offset), _mm512_castsi512_si128(high));
    _mm_storeu_si128(At(first + 5, offset), _mm512_extracti64x2_epi64(high, 1));
    _mm_storeu_si128(At(first + 6, offset), _mm512_extracti64x2_epi64(high, 2));
    _mm_storeu_si128(At(first + 7, offset), _mm512_extracti64x2_epi64(high, 3));
}

// Eight bodies from `first`; returns the lanes it moved. Lanes it leaves alone are written
// back as they were.
MURVEL_WIDE __mmask8 MoveEight(Body* first, const Limits& limits) {
    const __m512i word = Set(0xffff);
    Field x = Unzip(first, offsetof(Body, x)), y = Unzip(first, offsetof(Body, y));
    Field vx = Unzip(first, offsetof(Body, vx)), vy = Unzip(first, offsetof(Body, vy));
    __m512i xe = _mm512_and_si512(x.signAndExponent, word);
    __m512i ye = _mm512_and_si512(y.signAndExponent, word);
    __m512i vxe = _mm512_and_si512(vx.signAndExponent, word);
    __m512i vye = _mm512_and_si512(vy.signAndExponent, word);
    __mmask8 vxZero, vyZero;
    __mmask8 free = Between(xe, x.significand, limits.left, limits.right) &
                    Between(ye, y.significand, limits.top, limits.bottom) &
                    Moves(xe, vx.significand, vxe, vxZero) & Moves(ye, vy.significand, vye, vyZero);
    Wide nx = AddSmaller(x.significand, xe, vx.significand, vxe);
    Wide ny = AddSmaller(y.significand, ye, vy.significand, vye);
    Wide nvx = Multiply(vx.significand, vxe, limits.gain);
    Wide nvy = Multiply(vy.significand, vye, limits.gain);
    // A zero velocity leaves the position, and stays zero with its sign; a lane not moved
    // keeps all four values.
    __mmask8 keepX = static_cast<__mmask8>(vxZero | ~free),
             keepY = static_cast<__mmask8>(vyZero | ~free);
    Zip(first, offsetof(Body, x), x, _mm512_mask_mov_epi64(nx.significand, keepX, x.significand),
        _mm512_mask_mov_epi64(nx.signAndExponent, keepX, xe));
    Zip(first, offsetof(Body, y), y, _mm512_mask_mov_epi64(ny.significand, keepY, y.significand),
        _mm512_mask_mov_epi64(ny.signAndExponent, keepY, ye));
    Zip(first, offsetof(Body, vx), vx,
        _mm512_mask_mov_epi64(nvx.significand, keepX, vx.significand),
        _mm512_mask_mov_epi64(nvx.signAndExponent, keepX, vxe));
    Zip(first, offsetof(Body, vy), vy,
        _mm512_mask_mov_epi64(nvy.significand, keepY, vy.significand),
        _mm512_mask_mov_epi64(nvy.signAndExponent, keepY, vye));
    return free;
}

MURVEL_WIDE uint32_t MoveFreeParticlesWide(const Limits& limits) {
    uint32_t left = 0;
    for (int g = 0; g < 3; ++g) {
        int k = FirstParticle + 8 * g;
        left |= uint32_t{static_cast<__mmask8>(~MoveEight(&Bodies[k], limits))} << k;
    }
    return left;
}

} // namespace

namespace {
// Asked while the program's statics are made, so the processor is looked at first.
const bool processorHasThem =
    (__builtin_cpu_init(), true) && __builtin_cpu_supports("avx512f") &&
    __builtin_cpu_supports("avx512cd") && __builtin_cpu_supports("avx512dq") &&
    __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
bool allowed = true;
} // namespace

bool Available() {
    return processorHasThem && allowed;
}

void Allow(bool allow) {
    allowed = allow;
}

uint32_t MoveFreeParticles(const Limits& limits) {
    return MoveFreeParticlesWide(limits);
}

} // namespace wide

#else

namespace wide {
bool Available() {
    return false;
}
void Allow(bool) {}
// Never called, since Available() is false: every particle is left to the baseline path.
uint32_t MoveFreeParticles(const Limits&) {
    return ~uint32_t{0};
}
} // namespace wide

#endif
