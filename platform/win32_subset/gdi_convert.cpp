// SPDX-License-Identifier: MIT
// The 24-bit to 32-bit row conversion behind every frame's copy from the back buffer to the
// window, in a plain form, a word-at-a-time form for any x86-64, and an SSSE3 form chosen at
// run time where the processor has it (the default build targets the baseline instruction
// set, so the faster path is never assumed at compile time).
#include "gdi_objects.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define MURVEL_GDI_X86 1
#endif

namespace w32::gdi {

void Row24To32Plain(uint8_t* d, const uint8_t* s, int n) {
    for (int i = 0; i < n; ++i) {
        d[4 * i] = s[3 * i];
        d[4 * i + 1] = s[3 * i + 1];
        d[4 * i + 2] = s[3 * i + 2];
        d[4 * i + 3] = 0;
    }
}

void Row24To32Words(uint8_t* d, const uint8_t* s, int n) {
    int i = 0;
    // Four source bytes at a time, the fourth belonging to the next pixel and masked off;
    // the last pixel is read byte by byte so that the read stays inside the row.
    for (; i + 1 < n; ++i) {
        uint32_t v;
        std::memcpy(&v, s + 3 * i, 4);
        v &= 0x00FFFFFF;
        std::memcpy(d + 4 * i, &v, 4);
    }
    if (i < n)
        Row24To32Plain(d + 4 * i, s + 3 * i, n - i);
}

#ifdef MURVEL_GDI_X86
namespace {

__attribute__((target("ssse3"))) void Row24To32Shuffle(uint8_t* d, const uint8_t* s, int n) {
    if (n < 6) {
        Row24To32Words(d, s, n);
        return;
    }
    // Each 16-byte load holds four whole pixels (12 bytes) and four bytes of the next ones;
    // the shuffle spreads the pixels to four words and zeroes their top bytes.
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    int i = 0;
    // A load reaches 16 bytes past 3 * i, so it stays inside the row while i + 6 <= n.
    for (; i + 6 <= n; i += 4) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i), _mm_shuffle_epi8(v, spread));
    }
    // Two to five pixels are left. The row's last 16 bytes hold its last five pixels from
    // their second byte on: the last four, and if need be the four before them, are spread
    // from there, rewriting a few pixels already done with the same words. A frame's rows
    // are a few dozen pixels, where an end taken pixel by pixel cost as much as the loop.
    const __m128i end = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * n - 16));
    if (n - i > 4) {
        const __m128i fromSecond =
            _mm_setr_epi8(1, 2, 3, -1, 4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * (n - 5)),
                         _mm_shuffle_epi8(end, fromSecond));
    }
    const __m128i fromFifth =
        _mm_setr_epi8(4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * (n - 4)), _mm_shuffle_epi8(end, fromFifth));
}

} // namespace
#endif

Row24To32Fn Row24To32Ssse3() {
#ifdef MURVEL_GDI_X86
    if (__builtin_cpu_supports("ssse3"))
        return Row24To32Shuffle;
#endif
    return nullptr;
}

Row24To32Fn Row24To32() {
    static const Row24To32Fn chosen = [] {
        Row24To32Fn fast = Row24To32Ssse3();
        return fast ? fast : Row24To32Words;
    }();
    return chosen;
}

} // namespace w32::gdi
