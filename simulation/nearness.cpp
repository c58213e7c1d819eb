// SPDX-License-Identifier: MIT
#include "simulation/nearness.h"

#include <utility>

#include "simulation/kernel.h"

#include <emmintrin.h>

#include <cstring>

namespace nearness {

namespace {

// The lane vocabulary of SSE2 (copy_kernels.h): two 64-bit lanes to a register.
struct Sse2 {
    using V = __m128i;
    // The copies take four registers for a vector of eight 64-bit lanes, so that one store
    // writes eight copies; the near rows take two for eight 32-bit lanes, so that one
    // movemask gives the answers of eight particles, as AVX2's does.
    struct V64 {
        V r[4];
    };
    using M = V64;
    static constexpr int W64 = 8, W32 = 8;
    template <class Op> static V64 Each(V64 a, V64 b, Op op) {
        return {{op(a.r[0], b.r[0]), op(a.r[1], b.r[1]), op(a.r[2], b.r[2]), op(a.r[3], b.r[3])}};
    }
    static V64 Load64(const uint64_t* p) {
        V64 v;
        for (int i = 0; i < 4; ++i)
            v.r[i] = _mm_loadu_si128(reinterpret_cast<const V*>(p + 2 * i));
        return v;
    }
    static V64 Set64(uint64_t v) {
        const V s = _mm_set1_epi64x(static_cast<long long>(v));
        return {{s, s, s, s}};
    }
    static V64 Sub64(V64 a, V64 b) {
        return Each(a, b, [](V x, V y) { return _mm_sub_epi64(x, y); });
    }
    // SSE2 shifts both halves of a register by one count, so each half is shifted by its
    // own count and the two put together; a count of 64 or more, a negative one included,
    // gives 0 as ToFixed's does.
    static V64 ShiftRight64(V64 s, V64 n) {
        return Each(s, n, [](V x, V c) {
            const V low = _mm_srl_epi64(x, c), high = _mm_srl_epi64(x, _mm_unpackhi_epi64(c, c));
            return _mm_castpd_si128(_mm_move_sd(_mm_castsi128_pd(high), _mm_castsi128_pd(low)));
        });
    }
    // The counts are small, so their low halves compare as signed 32-bit numbers; only the
    // low halves' answers are read (AllSet).
    static M AtLeast64(V64 a, int n) {
        return Each(a, Set64(0), [n](V x, V) { return _mm_cmpgt_epi32(x, _mm_set1_epi32(n - 1)); });
    }
    static M AllLanes() { return Set64(~uint64_t{0}); }
    static M Both(M a, M b) {
        return Each(a, b, [](V x, V y) { return _mm_and_si128(x, y); });
    }
    static bool AllSet(M m) {
        const V all = _mm_and_si128(_mm_and_si128(m.r[0], m.r[1]), _mm_and_si128(m.r[2], m.r[3]));
        return (_mm_movemask_ps(_mm_castsi128_ps(all)) & 0x5) == 0x5;
    }
    // The low halves of the eight lanes in order, packed to 16 bits with signed saturation,
    // which changes no copy that fits its range ([copies below 2^15]).
    static void StoreLow16(uint16_t* p, V64 v) {
        auto lows = [](V a, V b) {
            return _mm_unpacklo_epi64(_mm_shuffle_epi32(a, 0x08), _mm_shuffle_epi32(b, 0x08));
        };
        _mm_storeu_si128(reinterpret_cast<V*>(p),
                         _mm_packs_epi32(lows(v.r[0], v.r[1]), lows(v.r[2], v.r[3])));
    }
    struct V32 {
        V low, high;
    };
    template <class Op> static V32 Each(V32 a, V32 b, Op op) {
        return {op(a.low, b.low), op(a.high, b.high)};
    }
    static V32 PairsOf(const uint16_t* x, const uint16_t* y) {
        const V xs = _mm_loadu_si128(reinterpret_cast<const V*>(x));
        const V ys = _mm_loadu_si128(reinterpret_cast<const V*>(y));
        return {_mm_unpacklo_epi16(xs, ys), _mm_unpackhi_epi16(xs, ys)};
    }
    static V32 Set16(int v) {
        const V s = _mm_set1_epi16(static_cast<short>(v));
        return {s, s};
    }
    static V32 Add16(V32 a, V32 b) {
        return Each(a, b, [](V x, V y) { return _mm_add_epi16(x, y); });
    }
    static V32 Sub16(V32 a, V32 b) {
        return Each(a, b, [](V x, V y) { return _mm_sub_epi16(x, y); });
    }
    static V32 SubSat16(V32 a, V32 b) {
        return Each(a, b, [](V x, V y) { return _mm_subs_epu16(x, y); });
    }
    static V32 Set32(uint32_t v) {
        const V s = _mm_set1_epi32(static_cast<int>(v));
        return {s, s};
    }
    static void Store32(uint32_t* p, V32 v) {
        _mm_storeu_si128(reinterpret_cast<V*>(p), v.low);
        _mm_storeu_si128(reinterpret_cast<V*>(p + 4), v.high);
    }
    // The eight lanes' answers packed to bytes, in lane order, for one movemask.
    static uint32_t ZeroLanes32(V32 v) {
        const V zero = _mm_setzero_si128();
        const V words =
            _mm_packs_epi32(_mm_cmpeq_epi32(v.low, zero), _mm_cmpeq_epi32(v.high, zero));
        return static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(words, zero)));
    }
};

#define MURVEL_LANES
#include "simulation/copy_kernels.h"
#undef MURVEL_LANES

} // namespace

bool CopyAll(const fields::Table& t, Copies& c) {
    return CopyAllOf<Sse2>(t, c);
}

namespace {

// Eight copies at a time; [near as one comparison] (kernel.h): |a - b| < Near as a
// saturating subtraction of the limit from a - b + (Near - 1), which leaves zero exactly for
// the near ones. With anyX only heights are compared.
inline uint32_t Lanes(__m128i px, __m128i py, const uint16_t* x, const uint16_t* y, bool anyX) {
    const __m128i limit = _mm_set1_epi16(static_cast<short>(2 * physics::NearWithSlack - 2));
    __m128i apartY = _mm_subs_epu16(
        _mm_sub_epi16(py, _mm_loadu_si128(reinterpret_cast<const __m128i*>(y))), limit);
    __m128i apart = apartY;
    if (!anyX)
        apart = _mm_or_si128(
            apart,
            _mm_subs_epu16(_mm_sub_epi16(px, _mm_loadu_si128(reinterpret_cast<const __m128i*>(x))),
                           limit));
    __m128i close = _mm_cmpeq_epi16(apart, _mm_setzero_si128());
    // One bit for each copy: the 16-bit lanes packed to bytes.
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(close, _mm_setzero_si128())));
}

uint32_t Row(const Copies& c, uint16_t px, uint16_t py, int from, bool anyX) {
    const __m128i x0 = _mm_set1_epi16(static_cast<short>(px + physics::NearWithSlack - 1));
    const __m128i y0 = _mm_set1_epi16(static_cast<short>(py + physics::NearWithSlack - 1));
    uint32_t bits = 0;
    for (int q = from & ~7; q < Particles; q += 8)
        bits |= Lanes(x0, y0, c.x + q, c.y + q, anyX) << q;
    return bits & (~uint32_t{0} << from) & ((uint32_t{1} << Particles) - 1);
}

} // namespace

uint32_t NearRow(const Copies& c, int p, int from) {
    return Row(c, c.x[p], c.y[p], from, false);
}

uint32_t AllNearRows(const Copies& c, Rows& rows) {
    return AllNearRowsOf<Sse2>(c, rows);
}

uint32_t InsideLimits(const Copies& c, int left, int top, int right, int bottom) {
    if (left < 0 || top < 0 || right >= physics::CopyRange || bottom >= physics::CopyRange)
        return 0;
    const int l = left << FixedBits, t = top << FixedBits;
    const int r = right << FixedBits, b = bottom << FixedBits;
    uint32_t inside = 0;
    // Copies and limits are below 2^15, so the signed comparisons of SSE2 order them.
    const __m128i lo = _mm_set1_epi16(static_cast<short>(l - 1)),
                  hi = _mm_set1_epi16(static_cast<short>(r));
    const __m128i top1 = _mm_set1_epi16(static_cast<short>(t - 1)),
                  bottom1 = _mm_set1_epi16(static_cast<short>(b));
    for (int v = 0; v < 3; ++v) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c.x + 8 * v));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c.y + 8 * v));
        const __m128i in =
            _mm_and_si128(_mm_and_si128(_mm_cmpgt_epi16(x, lo), _mm_cmplt_epi16(x, hi)),
                          _mm_and_si128(_mm_cmpgt_epi16(y, top1), _mm_cmplt_epi16(y, bottom1)));
        inside |= static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(in, _mm_setzero_si128())))
                  << (8 * v);
    }
    return inside;
}

uint32_t NearHeight(const Copies& c, uint16_t y, int from) {
    return Row(c, 0, y, from, true);
}

} // namespace nearness
