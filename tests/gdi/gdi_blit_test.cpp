// SPDX-License-Identifier: MIT
// BitBlt with SRCCOPY: every combination of 24- and 32-bit, top-down and bottom-up DIBs and
// window surfaces, clipped to the source and the destination at any 32-bit coordinates, and
// copies within one bitmap that come out as if through a temporary.
#include "gdi_support.h"
#include "platform/win32_subset/surface.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <mutex>
#include <tuple>
#include <vector>

using gdi_test::DibDc;
using gdi_test::Paint;
using gdi_test::Pattern;

namespace {

// Paints a source with Pattern, fills the destination with one flat colour, blits, and compares
// the pixels with values worked out here without calling BitBlt. Two parameterised suites cover
// copies between DIBs and copies inside one DIB, and plain tests cover refused calls and
// monochrome conversion. The SurfaceBlit fixture shares one surface between the test body and the
// DCs made over it, so a test can draw through a DC and then read the pixels, the dirty rectangle
// and the write counters directly. Its tests also follow a DC's life from creation to release.
const COLORREF kPaper = RGB(9, 8, 7);

// One BitBlt call: the destination corner x, y, the size w, h, and the source point sx, sy that
// lands on that corner. The name labels a failure through SCOPED_TRACE.
struct Blit {
    const char* name;
    int x, y, w, h, sx, sy;
};

// The cases are laid out for a 7 x 5 source and an 8 x 6 destination. With the far coordinates,
// sums such as x + w can leave the range of int: 1 + INT_MAX does. The block starting at
// -2000000000 still reaches column 2 and row 1, so it must copy 3 x 2 pixels, while the block from
// INT_MIN of size INT_MAX ends at -1 and must copy none.
const Blit kBlits[] = {
    {"whole", 0, 0, 7, 5, 0, 0},
    {"inside", 2, 1, 4, 3, 1, 2},
    {"over the destination's left and top", -3, -2, 6, 5, 0, 0},
    {"over the destination's right and bottom", 5, 4, 10, 10, 0, 0},
    {"from before the source's left and top", 0, 0, 8, 6, -2, -3},
    {"past the source's right and bottom", 0, 0, 8, 6, 3, 2},
    {"zero width", 0, 0, 0, 5, 0, 0},
    {"negative height", 0, 0, 5, -5, 0, 0},
    {"destination far right", INT_MAX - 3, 0, 10, 6, 0, 0},
    {"destination far left", INT_MIN, INT_MIN, 10, 10, 0, 0},
    {"source far away", 0, 0, 8, 6, INT_MAX - 1, INT_MIN},
    {"from the far left, reaching nothing", INT_MIN, INT_MIN, INT_MAX, INT_MAX, INT_MIN, INT_MIN},
    {"from two billion left, onto itself", -2000000000, -2000000000, 2000000003, 2000000002,
     -2000000000, -2000000000},
    {"huge block from a negative source", -1, -2, INT_MAX, INT_MAX, -3, 1},
    {"huge block ending near the limit", 1, 1, INT_MAX, INT_MAX, INT_MIN + 1, INT_MIN + 1},
    {"destination and source near opposite limits", INT_MIN + 2, 0, INT_MAX, 6, -4, 0},
};

// What BitBlt must leave at destination pixel (X, Y): the source pixel it maps to when that
// lies inside the block and inside the source, otherwise what was there.
COLORREF Expected(const Blit& b, int X, int Y, int src_w, int src_h, COLORREF was) {
    // The subtraction is done in 64 bits because 0 - INT_MIN does not fit an int. A zero or
    // negative size needs no case of its own, since no offset is both at least 0 and below it.
    const int64_t k = int64_t{X} - b.x, j = int64_t{Y} - b.y;
    if (k < 0 || j < 0 || k >= b.w || j >= b.h)
        return was;
    // For the huge block from a negative source (x -1, y -2, sx -3, sy 1), destination (2, 0) has
    // offsets 3 and 2 and so takes source (0, 3), while destination (1, 0) maps to source column
    // -1 and keeps its old colour.
    const int64_t sx = b.sx + k, sy = b.sy + j;
    if (sx < 0 || sy < 0 || sx >= src_w || sy >= src_h)
        return was;
    // The narrowing is lossless: both values have just been checked against the source's size.
    return Pattern(int(sx), int(sy));
}

using Formats = std::tuple<int, bool, int, bool>; // source bpp, top-down; destination bpp, top-down

class BlitBetweenDibs : public ::testing::TestWithParam<Formats> {};

TEST_P(BlitBetweenDibs, CopiesExactlyTheClippedBlock) {
    const auto [sbpp, stop, dbpp, dtop] = GetParam();
    DibDc src(7, 5, sbpp, stop);
    DibDc dst(8, 6, dbpp, dtop);
    Paint(src);
    for (const Blit& b : kBlits) {
        SCOPED_TRACE(b.name);
        // Each case starts from the flat colour again, or pixels left by the case before could
        // pass for copied ones.
        dst.Clear(kPaper);
        // Success is expected even when clipping leaves nothing to copy, as with the zero width
        // and the negative height.
        EXPECT_TRUE(BitBlt(dst.dc, b.x, b.y, b.w, b.h, src.dc, b.sx, b.sy, SRCCOPY));
        for (int y = 0; y < dst.height; ++y)
            for (int x = 0; x < dst.width; ++x)
                ASSERT_EQ(dst.Raw(x, y), Expected(b, x, y, src.width, src.height, kPaper))
                    << "pixel " << x << "," << y;
    }
}

using Layout = std::tuple<int, bool>; // bpp, top-down

class BlitWithinOneDib : public ::testing::TestWithParam<Layout> {};

TEST_P(BlitWithinOneDib, OverlappingCopyIsAsIfThroughATemporary) {
    const auto [bpp, top] = GetParam();
    DibDc d(9, 7, bpp, top);
    // Shifts of both signs on both axes matter because a copy in one fixed order would overwrite
    // some source pixels before reading them. With dx = 1 and dy = 0, pixel (4, 2) must get the
    // old (3, 2), not the value just written there.
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -3; dx <= 3; ++dx) {
            SCOPED_TRACE(testing::Message() << "shift " << dx << "," << dy);
            Paint(d);
            const std::vector<COLORREF> before = d.Pixels();
            ASSERT_TRUE(BitBlt(d.dc, 2 + dx, 2 + dy, 5, 3, d.dc, 2, 2, SRCCOPY));
            std::vector<COLORREF> want = before;
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 5; ++x) {
                    // The 5 x 3 block starts at (2, 2) in a 9 x 7 bitmap. A shift of -3 puts its
                    // first column at -1 and a shift of 3 puts its last at 9, so both are dropped;
                    // the vertical shifts always fit.
                    const int to_x = 2 + dx + x, to_y = 2 + dy + y;
                    if (to_x >= 0 && to_x < 9 && to_y >= 0 && to_y < 7)
                        want[to_y * 9 + to_x] = before[(2 + y) * 9 + (2 + x)];
                }
            ASSERT_EQ(d.Pixels(), want);
        }
    }
}

// Two depths times two row orders give four runs, named like 24TopDown. GoogleTest needs the names
// to be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(AllLayouts, BlitWithinOneDib,
                         ::testing::Combine(::testing::Values(24, 32), ::testing::Bool()),
                         [](const auto& info) {
                             return std::to_string(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "TopDown" : "BottomUp");
                         });

// Sixteen runs, one for each pairing of source and destination layout, named like
// 24TopDownTo32BottomUp.
INSTANTIATE_TEST_SUITE_P(AllFormats, BlitBetweenDibs,
                         ::testing::Combine(::testing::Values(24, 32), ::testing::Bool(),
                                            ::testing::Values(24, 32), ::testing::Bool()),
                         [](const auto& info) {
                             auto side = [](int bpp, bool top) {
                                 return std::to_string(bpp) + (top ? "TopDown" : "BottomUp");
                             };
                             return side(std::get<0>(info.param), std::get<1>(info.param)) + "To" +
                                    side(std::get<2>(info.param), std::get<3>(info.param));
                         });

TEST(Blit, RefusesOtherOperationsAndDeadDcs) {
    DibDc src(2, 2, 24, true), dst(2, 2, 24, true);
    Paint(src);
    dst.Clear(kPaper);
    EXPECT_FALSE(BitBlt(dst.dc, 0, 0, 2, 2, src.dc, 0, 0, 0x00EE0086 /* SRCPAINT */));
    // A bitmap handle passed off as a DC must be refused by its kind, on the source side here and
    // on the destination side next.
    EXPECT_FALSE(BitBlt(dst.dc, 0, 0, 2, 2, reinterpret_cast<HDC>(src.bitmap), 0, 0, SRCCOPY));
    EXPECT_FALSE(BitBlt(reinterpret_cast<HDC>(dst.bitmap), 0, 0, 2, 2, src.dc, 0, 0, SRCCOPY));
    EXPECT_FALSE(BitBlt(dst.dc, 0, 0, 2, 2, nullptr, 0, 0, SRCCOPY));
    // A refused call must also leave the destination alone, so two opposite corners are checked
    // for the flat colour.
    EXPECT_EQ(dst.Raw(0, 0), kPaper);
    EXPECT_EQ(dst.Raw(1, 1), kPaper);
}

TEST(Blit, MonochromeDefaultBitmapFollowsTheTextAndBackgroundColours) {
    // A new memory DC holds the 1 x 1 black monochrome bitmap.
    HDC mono = CreateCompatibleDC(nullptr);
    EXPECT_EQ(GetPixel(mono, 0, 0), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(mono, 1, 0), CLR_INVALID);
    DibDc colour(2, 1, 32, true);
    colour.Clear(kPaper);
    // Black monochrome pixels take the destination's text colour...
    w32::DcSetTextColor(colour.dc, RGB(0, 0, 200));
    BitBlt(colour.dc, 0, 0, 1, 1, mono, 0, 0, SRCCOPY);
    EXPECT_EQ(colour.Raw(0, 0), RGB(0, 0, 200));
    // ...and colour pixels matching the source's background colour turn white.
    SetPixel(colour.dc, 1, 0, RGB(255, 255, 255));
    // No background colour has been set on the colour DC yet, so it is still the default white and
    // the white pixel matches.
    BitBlt(mono, 0, 0, 1, 1, colour.dc, 1, 0, SRCCOPY);
    EXPECT_EQ(GetPixel(mono, 0, 0), RGB(255, 255, 255));
    w32::DcSetBkColor(colour.dc, RGB(0, 0, 200));
    BitBlt(mono, 0, 0, 1, 1, colour.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(GetPixel(mono, 0, 0), RGB(255, 255, 255));
    // The same white pixel that gave white before now gives black, because the source's background
    // colour has become RGB(0, 0, 200).
    BitBlt(mono, 0, 0, 1, 1, colour.dc, 1, 0, SRCCOPY);
    EXPECT_EQ(GetPixel(mono, 0, 0), RGB(0, 0, 0));
    DeleteDC(mono);
}

// A window surface with a DC whose logical (0, 0) is at `origin` and which draws only inside
// `clip`, as user32 hands out for a client area.
class SurfaceBlit : public ::testing::Test {
  protected:
    static constexpr uint32_t kSurfacePaper = 0x00123456;
    SurfaceBlit() : surface(std::make_shared<w32::Surface>()) {
        surface->width = 30;
        surface->height = 20;
        surface->pixels.assign(30 * 20, kSurfacePaper);
        // The context pointer is this fixture's counter, so each report of a write adds one to
        // wakeups.
        surface->on_write = [](void* c) { ++*static_cast<int*>(c); };
        surface->on_write_context = &wakeups;
        // Logical (0, 0) is surface (5, 3). The clip is in surface coordinates with exclusive
        // right and bottom edges: columns 5 to 24 and rows 3 to 17.
        dc = w32::CreateSurfaceDC(surface, POINT{5, 3}, RECT{5, 3, 25, 18});
    }
    // The destructor body runs before the members are destroyed, so the DC goes while the surface
    // and the counter still exist.
    ~SurfaceBlit() override { w32::ReleaseSurfaceDC(dc); }
    // Assumes the starting width of 30; a test that resizes the surface has to index its pixels
    // itself.
    uint32_t At(int x, int y) const { return surface->pixels[y * 30 + x]; }
    static uint32_t Bgrx(COLORREF c) {
        // A COLORREF keeps red in its low byte while the surface keeps blue there: RGB(1, 2, 3) is
        // 0x00030201 as a COLORREF and 0x00010203 as a surface pixel.
        return uint32_t{GetRValue(c)} << 16 | uint32_t{GetGValue(c)} << 8 | GetBValue(c);
    }

    std::shared_ptr<w32::Surface> surface;
    int wakeups = 0;
    HDC dc = nullptr;
};

TEST_F(SurfaceBlit, CopiesIntoTheClipAtTheOriginAndReportsTheWrittenRectangle) {
    for (int bpp : {24, 32}) {
        for (bool top : {true, false}) {
            SCOPED_TRACE(testing::Message() << bpp << (top ? " top-down" : " bottom-up"));
            surface->pixels.assign(30 * 20, kSurfacePaper);
            // Emptied so that the rectangle checked below can come only from this blit.
            surface->dirty = RECT{0, 0, 0, 0};
            const uint64_t writes = surface->writes;
            const int wakeups_before = wakeups;
            DibDc src(40, 30, bpp, top);
            Paint(src);
            // Logical (-2, -1) is surface (3, 2): the clip starts two columns and one row in.
            ASSERT_TRUE(BitBlt(dc, -2, -1, 40, 30, src.dc, 0, 0, SRCCOPY));
            for (int y = 0; y < 20; ++y) {
                for (int x = 0; x < 30; ++x) {
                    const bool inside = x >= 5 && x < 25 && y >= 3 && y < 18;
                    // Source (0, 0) falls on surface (3, 2), so the first visible pixel, surface
                    // (5, 3), shows source (2, 1).
                    ASSERT_EQ(At(x, y), inside ? Bgrx(Pattern(x - 3, y - 2)) : kSurfacePaper)
                        << "surface pixel " << x << "," << y;
                }
            }
            EXPECT_EQ(surface->dirty.left, 5);
            EXPECT_EQ(surface->dirty.top, 3);
            EXPECT_EQ(surface->dirty.right, 25);
            EXPECT_EQ(surface->dirty.bottom, 18);
            // One blit counts as one write and one callback, however many rows it copies.
            EXPECT_EQ(surface->writes, writes + 1);
            EXPECT_EQ(wakeups, wakeups_before + 1);
        }
    }
}

TEST_F(SurfaceBlit, ReadsOnlyInsideTheClipAsASource) {
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            surface->pixels[y * 30 + x] = Bgrx(Pattern(x, y));
    for (int bpp : {24, 32}) {
        SCOPED_TRACE(bpp);
        DibDc dst(30, 20, bpp, false);
        dst.Clear(kPaper);
        // Logical (-5, -3) is surface (0, 0), so the call asks for the whole surface and pixels
        // keep their coordinates. Only those inside the clip may arrive; the rest of the
        // destination keeps its colour.
        ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 30, 20, dc, -5, -3, SRCCOPY));
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x) {
                const bool inside = x >= 5 && x < 25 && y >= 3 && y < 18;
                ASSERT_EQ(dst.Raw(x, y), inside ? Pattern(x, y) : kPaper) << x << "," << y;
            }
    }
}

TEST_F(SurfaceBlit, CopyWithinTheSurfaceScrollsLikeATemporary) {
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            surface->pixels[y * 30 + x] = Bgrx(Pattern(x, y));
    const std::vector<uint32_t> before = surface->pixels;
    ASSERT_TRUE(BitBlt(dc, 1, 1, 10, 8, dc, 0, 0, SRCCOPY));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) {
            // The 10 x 8 block moves from surface (5, 3) to (6, 4), so each pixel in its new place
            // must equal the old one up and to the left.
            const bool moved = x >= 6 && x < 16 && y >= 4 && y < 12;
            ASSERT_EQ(At(x, y), moved ? before[(y - 1) * 30 + x - 1] : before[y * 30 + x])
                << x << "," << y;
        }
}

TEST_F(SurfaceBlit, DrawsNothingOutsideASurfaceThatShrankUnderTheDc) {
    {
        // Size and pixels change together under the GDI lock, so that no other thread holding it
        // sees a width that disagrees with the buffer.
        std::lock_guard<std::recursive_mutex> g(w32::GdiLock());
        surface->width = 8;
        surface->height = 5;
        surface->pixels.assign(8 * 5, kSurfacePaper);
    }
    DibDc src(40, 30, 24, true);
    Paint(src);
    const int wakeups_before = wakeups;
    ASSERT_TRUE(BitBlt(dc, -10, -10, 40, 30, src.dc, 0, 0, SRCCOPY));
    // Only surface columns 5..7 and rows 3..4 are both in the old clip and the new surface.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool inside = x >= 5 && y >= 3;
            // Logical (-10, -10) is surface (-5, -7), so surface (5, 3) takes source (10, 10).
            ASSERT_EQ(surface->pixels[y * 8 + x],
                      inside ? Bgrx(Pattern(x - 5 + 10, y - 3 + 10)) : kSurfacePaper);
        }
    EXPECT_EQ(wakeups, wakeups_before + 1);
    // Logical (3, 2) is surface (8, 5), inside the old clip but just past the shrunken surface.
    EXPECT_EQ(GetPixel(dc, 3, 2), CLR_INVALID);
}

TEST_F(SurfaceBlit, AWindowDcTakesNoBitmapAndIsReleasedOnlyOnce) {
    gdi_test::DibDc other(2, 2, 24, true);
    EXPECT_EQ(SelectObject(dc, other.bitmap), nullptr);
    EXPECT_EQ(w32::DcBitmap(dc), nullptr);
    EXPECT_FALSE(w32::ReleaseSurfaceDC(other.dc)) << "a memory DC is not released this way";
    // The refused release must leave the memory DC working, and its new bitmap still reads black.
    EXPECT_EQ(GetPixel(other.dc, 0, 0), RGB(0, 0, 0));
    HDC second = w32::CreateSurfaceDC(surface, POINT{0, 0}, RECT{0, 0, 30, 20});
    EXPECT_TRUE(w32::ReleaseSurfaceDC(second));
    EXPECT_FALSE(w32::ReleaseSurfaceDC(second));
    EXPECT_EQ(GetPixel(second, 0, 0), CLR_INVALID);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0x12, 0x34, 0x56)) << "the first DC still draws";
}

// Window DCs come and go with every frame, and their objects are kept for the next DC: a
// released one must hold on to nothing, and the next DC must start as a new one does.
TEST_F(SurfaceBlit, ADcAfterAReleasedOneStartsAfreshAndTheWindowIsLetGo) {
    HDC fresh = CreateCompatibleDC(nullptr);
    const HBITMAP defaultBitmap = w32::DcBitmap(fresh);
    DeleteDC(fresh);
    // Counted while the fixture's own DC is alive, so a further DC must add exactly one holder and
    // its release must take that one away.
    const long holders = surface.use_count();
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(4, 5, 6));
    for (int round = 0; round < 20; ++round) {
        HDC used = w32::CreateSurfaceDC(surface, POINT{0, 0}, RECT{0, 0, 30, 20});
        ASSERT_NE(used, nullptr);
        EXPECT_EQ(surface.use_count(), holders + 1);
        // Gives the DC a brush, pen, colours and mode unlike a new DC's, so anything carried over
        // to the next DC would show.
        SelectObject(used, brush);
        SelectObject(used, pen);
        SetTextColor(used, RGB(200, 0, 0));
        SetBkColor(used, RGB(0, 200, 0));
        SetBkMode(used, TRANSPARENT);
        ASSERT_TRUE(w32::ReleaseSurfaceDC(used));
        EXPECT_EQ(surface.use_count(), holders) << "a released DC still holds the window";
        EXPECT_EQ(GetPixel(used, 0, 0), CLR_INVALID);

        HDC next = CreateCompatibleDC(nullptr);
        // Even if the object behind it is reused, the handle must differ, or the stale one would
        // reach the new DC.
        EXPECT_NE(next, used);
        EXPECT_EQ(w32::DcBitmap(next), defaultBitmap);
        EXPECT_EQ(w32::DcTextColor(next), RGB(0, 0, 0));
        // SetBkColor and SetBkMode return the previous setting, so these two lines read the
        // defaults, white and OPAQUE.
        EXPECT_EQ(SetBkColor(next, RGB(0, 0, 0)), RGB(255, 255, 255));
        EXPECT_EQ(SetBkMode(next, OPAQUE), OPAQUE);
        DeleteDC(next);
        // The stock black pen, not the one the released DC had.
        gdi_test::DibDc target(3, 3, 24, true);
        RECT all{0, 0, 3, 3};
        FillRect(target.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        MoveToEx(target.dc, 0, 0, nullptr);
        LineTo(target.dc, 2, 0);
        EXPECT_EQ(GetPixel(target.dc, 1, 0), RGB(0, 0, 0));
    }
    // Nothing still counts them as selected.
    EXPECT_TRUE(DeleteObject(brush));
    EXPECT_TRUE(DeleteObject(pen));
}

TEST_F(SurfaceBlit, FillsLinesAndPixelsTouchTheSurface) {
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    // In surface coordinates this is (-95, 5) to (8, 7), which the clip cuts to columns 5 to 7 and
    // rows 5 to 6.
    RECT r{-100, 2, 3, 4};
    surface->dirty = RECT{0, 0, 0, 0};
    FillRect(dc, &r, brush);
    EXPECT_EQ(At(5, 5), Bgrx(RGB(1, 2, 3)));
    EXPECT_EQ(At(7, 6), Bgrx(RGB(1, 2, 3)));
    EXPECT_EQ(At(8, 5), kSurfacePaper);
    EXPECT_EQ(At(4, 5), kSurfacePaper) << "left of the clip";
    EXPECT_EQ(surface->dirty.left, 5);
    EXPECT_EQ(surface->dirty.right, 8);
    EXPECT_EQ(surface->dirty.top, 5);
    EXPECT_EQ(surface->dirty.bottom, 7);
    const uint64_t writes = surface->writes;
    MoveToEx(dc, 0, 10, nullptr);
    LineTo(dc, 4, 10);
    EXPECT_EQ(At(5, 13), 0u) << "the default pen is black";
    // LineTo leaves out its end point: the line covers surface columns 5 to 8, and column 9 stays
    // as it was.
    EXPECT_EQ(At(9, 13), kSurfacePaper);
    // Logical (19, 14) is surface (24, 17), the last pixel inside the clip, which is why the dirty
    // bottom becomes 18.
    EXPECT_EQ(SetPixel(dc, 19, 14, RGB(7, 7, 7)), RGB(7, 7, 7));
    EXPECT_EQ(GetPixel(dc, 19, 14), RGB(7, 7, 7));
    EXPECT_EQ(SetPixel(dc, 20, 0, RGB(7, 7, 7)), CLR_INVALID) << "right of the clip";
    // The line and the one accepted SetPixel count; moving the pen, reading a pixel and the
    // refused SetPixel do not.
    EXPECT_EQ(surface->writes, writes + 2);
    EXPECT_EQ(surface->dirty.bottom, 18);
    DeleteObject(brush);
}

} // namespace
