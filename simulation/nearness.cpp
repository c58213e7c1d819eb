#include "simulation/nearness.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace nearness {

bool CopyAll(Copies& c) {
    bool ok = ToFixed(Bodies[Piston].y, c.pistonY);
    for (int p = 0; p < Particles; ++p)
        ok &= CopyParticle(c, p);
    return ok;
}

namespace {

#if defined(__SSE2__)
// Eight copies at a time; the same comparison as IsNear, as a saturating subtraction of the
// limit that leaves zero exactly for the near ones. With anyX only heights are compared.
inline uint32_t Lanes(__m128i px, __m128i py, const uint16_t* x, const uint16_t* y, bool anyX) {
    const __m128i limit = _mm_set1_epi16(static_cast<short>(2 * Near - 2));
    __m128i apartY = _mm_subs_epu16(
        _mm_sub_epi16(py, _mm_load_si128(reinterpret_cast<const __m128i*>(y))), limit);
    __m128i apart = apartY;
    if (!anyX)
        apart = _mm_or_si128(
            apart,
            _mm_subs_epu16(_mm_sub_epi16(px, _mm_load_si128(reinterpret_cast<const __m128i*>(x))),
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

uint32_t NearHeight(const Copies& c, uint16_t y, int from) {
    return Row(c, 0, y, from, true);
}

} // namespace nearness
