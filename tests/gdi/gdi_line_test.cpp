// SPDX-License-Identifier: MIT
// LineTo's pixel rules: one pixel wide, the end point left out and made current, every
// direction, and clipping that never changes which pixels a line covers.
#include "gdi_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <utility>
#include <vector>

using gdi_test::DibDc;

namespace {

using Pixel = std::pair<int, int>;
using PixelSet = std::set<Pixel>;

const COLORREF kPaper = RGB(255, 255, 255);
const COLORREF kInk = RGB(255, 0, 0);

// The pixels a bitmap shows in the ink colour.
PixelSet Inked(const DibDc& d) {
    PixelSet s;
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x)
            if (d.Raw(x, y) == kInk)
                s.insert({x, y});
    return s;
}

class Lines : public ::testing::Test {
  protected:
    Lines() : d(16, 16, 24, false), pen(CreatePen(PS_SOLID, 1, kInk)) {
        old_pen = SelectObject(d.dc, pen);
    }
    ~Lines() override {
        SelectObject(d.dc, old_pen);
        DeleteObject(pen);
    }
    PixelSet Draw(int x0, int y0, int x1, int y1) {
        d.Clear(kPaper);
        MoveToEx(d.dc, x0, y0, nullptr);
        EXPECT_TRUE(LineTo(d.dc, x1, y1));
        return Inked(d);
    }
    DibDc d;
    HPEN pen;
    HGDIOBJ old_pen;
};

struct LineCase {
    const char* name;
    int x0, y0, x1, y1;
    PixelSet want;
};

TEST_F(Lines, DrawEveryPixelButTheEndPointInEachDirection) {
    const LineCase cases[] = {
        {"right", 2, 3, 6, 3, {{2, 3}, {3, 3}, {4, 3}, {5, 3}}},
        {"left", 6, 3, 2, 3, {{6, 3}, {5, 3}, {4, 3}, {3, 3}}},
        {"down", 4, 1, 4, 5, {{4, 1}, {4, 2}, {4, 3}, {4, 4}}},
        {"up", 4, 5, 4, 1, {{4, 5}, {4, 4}, {4, 3}, {4, 2}}},
        {"down right", 1, 1, 5, 5, {{1, 1}, {2, 2}, {3, 3}, {4, 4}}},
        {"up left", 5, 5, 1, 1, {{5, 5}, {4, 4}, {3, 3}, {2, 2}}},
        {"up right", 1, 5, 5, 1, {{1, 5}, {2, 4}, {3, 3}, {4, 2}}},
        {"down left", 5, 1, 1, 5, {{5, 1}, {4, 2}, {3, 3}, {2, 4}}},
        {"one step", 7, 7, 8, 7, {{7, 7}}},
        {"no length", 7, 7, 7, 7, {}},
        // Other slopes: the nearest pixel to the exact line, a half staying on the start's side.
        {"shallow", 0, 0, 4, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {"shallow back", 4, 2, 0, 0, {{4, 2}, {3, 2}, {2, 1}, {1, 1}}},
        {"steep", 0, 0, 1, 3, {{0, 0}, {0, 1}, {1, 2}}},
        {"gentle", 0, 0, 6, 1, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 1}, {5, 1}}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Draw(c.x0, c.y0, c.x1, c.y1), c.want);
    }
}

TEST_F(Lines, EndPointBecomesTheCurrentPosition) {
    POINT old{};
    ASSERT_TRUE(MoveToEx(d.dc, 3, 4, &old));
    EXPECT_EQ(old.x, 0);
    EXPECT_EQ(old.y, 0);
    LineTo(d.dc, 9, 2);
    MoveToEx(d.dc, 0, 0, &old);
    EXPECT_EQ(old.x, 9);
    EXPECT_EQ(old.y, 2);
    // A line far outside still moves the position.
    LineTo(d.dc, INT_MIN, INT_MAX);
    MoveToEx(d.dc, 0, 0, &old);
    EXPECT_EQ(old.x, INT_MIN);
    EXPECT_EQ(old.y, INT_MAX);
}

// The rings of the sprites: four lines that meet end to start cover the one-pixel ring,
// every pixel by exactly one of the lines.
TEST(LineRing, FourLinesCoverEveryRingPixelOnce) {
    struct Ring {
        int w, h;
        size_t pixels;
    };
    for (Ring ring : {Ring{10, 10, 36}, Ring{120, 10, 256}, Ring{2, 2, 4}, Ring{3, 7, 16}}) {
        SCOPED_TRACE(testing::Message() << ring.w << "x" << ring.h);
        DibDc d(ring.w, ring.h, 24, false);
        HPEN pen = CreatePen(PS_SOLID, 1, kInk);
        HGDIOBJ old = SelectObject(d.dc, pen);
        const POINT corners[] = {
            {ring.w - 1, 0}, {ring.w - 1, ring.h - 1}, {0, ring.h - 1}, {0, 0}};
        POINT at{0, 0};
        size_t drawn = 0;
        PixelSet all;
        for (POINT c : corners) {
            d.Clear(kPaper);
            MoveToEx(d.dc, at.x, at.y, nullptr);
            LineTo(d.dc, c.x, c.y);
            PixelSet one = Inked(d);
            drawn += one.size();
            all.insert(one.begin(), one.end());
            at = c;
        }
        EXPECT_EQ(drawn, ring.pixels) << "a pixel drawn twice or left out";
        EXPECT_EQ(all.size(), ring.pixels);
        for (const Pixel& p : all)
            EXPECT_TRUE(p.first == 0 || p.first == ring.w - 1 || p.second == 0 ||
                        p.second == ring.h - 1)
                << p.first << "," << p.second << " is not on the ring";
        SelectObject(d.dc, old);
        DeleteObject(pen);
    }
}

// A line cut by the bitmap's edges covers the same pixels as the same line drawn whole on a
// larger bitmap, seen through a window of the small one's size.
TEST(LineClip, ClippingKeepsThePixelsOfTheWholeLine) {
    const int kOffset = 30;
    struct Case {
        int x0, y0, x1, y1;
    };
    const Case cases[] = {
        {-5, -3, 20, 12}, {20, 12, -5, -3}, {-7, 14, 13, -9}, {3, -20, 6, 25},
        {6, 25, 3, -20},  {-20, 2, 25, 3},  {25, 8, -20, 1},  {-1, -1, 11, 11},
        {11, -1, -1, 11}, {-9, 4, 4, -9},   {0, 9, 9, 0},     {-15, -14, 24, 23},
    };
    DibDc small(10, 10, 32, true);
    DibDc large(10 + 2 * kOffset, 10 + 2 * kOffset, 32, true);
    HPEN pen = CreatePen(PS_SOLID, 1, kInk);
    HGDIOBJ old_small = SelectObject(small.dc, pen);
    HGDIOBJ old_large = SelectObject(large.dc, pen);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1);
        small.Clear(kPaper);
        large.Clear(kPaper);
        MoveToEx(small.dc, c.x0, c.y0, nullptr);
        LineTo(small.dc, c.x1, c.y1);
        MoveToEx(large.dc, c.x0 + kOffset, c.y0 + kOffset, nullptr);
        LineTo(large.dc, c.x1 + kOffset, c.y1 + kOffset);
        PixelSet want;
        for (const Pixel& p : Inked(large)) {
            int x = p.first - kOffset, y = p.second - kOffset;
            if (x >= 0 && x < 10 && y >= 0 && y < 10)
                want.insert({x, y});
        }
        EXPECT_EQ(Inked(small), want);
    }
    SelectObject(small.dc, old_small);
    SelectObject(large.dc, old_large);
    DeleteObject(pen);
}

TEST_F(Lines, EndsAtTheLimitsOfThe32BitPlaneClipWithoutOverflow) {
    // The 45-degree line through the whole plane passes through every (k, k).
    PixelSet diagonal;
    for (int k = 0; k < 16; ++k)
        diagonal.insert({k, k});
    EXPECT_EQ(Draw(INT_MIN, INT_MIN, INT_MAX, INT_MAX), diagonal);

    PixelSet row5;
    for (int x = 0; x < 16; ++x)
        row5.insert({x, 5});
    EXPECT_EQ(Draw(INT_MIN, 5, INT_MAX, 5), row5);
    EXPECT_EQ(Draw(INT_MAX, 5, INT_MIN, 5), row5);

    // From one end of the plane to the other rising a single row: at x = 0 the line is just
    // past half way, so the picture lies on the upper row in both directions.
    PixelSet row1;
    for (int x = 0; x < 16; ++x)
        row1.insert({x, 1});
    EXPECT_EQ(Draw(INT_MIN, 0, INT_MAX, 1), row1);
    EXPECT_EQ(Draw(INT_MAX, 1, INT_MIN, 0), row1);

    EXPECT_EQ(Draw(INT_MIN, INT_MIN, INT_MIN + 40, INT_MIN + 40), PixelSet{});
    EXPECT_EQ(Draw(INT_MAX, 0, INT_MAX - 1000, 16), PixelSet{});
}

TEST(LinePen, DrawsInTheSelectedPenAndTheDefaultPenIsBlack) {
    DibDc d(4, 1, 32, true);
    d.Clear(kPaper);
    MoveToEx(d.dc, 0, 0, nullptr);
    LineTo(d.dc, 2, 0);
    EXPECT_EQ(d.Raw(0, 0), RGB(0, 0, 0));
    EXPECT_EQ(d.Raw(1, 0), RGB(0, 0, 0));
    EXPECT_EQ(d.Raw(2, 0), kPaper);
    HPEN green = CreatePen(PS_SOLID, 0, RGB(0, 255, 0));
    HGDIOBJ old = SelectObject(d.dc, green);
    LineTo(d.dc, 4, 0);
    EXPECT_EQ(d.Raw(2, 0), RGB(0, 255, 0));
    EXPECT_EQ(d.Raw(3, 0), RGB(0, 255, 0));
    SelectObject(d.dc, old);
    DeleteObject(green);
}

TEST(LinePen, RefusesStylesAndWidthsItCannotDraw) {
    EXPECT_EQ(CreatePen(PS_SOLID, 2, 0), nullptr);
    EXPECT_EQ(CreatePen(PS_SOLID, -1, 0), nullptr);
    EXPECT_EQ(CreatePen(1 /* dashed */, 1, 0), nullptr);
}

} // namespace
