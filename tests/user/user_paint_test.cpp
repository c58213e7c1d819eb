// SPDX-License-Identifier: MIT
// Painting: invalidation, BeginPaint's erase with the class brush, its clip to the update
// region, and GetDC's unclipped client area.
#include "user_support.h"

using namespace user_test;

namespace {

// Draws into windows on the headless display and checks the result by reading pixels back or by
// looking at the PAINTSTRUCT that BeginPaint filled. Most tests make a window and pump once, so
// that its first erase and paint are over before the invalidation or drawing under test. A test
// that needs BeginPaint's results takes over WM_PAINT through CurrentHook, and the PAINTSTRUCT it
// hands over must stay alive while messages are pumped. Colours go in as COLORREF but come back as
// 0xRRGGBB: RGB(12, 34, 56) is read as 0x0C2238.
class Paint : public WindowTest {
  protected:
    // Fills a client rectangle through GetDC, as the program's frames do.
    void FillClient(HWND h, RECT r, COLORREF c) {
        HDC dc = GetDC(h);
        ASSERT_NE(dc, nullptr);
        HBRUSH b = CreateSolidBrush(c);
        FillRect(dc, &r, b);
        // FillRect takes the brush as an argument and never selects it into the DC, so it can be
        // deleted while the DC is still held.
        DeleteObject(b);
        EXPECT_EQ(ReleaseDC(h, dc), 1);
    }
    // From here on every WM_PAINT only validates, leaving what BeginPaint gave in `seen`.
    static void KeepPaintStruct(PAINTSTRUCT* seen) {
        // The pointer is captured by value, so what it points to must outlive every later pump.
        // Returning true keeps WM_PAINT from further handling; other messages go on as usual.
        CurrentHook() = [seen](HWND hw, UINT m, WPARAM, LPARAM, LRESULT*) {
            if (m != WM_PAINT)
                return false;
            BeginPaint(hw, seen);
            EndPaint(hw, seen);
            return true;
        };
    }
    // Right and bottom are exclusive, as in any RECT: {0, 0, 444, 325} reads up to (443, 324). An
    // empty rectangle gives true.
    static bool AllAre(const headless::Pixels& p, RECT r, uint32_t rgb) {
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if (p.at(x, y) != rgb)
                    return false;
        return true;
    }
};

struct BrushCase {
    const char* name;
    // A function rather than a handle, so a GDI brush is created inside the running test and not
    // while the parameter list is built.
    HBRUSH (*make)();
    uint32_t rgb;
};

class EraseBrush : public Paint, public ::testing::WithParamInterface<BrushCase> {};

TEST_P(EraseBrush, FirstPaintErasesTheWholeClientWithTheClassBrush) {
    HBRUSH brush = GetParam().make();
    Register(brush, 0);
    HWND h = MakeTop();
    Pump();
    headless::Pixels p;
    ASSERT_TRUE(headless::ReadPixels(h, &p));
    ASSERT_EQ(p.width, 444);
    ASSERT_EQ(p.height, 325);
    EXPECT_TRUE(AllAre(p, RECT{0, 0, 444, 325}, GetParam().rgb));
    DestroyWindow(h);
    // A class brush may be a system colour index plus one, such as COLOR_BTNFACE + 1 = 16, which
    // is no GDI object and must not be deleted. Only a real handle, above that small range, is
    // freed, and only after the window that erases with it is gone.
    if (UINT_PTR(brush) > 31)
        DeleteObject(brush);
}

INSTANTIATE_TEST_SUITE_P(
    Brushes, EraseBrush,
    ::testing::Values(
        BrushCase{"ButtonFace", [] { return HBRUSH(UINT_PTR(COLOR_BTNFACE + 1)); }, 0xF0F0F0},
        BrushCase{"Window", [] { return HBRUSH(UINT_PTR(COLOR_WINDOW + 1)); }, 0xFFFFFF},
        BrushCase{"Highlight", [] { return HBRUSH(UINT_PTR(COLOR_HIGHLIGHT + 1)); }, 0x0078D7},
        BrushCase{"Solid", [] { return CreateSolidBrush(RGB(12, 34, 56)); }, 0x0C2238}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Paint, BeginPaintErasesOnlyWhenAskedAndOnlyTheRegion) {
    HWND h = MakeTop();
    Pump();
    // Red everywhere first, so that any erase shows up as the class brush's grey.
    FillClient(h, RECT{0, 0, 444, 325}, RGB(255, 0, 0));
    PAINTSTRUCT seen{};
    int erases = 0;
    // The erase is counted but false is returned, which leaves the actual filling to the default
    // handling. BeginPaint sends WM_ERASEBKGND itself, so this hook is entered again from within
    // its own WM_PAINT branch.
    CurrentHook() = [&](HWND hw, UINT m, WPARAM, LPARAM, LRESULT*) {
        if (m == WM_ERASEBKGND)
            ++erases;
        if (m == WM_PAINT) {
            BeginPaint(hw, &seen);
            EndPaint(hw, &seen);
            return true;
        }
        return false;
    };
    RECT r{10, 20, 30, 50};
    InvalidateRect(h, &r, FALSE);
    Pump();
    EXPECT_EQ(erases, 0);
    EXPECT_FALSE(seen.fErase);
    EXPECT_EQ(seen.rcPaint.left, 10);
    EXPECT_EQ(seen.rcPaint.bottom, 50);
    headless::Pixels p;
    ASSERT_TRUE(headless::ReadPixels(h, &p));
    EXPECT_TRUE(AllAre(p, RECT{0, 0, 444, 325}, 0xFF0000));

    InvalidateRect(h, &r, TRUE);
    Pump();
    EXPECT_EQ(erases, 1);
    EXPECT_FALSE(seen.fErase); // the class brush did the erasing
    ASSERT_TRUE(headless::ReadPixels(h, &p));
    EXPECT_TRUE(AllAre(p, r, 0xF0F0F0));
    // Four probes just outside r: x = 9 is left of it and y = 19 above it, while x = 30 and y = 50
    // are its exclusive right and bottom edges.
    EXPECT_EQ(p.at(9, 20), 0xFF0000u);
    EXPECT_EQ(p.at(30, 20), 0xFF0000u);
    EXPECT_EQ(p.at(10, 19), 0xFF0000u);
    EXPECT_EQ(p.at(10, 50), 0xFF0000u);
}

TEST_F(Paint, InvalidRectsUniteAndClipToTheClientArea) {
    HWND h = MakeTop();
    Pump();
    PAINTSTRUCT seen{};
    KeepPaintStruct(&seen);
    // Clipped to the 444 by 325 client area these become {0, 10, 20, 30} and {100, 300, 444, 325}.
    // The box around both is {0, 10, 444, 325}, which is what rcPaint reports, though most of it
    // was never invalidated.
    RECT a{-5, 10, 20, 30}, b{100, 300, 600, 400};
    InvalidateRect(h, &a, FALSE);
    InvalidateRect(h, &b, FALSE);
    EXPECT_EQ(Pump(), 1);
    EXPECT_EQ(seen.rcPaint.left, 0);
    EXPECT_EQ(seen.rcPaint.top, 10);
    EXPECT_EQ(seen.rcPaint.right, 444);
    EXPECT_EQ(seen.rcPaint.bottom, 325);
}

TEST_F(Paint, WithoutABrushTheApplicationIsToldToErase) {
    Register(nullptr, 0);
    ASSERT_NE(MakeTop(), nullptr);
    PAINTSTRUCT seen{};
    // Set before the first pump, because the window's very first paint is the one examined.
    KeepPaintStruct(&seen);
    Pump();
    EXPECT_TRUE(seen.fErase);
    EXPECT_EQ(seen.rcPaint.right, 444);
}

TEST_F(Paint, ParentInvalidationReachesChildrenParentFirst) {
    HWND top = MakeTop();
    HWND inside = MakeChild(top, "UserTest", 10, 10, 50, 50);
    ASSERT_NE(MakeChild(top, "UserTest", 200, 200, 50, 50), nullptr); // outside the rect
    Pump();
    Log().clear();
    // Covers the first child from (10, 10) to (40, 40) and stops well short of the second at (200,
    // 200), which must therefore not be painted.
    RECT r{0, 0, 40, 40};
    InvalidateRect(top, &r, TRUE);
    Pump();
    std::vector<HWND> painted;
    for (const Sent& s : Log())
        if (s.message == WM_PAINT)
            painted.push_back(s.hwnd);
    EXPECT_EQ(painted, (std::vector<HWND>{top, inside}));
}

TEST_F(Paint, ChildDrawsIntoItsPartOfTheParentSurfaceClippedToIt) {
    HWND top = MakeTop();
    HWND child = MakeChild(top, "UserTest", 400, 300, 100, 100); // reaches past the client
    Pump();
    // Larger than the child on every side, so only the DC's own clipping can hold the colour
    // inside it.
    FillClient(child, RECT{-10, -10, 200, 200}, RGB(0, 0, 255));
    headless::Pixels p;
    ASSERT_TRUE(headless::ReadPixels(top, &p));
    EXPECT_TRUE(AllAre(p, RECT{400, 300, 444, 325}, 0x0000FF));
    EXPECT_EQ(p.at(399, 300), 0xF0F0F0u);
    EXPECT_EQ(p.at(400, 299), 0xF0F0F0u);
    headless::Pixels c;
    ASSERT_TRUE(headless::ReadPixels(child, &c));
    EXPECT_EQ(c.width, 100);
    EXPECT_EQ(c.at(0, 0), 0x0000FFu);
    // The last visible pixel in the child's coordinates: 443 - 400 = 43 and 324 - 300 = 24.
    EXPECT_EQ(c.at(43, 24), 0x0000FFu);
}

TEST_F(Paint, GetDcIsNotClippedToTheUpdateRegionAndDrawsNothingWhileMinimised) {
    HWND h = MakeTop();
    Pump();
    RECT small{0, 0, 5, 5};
    // Left pending on purpose: with no pump in between, a DC clipped to this 5 by 5 region would
    // lose the fill at (100, 100).
    InvalidateRect(h, &small, FALSE);
    FillClient(h, RECT{100, 100, 110, 110}, RGB(1, 2, 3));
    headless::Pixels p;
    ASSERT_TRUE(headless::ReadPixels(h, &p));
    EXPECT_EQ(p.at(105, 105), 0x010203u);
    ShowWindow(h, SW_MINIMIZE);
    // GetDC still has to return a DC while the window is minimised, as FillClient asserts; the
    // drawing through it just leaves the earlier pixels unchanged.
    FillClient(h, RECT{100, 100, 110, 110}, RGB(9, 9, 9));
    ASSERT_TRUE(headless::ReadPixels(h, &p));
    EXPECT_EQ(p.at(105, 105), 0x010203u);
}

} // namespace
