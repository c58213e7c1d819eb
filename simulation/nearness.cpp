#include "simulation/nearness.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace nearness {

bool CopyAll(const fields::Table& t, Copies& c) {
    bool ok = ToFixed(fields::BitsAt(t, fields::Y, fields::PistonLane), c.pistonY);
    for (int p = 0; p < Particles; ++p)
        ok &= CopyParticle(t, c, p);
    return ok;
}

namespace {

#if defined(__SSE2__)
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
#else
uint32_t Row(const Copies& c, uint16_t px, uint16_t py, int from, bool anyX) {
    uint32_t bits = 0;
    for (int q = from; q < Particles; ++q)
        bits |= uint32_t{(anyX || IsNear(px, c.x[q])) && IsNear(py, c.y[q])} << q;
    return bits;
}
#endif

} // namespace

uint32_t NearRow(const Copies& c, int p, int from) {
    return Row(c, c.x[p], c.y[p], from, false);
}

#if defined(__SSE2__)
// Sixteen particles to a vector, from coarser copies of 2 pixels (the 16-bit copies shifted
// down by 7 bits, so 0 to 255 over the copies' range). Two positions within 10.03 of each
// other have coarse copies at most 6 apart, and (a - b + 6) mod 256 <= 12 holds for every
// such pair; it holds for a few more (up to 14 pixels apart, and pairs 250 or more apart
// that wrap), so the rows are a superset of the near pairs, and MayCollide, which the step
// asks of every pair in a row, rejects the rest by the 16-bit copies.
uint32_t AllNearRows(const Copies& c, Rows& rows) {
    auto coarse = [](const uint16_t* v, int first) {
        const __m128i a =
            _mm_srli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v + first)), 7);
        const __m128i b =
            _mm_srli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v + first + 8)), 7);
        return _mm_packus_epi16(a, b);
    };
    const __m128i x[2] = {coarse(c.x, 0), coarse(c.x, 16)};
    const __m128i y[2] = {coarse(c.y, 0), coarse(c.y, 16)};
    const __m128i limit = _mm_set1_epi8(12);
    uint32_t busy = 0;
    auto row = [&](int p, int first) {
        const __m128i px = _mm_set1_epi8(static_cast<char>((c.x[p] >> 7) + 6));
        const __m128i py = _mm_set1_epi8(static_cast<char>((c.y[p] >> 7) + 6));
        uint32_t bits = 0;
        for (int v = first; v < 2; ++v) {
            const __m128i apart = _mm_or_si128(_mm_subs_epu8(_mm_sub_epi8(px, x[v]), limit),
                                               _mm_subs_epu8(_mm_sub_epi8(py, y[v]), limit));
            const __m128i close = _mm_cmpeq_epi8(apart, _mm_setzero_si128());
            bits |= static_cast<uint32_t>(_mm_movemask_epi8(close)) << (16 * v);
        }
        rows[p] = bits & (~uint32_t{1} << p) & ((uint32_t{1} << Particles) - 1);
        busy |= uint32_t{rows[p] != 0} << p;
    };
    // Rows up to 14 reach into both vectors, the later ones into the second only.
    for (int p = 0; p < 15; ++p)
        row(p, 0);
    for (int p = 15; p < Particles - 1; ++p)
        row(p, 1);
    return busy;
}
#else
uint32_t AllNearRows(const Copies& c, Rows& rows) {
    uint32_t busy = 0;
    for (int p = 0; p < Particles - 1; ++p) {
        rows[p] = NearRow(c, p, p + 1);
        busy |= uint32_t{rows[p] != 0} << p;
    }
    return busy;
}
#endif

uint32_t InsideLimits(const Copies& c, int left, int top, int right, int bottom) {
    if (left < 0 || top < 0 || right >= 512 || bottom >= 512)
        return 0;
    const int l = left << FixedBits, t = top << FixedBits;
    const int r = right << FixedBits, b = bottom << FixedBits;
    uint32_t inside = 0;
#if defined(__SSE2__)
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
#else
    for (int p = 0; p < Particles; ++p)
        inside |= uint32_t{c.x[p] >= l && c.x[p] < r && c.y[p] >= t && c.y[p] < b} << p;
#endif
    return inside;
}

uint32_t NearHeight(const Copies& c, uint16_t y, int from) {
    return Row(c, 0, y, from, true);
}

} // namespace nearness
