// SPDX-License-Identifier: MIT
// The fast 24-bit to 32-bit row conversions against the plain one, bit for bit, over every
// short width, odd alignments and generated pixels; neither may write outside its row.
#include "platform/win32_subset/gdi_objects.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using w32::gdi::Row24To32Fn;

void ExpectSameAsPlain(Row24To32Fn fast) {
    std::mt19937 random(20240611);
    const uint8_t kGuard = 0xA5;
    for (int n = 0; n <= 70; ++n) {
        for (int shift = 0; shift < 4; ++shift) {
            SCOPED_TRACE(testing::Message() << "width " << n << ", offset " << shift);
            // The source row ends exactly at the end of its buffer, so a read past it is
            // caught by AddressSanitizer; the destinations carry guard bytes either side.
            std::vector<uint8_t> src(size_t(shift) + 3 * size_t(n));
            for (uint8_t& b : src)
                b = uint8_t(random());
            std::vector<uint8_t> want(4 * size_t(n) + 8 + shift, kGuard);
            std::vector<uint8_t> got(want.size(), kGuard);
            w32::gdi::Row24To32Plain(want.data() + 4 + shift, src.data() + shift, n);
            fast(got.data() + 4 + shift, src.data() + shift, n);
            ASSERT_EQ(got, want);
        }
    }
}

TEST(GdiConvert, PlainConversionSpreadsPixelsToWords) {
    const uint8_t src[6] = {1, 2, 3, 4, 5, 6};
    uint8_t dst[8];
    w32::gdi::Row24To32Plain(dst, src, 2);
    const uint8_t want[8] = {1, 2, 3, 0, 4, 5, 6, 0};
    EXPECT_EQ(std::vector<uint8_t>(dst, dst + 8), std::vector<uint8_t>(want, want + 8));
}

TEST(GdiConvert, WordAtATimeMatchesPlain) {
    ExpectSameAsPlain(w32::gdi::Row24To32Words);
}

TEST(GdiConvert, Ssse3MatchesPlain) {
    Row24To32Fn fast = w32::gdi::Row24To32Ssse3();
    if (!fast)
        GTEST_SKIP() << "this processor has no SSSE3";
    ExpectSameAsPlain(fast);
}

TEST(GdiConvert, TheChosenConversionMatchesPlain) {
    ExpectSameAsPlain(w32::gdi::Row24To32());
}

} // namespace
