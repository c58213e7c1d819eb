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
    // Each 16-byte load holds four whole pixels (12 bytes) and four bytes of the next ones;
    // the shuffle spreads the pixels to four words and zeroes their top bytes.
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    int i = 0;
    // A load reaches 16 bytes past 3 * i, so it stays inside the row while i + 6 <= n.
    for (; i + 6 <= n; i += 4) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i), _mm_shuffle_epi8(v, spread));
    }
    if (i < n)
        Row24To32Words(d + 4 * i, s + 3 * i, n - i);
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
