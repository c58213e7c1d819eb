// SPDX-License-Identifier: MIT
// The VCL Graphics stand-in: bitmaps that start empty and keep their format, canvases whose
// fills and lines follow the Win32 rules exactly, and Free that leaves no GDI object behind.
#include "platform/vcl/graphics.h"
#include "tests/gdi/gdi_support.h"

#include <gtest/gtest.h>

#include <cstring>

using gdi_test::GdiCounts;

namespace {

// Pixel (x, y) of a bitmap, read straight from its rows.
COLORREF PixelOf(const TBitmap& b, int x, int y) {
    // ScanLine gives null for a row outside the bitmap and nothing here checks for it, so x and y
    // must lie inside.
    const auto* row = static_cast<const uint8_t*>(b.ScanLine(y));
    // Every format other than pf24bit is read as four bytes a pixel, which holds for the pfDevice
    // and pf32bit bitmaps used here.
    const int bytes = b.GetPixelFormat() == pf24bit ? 3 : 4;
    const uint8_t* p = row + x * bytes;
    // A pixel's bytes are stored blue, green, red, so they are taken in reverse.
    return RGB(p[2], p[1], p[0]);
}

TEST(VclColours, HaveTheirRgbValues) {
    struct Case {
        const char* name;
        TColor colour;
        int r, g, b;
    };
    const Case cases[] = {
        {"clSkyBlue", clSkyBlue, 166, 202, 240}, {"clRed", clRed, 255, 0, 0},
        {"clBlack", clBlack, 0, 0, 0},           {"clYellow", clYellow, 255, 255, 0},
        {"clWhite", clWhite, 255, 255, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cast works only while TColor keeps COLORREF's layout, with red in the lowest byte.
        EXPECT_EQ(static_cast<COLORREF>(c.colour), RGB(c.r, c.g, c.b));
    }
}

TEST(VclBitmap, StartsEmptyWithoutGdiObjects) {
    const GdiCounts start = GdiCounts::Now();
    TBitmap* b = new TBitmap;
    EXPECT_EQ(b->Width, 0);
    EXPECT_EQ(b->Height, 0);
    EXPECT_EQ(b->GetHandle(), nullptr);
    EXPECT_EQ(b->ScanLine(0), nullptr);
    b->PixelFormat = pf24bit;
    EXPECT_EQ(b->PixelFormat, pf24bit);
    EXPECT_EQ(b->Width, 0);
    // Compared before Free, so it shows that neither construction nor setting the format made a
    // GDI object, not merely that they were released.
    EXPECT_EQ(GdiCounts::Now(), start);
    b->Free();
}

TEST(VclBitmap, KeepsPf24bitThroughEveryChangeOfSize) {
    TBitmap* b = new TBitmap;
    b->PixelFormat = pf24bit;
    struct Size {
        int w, h;
    };
    // The sizes pass through a zero height and a zero width and come back, so the format must
    // outlive the loss of all pixels. Since the sides are set one at a time, 0x3 to 7x7 also goes
    // through 7x3.
    for (Size s : {Size{120, 0}, Size{120, 10}, Size{5, 3}, Size{0, 3}, Size{7, 7}, Size{1, 1}}) {
        SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
        b->Width = s.w;
        b->Height = s.h;
        EXPECT_EQ(b->Width, s.w);
        EXPECT_EQ(b->Height, s.h);
        EXPECT_EQ(b->PixelFormat, pf24bit);
        if (s.w > 0 && s.h > 0) {
            // Rows are padded to a multiple of four bytes: a width of 5 needs 15 and takes 16, a
            // width of 7 needs 21 and takes 24.
            EXPECT_EQ(b->ScanLineStride(), (s.w * 3 + 3) / 4 * 4);
            EXPECT_NE(b->ScanLine(s.h - 1), nullptr);
        } else {
            EXPECT_EQ(b->GetHandle(), nullptr) << "a zero side has no pixels";
        }
        // One past the last row; at height 0 this is row 0, which must be null as well.
        EXPECT_EQ(b->ScanLine(s.h), nullptr);
        EXPECT_EQ(b->ScanLine(-1), nullptr);
    }
    b->Free();
}

TEST(VclBitmap, ResizingKeepsTheTopLeftPixelsAndWhitensTheRest) {
    TBitmap* b = new TBitmap;
    b->PixelFormat = pf24bit;
    b->Width = 4;
    b->Height = 3;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            SetPixel(b->Canvas->Handle, x, y, gdi_test::Pattern(x, y));
    HDC dc = b->Canvas->Handle;
    // Two separate resizes, 4x3 to 6x3 and then to 6x2, so pixels must survive one side growing
    // and the other shrinking.
    b->Width = 6;
    b->Height = 2;
    EXPECT_EQ(b->Canvas->Handle, dc) << "the canvas keeps its DC through resizes";
    // The DC must have the current bitmap selected, or drawing through the canvas would miss the
    // pixels that ScanLine reads.
    EXPECT_EQ(w32::DcBitmap(dc), b->GetHandle());
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(PixelOf(*b, x, y), x < 4 ? gdi_test::Pattern(x, y) : RGB(255, 255, 255))
                << x << "," << y;
    b->Free();
}

TEST(VclBitmap, ChangingTheFormatConvertsThePixels) {
    TBitmap* b = new TBitmap;
    b->Width = 3;
    b->Height = 2;
    EXPECT_EQ(b->PixelFormat, pfDevice);
    EXPECT_EQ(b->ScanLineStride(), 12);
    SetPixel(b->Canvas->Handle, 2, 1, RGB(10, 20, 30));
    b->PixelFormat = pf24bit;
    // Three pixels of 3 bytes are 9, padded to 12, the same as three of 4 bytes. The stride
    // therefore cannot show the conversion; the pixel reads below do.
    EXPECT_EQ(b->ScanLineStride(), 12);
    EXPECT_EQ(PixelOf(*b, 2, 1), RGB(10, 20, 30));
    EXPECT_EQ(PixelOf(*b, 0, 0), RGB(255, 255, 255)) << "a new bitmap's pixels are white";
    b->Free();
}

TEST(VclBitmap, SizePropertiesCopyValuesNotOwners) {
    TBitmap* a = new TBitmap;
    TBitmap* b = new TBitmap;
    a->Width = 9;
    // Both sides are properties, so the assignment must go through b's setter with a's value. If
    // it copied the property object itself, b could end up following a, and the change to 2 below
    // would show in b.
    b->Width = a->Width;
    b->Height = a->Width;
    a->Width = 2;
    EXPECT_EQ(b->Width, 9);
    EXPECT_EQ(b->Height, 9);
    EXPECT_EQ(a->Width, 2);
    a->Free();
    b->Free();
}

// The sprites' drawing: a fill of all but the last row (and column), then a ring of four lines.
class VclSprite : public ::testing::TestWithParam<int> {};

TEST_P(VclSprite, FillAndRingComeOutPixelForPixel) {
    const int w = GetParam();
    TBitmap* b = new TBitmap;
    b->PixelFormat = pf24bit;
    b->Width = w;
    b->Height = 10;
    b->Canvas->Brush->Color = clYellow;
    // FillRect leaves out the right and bottom edges: at width 10 it covers columns and rows 0 to
    // 8, at width 120 every column of rows 0 to 8. The ring paints what is left.
    b->Canvas->FillRect(TRect(0, 0, w == 10 ? 9 : w, 9));
    b->Canvas->Pen->Color = clRed;
    b->Canvas->MoveTo(0, 0);
    // LineTo does not paint its end point. Each corner is painted by the line that starts there,
    // and the last line ends on (0, 0), which the first has painted.
    b->Canvas->LineTo(w - 1, 0);
    b->Canvas->LineTo(w - 1, 9);
    b->Canvas->LineTo(0, 9);
    b->Canvas->LineTo(0, 0);
    int red = 0;
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < w; ++x) {
            const bool ring = x == 0 || y == 0 || x == w - 1 || y == 9;
            red += ring;
            ASSERT_EQ(PixelOf(*b, x, y), ring ? RGB(255, 0, 0) : RGB(255, 255, 0)) << x << "," << y;
        }
    }
    // Two full rows and two columns of the 8 rows between: 2 * 10 + 16 = 36 and 2 * 120 + 16 =
    // 256.
    EXPECT_EQ(red, w == 10 ? 36 : 256);
    b->Free();
}

// The values are widths; the height is 10 for both.
INSTANTIATE_TEST_SUITE_P(ParticleAndPiston, VclSprite, ::testing::Values(10, 120));

TEST(VclCanvas, FillFollowsTheWin32RulesAndTheLatestBrushColour) {
    TBitmap* b = new TBitmap;
    b->PixelFormat = pf24bit;
    b->Width = 6;
    b->Height = 5;
    TCanvas* c = b->Canvas;
    c->Brush->Color = clBlack;
    c->FillRect(Rect(0, 0, 6, 5));
    c->Brush->Color = clSkyBlue;
    // Covers columns 1 to 3 and rows 1 and 2, six pixels in all.
    RECT r{1, 1, 4, 3};
    c->FillRect(r);
    // Had the corners been swapped into order, columns 2 to 4 of rows 2 and 3 would turn blue and
    // the check at (4, 2) would fail.
    c->FillRect(TRect(5, 4, 2, 2)); // inverted: nothing
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
            const bool in = x >= 1 && x < 4 && y >= 1 && y < 3;
            EXPECT_EQ(PixelOf(*b, x, y), in ? RGB(166, 202, 240) : RGB(0, 0, 0)) << x << "," << y;
        }
    b->Free();
}

TEST(VclCanvas, ColourChangesMakeOneGdiObjectAtATime) {
    TBitmap* b = new TBitmap;
    b->Width = 4;
    b->Height = 4;
    TCanvas* c = b->Canvas;
    // Taken before any colour is set, so the single brush and pen expected below are the canvas's
    // own.
    const GdiCounts before = GdiCounts::Now();
    const TColor colours[] = {clRed, clYellow, clBlack, clSkyBlue, clRed};
    for (TColor colour : colours) {
        c->Brush->Color = colour;
        c->Pen->Color = colour;
        c->FillRect(TRect(0, 0, 1, 1));
        // The line paints only (1, 1) and (2, 1), so (3, 1) keeps the white of a new bitmap.
        c->MoveTo(1, 1);
        c->LineTo(3, 1);
        EXPECT_EQ(PixelOf(*b, 0, 0), static_cast<COLORREF>(colour));
        EXPECT_EQ(PixelOf(*b, 2, 1), static_cast<COLORREF>(colour));
        EXPECT_EQ(PixelOf(*b, 3, 1), RGB(255, 255, 255)) << "the end point is left out";
        const GdiCounts now = GdiCounts::Now();
        // Measured against the count before the loop, so a brush left over from an earlier colour
        // would make the difference 2 or more.
        EXPECT_EQ(now.brush, before.brush + 1);
        EXPECT_EQ(now.pen, before.pen + 1);
    }
    b->Free();
}

TEST(VclBitmap, FreeReleasesEveryGdiObject) {
    const GdiCounts start = GdiCounts::Now();
    TBitmap* b = new TBitmap;
    b->PixelFormat = pf24bit;
    b->Width = 30;
    b->Height = 20;
    b->Canvas->Brush->Color = clYellow;
    b->Canvas->FillRect(Rect(0, 0, 30, 20));
    b->Canvas->Pen->Color = clRed;
    b->Canvas->LineTo(5, 5);
    // Resizing and converting after drawing puts the replaced bitmaps among the objects that must
    // be gone after Free.
    b->Width = 40;
    b->PixelFormat = pf32bit;
    // Shows that there was something to release; otherwise the equality after Free would prove
    // nothing.
    EXPECT_NE(GdiCounts::Now(), start);
    b->Free();
    EXPECT_EQ(GdiCounts::Now(), start);
    // A bitmap that only ever had a canvas.
    b = new TBitmap;
    // Asking for the handle gives the canvas a DC although the bitmap has no size, and Free must
    // release that too.
    EXPECT_NE(b->Canvas->Handle, nullptr);
    b->Free();
    EXPECT_EQ(GdiCounts::Now(), start);
}

TEST(VclBitmap, ModifiedMovesOnEveryChangeOfPixelsOrSize) {
    TBitmap* b = new TBitmap;
    TBitmap* sprite = new TBitmap;
    b->PixelFormat = pf24bit;
    sprite->PixelFormat = pf24bit;
    sprite->Width = 2;
    sprite->Height = 2;
    unsigned long long last = b->Modified();
    // Each call also takes the new value as its base, so it reports only changes since the call
    // before; every step needs its own call.
    auto moved = [&] {
        const unsigned long long now = b->Modified();
        const bool m = now != last;
        last = now;
        return m;
    };
    b->Width = 8;
    EXPECT_TRUE(moved()) << "width with no pixels yet";
    b->Height = 8;
    EXPECT_TRUE(moved()) << "height";
    b->Canvas->FillRect(Rect(0, 0, 2, 2));
    EXPECT_TRUE(moved()) << "canvas fill";
    b->Canvas->LineTo(3, 3);
    EXPECT_TRUE(moved()) << "canvas line";
    // This blit and the SetPixel below draw through the bare DC, not through TCanvas methods, and
    // must still be noticed.
    BitBlt(b->Canvas->Handle, 4, 4, 2, 2, sprite->Canvas->Handle, 0, 0, SRCCOPY);
    EXPECT_TRUE(moved()) << "a blit into it from elsewhere";
    SetPixel(b->Canvas->Handle, 7, 7, 0);
    EXPECT_TRUE(moved()) << "a pixel set through its DC";
    b->PixelFormat = pfDevice;
    EXPECT_TRUE(moved()) << "format";
    // Reading it, or drawing it elsewhere, changes nothing.
    BitBlt(sprite->Canvas->Handle, 0, 0, 2, 2, b->Canvas->Handle, 0, 0, SRCCOPY);
    GetPixel(b->Canvas->Handle, 1, 1);
    b->ScanLine(0);
    b->Canvas->MoveTo(0, 0);
    // This rectangle lies wholly outside the 8x8 bitmap, so the fill touches no pixel and must not
    // count as a change.
    b->Canvas->FillRect(Rect(20, 20, 30, 30));
    EXPECT_EQ(b->Modified(), last);
    sprite->Free();
    b->Free();
}

} // namespace
