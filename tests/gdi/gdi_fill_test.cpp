// SPDX-License-Identifier: MIT
// FillRect's pixel rules on every DIB layout: left and top inside, right and bottom outside,
// clipped to the bitmap whatever the coordinates.
#include "gdi_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <tuple>

using gdi_test::DibDc;

namespace {

// Runs FillRect over top-down and bottom-up bitmaps of 24 and 32 bits and compares the result with
// independently computed expectations. The parameterized tests look at the bitmap twice: once
// pixel by pixel through DibDc, once as raw stored bytes so that padding is covered too. The plain
// tests check which arguments make the call return 0 and when the bitmap's write counter moves.
struct Layout {
    int bpp;
    bool top_down;
};

class FillOnLayout : public ::testing::TestWithParam<Layout> {};

struct FillCase {
    const char* name;
    RECT rect;
};

// Three different non-zero channels, so swapped channels or a pixel left at zero cannot pass for
// paper.
const COLORREF kPaper = RGB(1, 2, 3);
const COLORREF kInk = RGB(200, 100, 50);

TEST_P(FillOnLayout, CoversExactlyTheHalfOpenRectangleClippedToTheBitmap) {
    // On the 9 by 6 bitmap, {2, 3, 5, 7} colours columns 2 to 4 and rows 3 to 5, because its
    // bottom edge of 7 is clipped to 6.
    const FillCase cases[] = {
        {"inside", {2, 3, 5, 7}},
        {"one pixel", {4, 4, 5, 5}},
        {"whole bitmap", {0, 0, 9, 6}},
        {"empty width", {3, 1, 3, 5}},
        {"empty height", {1, 3, 5, 3}},
        {"inverted", {5, 4, 2, 1}},
        {"over the left and top", {-3, -2, 2, 1}},
        {"over the right and bottom", {7, 4, 20, 30}},
        {"beyond the right", {9, 0, 12, 6}},
        {"beyond the bottom", {0, 6, 9, 8}},
        {"the whole 32-bit plane", {INT_MIN, INT_MIN, INT_MAX, INT_MAX}},
        {"far right", {INT_MAX - 1, 0, INT_MAX, 6}},
        {"far left ending inside", {INT_MIN, 2, 1, 3}},
        {"inverted across the plane", {INT_MAX, INT_MAX, INT_MIN, INT_MIN}},
    };
    const Layout layout = GetParam();
    DibDc d(9, 6, layout.bpp, layout.top_down);
    HBRUSH brush = CreateSolidBrush(kInk);
    for (const FillCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the ink of the previous case would still be there and count as a wrong
        // pixel.
        d.Clear(kPaper);
        // Success does not depend on coverage: empty, inverted and fully outside rectangles must
        // also return non-zero.
        EXPECT_NE(FillRect(d.dc, &c.rect, brush), 0);
        for (int y = 0; y < d.height; ++y) {
            for (int x = 0; x < d.width; ++x) {
                // Only comparisons, no width or height subtraction, so edges at INT_MIN and
                // INT_MAX cannot overflow here.
                bool inside =
                    c.rect.left <= x && x < c.rect.right && c.rect.top <= y && y < c.rect.bottom;
                ASSERT_EQ(d.Raw(x, y), inside ? kInk : kPaper) << "pixel " << x << "," << y;
            }
        }
    }
    DeleteObject(brush);
}

TEST_P(FillOnLayout, LeavesRowPaddingAndNeighbouringRowsAlone) {
    const Layout layout = GetParam();
    // Width 3: a 24-bit row is 9 bytes of pixels and 3 of padding.
    DibDc d(3, 4, layout.bpp, layout.top_down);
    HBRUSH brush = CreateSolidBrush(RGB(0xAA, 0xBB, 0xCC));
    RECT middle{0, 1, 3, 3};
    FillRect(d.dc, &middle, brush);
    const int stride = d.Stride();
    for (int row = 0; row < d.height; ++row) {
        // A bottom-up bitmap stores its lowest row first: with height 4, stored row 0 is y = 3.
        const int y = layout.top_down ? row : d.height - 1 - row;
        const bool filled = y == 1 || y == 2;
        for (int byte = 0; byte < stride; ++byte) {
            const int bytes_per_pixel = layout.bpp / 8;
            const int component = byte % bytes_per_pixel;
            // In a 24-bit row, bytes 9 to 11 give pixel index 3 and so count as padding, expected
            // to keep the initial 0.
            const bool is_colour = byte / bytes_per_pixel < 3 && component < 3;
            // Stored blue, green, red; a 32-bit pixel's fourth byte stays 0.
            const uint8_t want = filled && is_colour ? uint8_t(0xCC - component * 0x11) : 0;
            ASSERT_EQ(d.bits[row * stride + byte], want) << "row " << row << " byte " << byte;
        }
    }
    DeleteObject(brush);
}

INSTANTIATE_TEST_SUITE_P(AllLayouts, FillOnLayout,
                         ::testing::Values(Layout{24, true}, Layout{24, false}, Layout{32, true},
                                           Layout{32, false}),
                         [](const auto& info) {
                             // The suffix keeps the generated test names unique, for example
                             // 24TopDown.
                             return std::to_string(info.param.bpp) +
                                    (info.param.top_down ? "TopDown" : "BottomUp");
                         });

TEST(Fill, RefusesWhatIsNotADcOrNotABrush) {
    DibDc d(4, 4, 24, true);
    HBRUSH brush = CreateSolidBrush(kInk);
    RECT r{0, 0, 4, 4};
    d.Clear(kPaper);
    EXPECT_EQ(FillRect(d.dc, &r, reinterpret_cast<HBRUSH>(d.dc)), 0);
    EXPECT_EQ(FillRect(reinterpret_cast<HDC>(brush), &r, brush), 0);
    EXPECT_EQ(FillRect(d.dc, nullptr, brush), 0);
    // A refused call must also leave the pixels untouched.
    EXPECT_EQ(d.Raw(0, 0), kPaper);
    DeleteObject(brush);
    EXPECT_EQ(FillRect(d.dc, &r, brush), 0) << "a deleted brush";
    EXPECT_EQ(d.Raw(0, 0), kPaper);
}

TEST(Fill, CountsAsAWriteOnlyWhenAPixelChanges) {
    DibDc d(4, 4, 24, true);
    HBRUSH brush = CreateSolidBrush(kInk);
    const uint64_t before = w32::BitmapWrites(d.bitmap);
    // Lies wholly outside the 4 by 4 bitmap, so clipping leaves nothing to write.
    RECT outside{10, 10, 20, 20};
    FillRect(d.dc, &outside, brush);
    EXPECT_EQ(w32::BitmapWrites(d.bitmap), before);
    RECT inside{0, 0, 1, 1};
    FillRect(d.dc, &inside, brush);
    EXPECT_GT(w32::BitmapWrites(d.bitmap), before);
    DeleteObject(brush);
}

} // namespace
