// SPDX-License-Identifier: MIT
#include "simulation/nearness.h"

#include "simulation/kernel.h"

#include <emmintrin.h>

namespace nearness {

// ToFixed two lanes at a time. SSE2 shifts both halves of a vector by one count, so each
// half is shifted by its own count and the two put together; a count of 64 or more, a
// negative one included, gives 0 as ToFixed's does. The low 32 bits of each lane are
// packed to 16 with signed saturation, which changes no copy that fits its range.
bool CopyAll(const fields::Table& t, Copies& c) {
    const __m128i base = _mm_set1_epi64x(FixedShiftBase);
    const __m128i least = _mm_set1_epi32(LeastShift - 1);
    __m128i ok = _mm_set1_epi32(-1);
    uint16_t* out[] = {c.x, c.y};
    auto two = [&](int v, int first) {
        const __m128i s =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.significand[v] + first));
        const __m128i shift = _mm_sub_epi64(
            base, _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.signAndExponent[v] + first)));
        // The counts are small, so their low halves compare as signed 32-bit numbers.
        ok = _mm_and_si128(ok, _mm_cmpgt_epi32(shift, least));
        const __m128i low = _mm_srl_epi64(s, shift);
        const __m128i high = _mm_srl_epi64(s, _mm_unpackhi_epi64(shift, shift));
        return _mm_castpd_si128(_mm_move_sd(_mm_castsi128_pd(high), _mm_castsi128_pd(low)));
    };
    for (int v = 0; v < 2; ++v)
        for (int first = 0; first < Particles; first += 8) {
            // The low halves of four pairs of lanes, in order.
            const __m128i a = _mm_unpacklo_epi64(_mm_shuffle_epi32(two(v, first), 0x08),
                                                 _mm_shuffle_epi32(two(v, first + 2), 0x08));
            const __m128i b = _mm_unpacklo_epi64(_mm_shuffle_epi32(two(v, first + 4), 0x08),
                                                 _mm_shuffle_epi32(two(v, first + 6), 0x08));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out[v] + first), _mm_packs_epi32(a, b));
        }
    // Lanes 0 and 2 of ok hold the comparisons of the low halves.
    const bool copies = (_mm_movemask_ps(_mm_castsi128_ps(ok)) & 0x5) == 0x5;
    return ToFixed(fields::BitsAt(t, fields::Y, fields::PistonLane), c.pistonY) & copies;
}

namespace {

// Eight copies at a time; the same comparison as IsNear, as a saturating subtraction of the
// limit that leaves zero exactly for the near ones. With anyX only heights are compared.
inline uint32_t Lanes(__m128i px, __m128i py, const uint16_t* x, const uint16_t* y, bool anyX) {
    const __m128i limit = _mm_set1_epi16(static_cast<short>(2 * Near - 2));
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
    const __m128i x0 = _mm_set1_epi16(static_cast<short>(px + Near - 1));
    const __m128i y0 = _mm_set1_epi16(static_cast<short>(py + Near - 1));
    uint32_t bits = 0;
    for (int q = from & ~7; q < Particles; q += 8)
        bits |= Lanes(x0, y0, c.x + q, c.y + q, anyX) << q;
    return bits & (~uint32_t{0} << from) & ((uint32_t{1} << Particles) - 1);
}

} // namespace

uint32_t NearRow(const Copies& c, int p, int from) {
    return Row(c, c.x[p], c.y[p], from, false);
}

// Four particles to a vector, each as one 32-bit lane holding both its copies, x below y,
// so that one subtraction and one saturating subtraction of the limit (as in Lanes) make
// both comparisons, and a lane is zero exactly when the particle is near in both. Row p
// needs only the particles after p, so the later rows use fewer vectors.
uint32_t AllNearRows(const Copies& c, Rows& rows) {
    __m128i pairs[6];
    alignas(16) uint32_t plus[Particles];
    const __m128i nearer = _mm_set1_epi16(static_cast<short>(Near - 1));
    for (int k = 0; k < 3; ++k) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c.x + 8 * k));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c.y + 8 * k));
        pairs[2 * k] = _mm_unpacklo_epi16(x, y);
        pairs[2 * k + 1] = _mm_unpackhi_epi16(x, y);
        _mm_store_si128(reinterpret_cast<__m128i*>(plus + 8 * k),
                        _mm_add_epi16(pairs[2 * k], nearer));
        _mm_store_si128(reinterpret_cast<__m128i*>(plus + 8 * k + 4),
                        _mm_add_epi16(pairs[2 * k + 1], nearer));
    }
    const __m128i limit = _mm_set1_epi16(static_cast<short>(2 * Near - 2));
    const __m128i zero = _mm_setzero_si128();
    auto close = [&](__m128i p, int k) {
        return _mm_cmpeq_epi32(_mm_subs_epu16(_mm_sub_epi16(p, pairs[k]), limit), zero);
    };
    // Four vectors of lanes packed to the bytes of one, in lane order.
    auto bytes = [&](__m128i p, int k) {
        return _mm_packs_epi16(_mm_packs_epi32(close(p, k), close(p, k + 1)),
                               _mm_packs_epi32(close(p, k + 2), close(p, k + 3)));
    };
    uint32_t busy = 0;
    auto keep = [&](int p, uint32_t bits) {
        rows[p] = bits & (~uint32_t{1} << p) & ((uint32_t{1} << Particles) - 1);
        busy |= uint32_t{rows[p] != 0} << p;
    };
    for (int p = 0; p < 8; ++p) {
        const __m128i v = _mm_set1_epi32(static_cast<int>(plus[p]));
        const __m128i last = _mm_packs_epi16(_mm_packs_epi32(close(v, 4), close(v, 5)), zero);
        keep(p, static_cast<uint32_t>(_mm_movemask_epi8(bytes(v, 0))) |
                    static_cast<uint32_t>(_mm_movemask_epi8(last)) << 16);
    }
    for (int p = 8; p < 16; ++p)
        keep(p, static_cast<uint32_t>(
                    _mm_movemask_epi8(bytes(_mm_set1_epi32(static_cast<int>(plus[p])), 2)))
                    << 8);
    for (int p = 16; p < Particles - 1; ++p) {
        const __m128i v = _mm_set1_epi32(static_cast<int>(plus[p]));
        const __m128i last = _mm_packs_epi16(_mm_packs_epi32(close(v, 4), close(v, 5)), zero);
        keep(p, static_cast<uint32_t>(_mm_movemask_epi8(last)) << 16);
    }
    return busy;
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
