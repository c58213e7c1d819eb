// SPDX-License-Identifier: MIT
// Frames in the test windows: the pictures the frame must give, and the quick frame against
// the plain one over generated sequences of frames, resizes, resets and paints, pixel for
// pixel on the back buffers and in the windows.
#include "platform/vcl/graphics.h"
#include "platform/winapi.h"
#include "rendering/frame.h"
#include "rendering/sprites.h"
#include "simulation/bodies.h"
#include "tests/rendering/window_support.h"
#include "worker/worker.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace {

constexpr uint32_t Yellow = 0xFFFF00, Red = 0xFF0000, Black = 0, SkyBlue = 0xA6CAF0;

// The frame exactly as written: clear the vessel, stamp the 25 sprites, copy the vessel.
void PlainRenderFrame(TBitmap* buffer, HWND window) {
    TCanvas* canvas = buffer->Canvas;
    canvas->FillRect(VesselRect);
    for (int k = 1; k <= 25; ++k)
        BitBlt(canvas->Handle, RoundCoord(Bodies[k].x), RoundCoord(Bodies[k].y),
               k == 1 ? PistonWidth : 10, 10, Bodies[k].sprite->Canvas->Handle, 0, 0, SRCCOPY);
    HDC dc = GetDC(window);
    BitBlt(dc, 195, 20, 120, 280, canvas->Handle, 100, 20, SRCCOPY);
    ReleaseDC(window, dc);
}

void CopyAll(TBitmap* buffer, HWND window) {
    HDC dc = GetDC(window);
    BitBlt(dc, 95, 0, buffer->GetWidth(), buffer->GetHeight(), buffer->Canvas->Handle, 0, 0,
           SRCCOPY);
    ReleaseDC(window, dc);
}

// What the window does to the back buffer when its client area becomes w x h: the
// program's own background, shown whole.
void Resize(TBitmap* buffer, HWND window, int w, int h) {
    LayBackground(buffer, RECT{0, 0, w, h});
    CopyAll(buffer, window);
}

class FrameTest : public ::testing::Test {
  protected:
    void SetUp() override {
        MainWindow = test_window::Window(0);
        plainWindow = test_window::Window(1);
        ASSERT_NE(MainWindow, nullptr);
        ASSERT_NE(plainWindow, nullptr);
        RECT client;
        GetClientRect(MainWindow, &client);
        ASSERT_EQ(client.right, 444);
        ASSERT_EQ(client.bottom, 325);
        CreateBackBuffer();
        plainBuffer = new TBitmap;
        plainBuffer->PixelFormat = pf24bit;
        for (int k = 2; k <= 25; ++k)
            DrawSprite(k, 10);
        PistonWidth = 120;
        DrawSprite(1, PistonWidth);
        VesselRect = WindowVessel;
        ResetLayout();
        Resize(BackBuffer, MainWindow, 444, 325);
        Resize(plainBuffer, plainWindow, 444, 325);
    }
    void TearDown() override {
        FreeSprites();
        DestroyBackBuffer();
        plainBuffer->Free();
        MainWindow = nullptr;
    }
    static test_window::Pixels Window(HWND w) {
        test_window::Pixels p;
        EXPECT_TRUE(test_window::Read(w, &p));
        return p;
    }
    // The back buffer's pixel (x, y) as seen in the window.
    uint32_t Shown(int x, int y) { return Window(MainWindow).at(x + 95, y); }

    static std::string Compare(TBitmap* a, TBitmap* b) {
        if (a->GetWidth() != b->GetWidth() || a->GetHeight() != b->GetHeight())
            return "sizes differ";
        if (a->GetWidth() == 0)
            return "";
        for (int y = 0; y < a->GetHeight(); ++y)
            if (std::memcmp(a->ScanLine(y), b->ScanLine(y), 3 * size_t(a->GetWidth())) != 0)
                for (int x = 0; x < a->GetWidth(); ++x)
                    if (std::memcmp(static_cast<uint8_t*>(a->ScanLine(y)) + 3 * x,
                                    static_cast<uint8_t*>(b->ScanLine(y)) + 3 * x, 3) != 0)
                        return "back buffers differ at " + std::to_string(x) + "," +
                               std::to_string(y);
        return "";
    }
    std::string CompareWindows() {
        // Both windows after every operation of a long sequence: into the same buffers.
        static test_window::Pixels a, b;
        EXPECT_TRUE(test_window::Read(MainWindow, &a));
        EXPECT_TRUE(test_window::Read(plainWindow, &b));
        if (a.width != b.width || a.height != b.height)
            return "window sizes differ";
        if (a.data == b.data)
            return "";
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
                if (a.at(x, y) != b.at(x, y))
                    return "windows differ at " + std::to_string(x) + "," + std::to_string(y);
        return "";
    }

    HWND plainWindow = nullptr;
    TBitmap* plainBuffer = nullptr;
};

TEST_F(FrameTest, StartingLayoutOnBlack) {
    RenderFrame();
    // The piston spans the vessel from row 201; particles in their grid; black between.
    EXPECT_EQ(Shown(100, 201), Red);
    EXPECT_EQ(Shown(219, 201), Red);
    EXPECT_EQ(Shown(160, 205), Yellow);
    EXPECT_EQ(Shown(125, 220), Red);
    EXPECT_EQ(Shown(130, 225), Yellow);
    EXPECT_EQ(Shown(175, 285), Yellow);
    EXPECT_EQ(Shown(115, 225), Black); // the empty place of the grid
    EXPECT_EQ(Shown(150, 100), Black);
    EXPECT_EQ(Shown(150, 215), Black);
    // The walls one pixel outside the vessel, drawn by the resize, stay as they were.
    EXPECT_EQ(Shown(99, 100), Red);
    EXPECT_EQ(Shown(220, 100), Red);
    EXPECT_EQ(Shown(150, 19), Red);
    EXPECT_EQ(Shown(150, 300), Red);
    EXPECT_EQ(Shown(50, 100), SkyBlue);
}

TEST_F(FrameTest, PositionsRoundToTheirPixels) {
    Bodies[14].x = 149.5L;
    Bodies[14].y = 100;
    Bodies[15].x = 149.49L;
    Bodies[15].y = 150;
    RenderFrame();
    EXPECT_EQ(Shown(150, 100), Red);
    EXPECT_EQ(Shown(149, 100), Black);
    EXPECT_EQ(Shown(149, 150), Red);
    EXPECT_EQ(Shown(148, 150), Black);
}

TEST_F(FrameTest, OnTheSameSpotTheHigherNumberShows) {
    // Body 9's yellow inside over body 8's: only a frame ring would tell them apart, so
    // give body 8 a sprite of another colour.
    TBitmap* blue = new TBitmap;
    blue->PixelFormat = pf24bit;
    blue->Width = 10;
    blue->Height = 10;
    blue->Canvas->Brush->Color = clSkyBlue;
    blue->Canvas->FillRect(Rect(0, 0, 10, 10));
    Bodies[8].sprite->Free();
    Bodies[8].sprite = blue;
    Bodies[8].x = Bodies[9].x = 150;
    Bodies[8].y = Bodies[9].y = 100;
    RenderFrame();
    EXPECT_EQ(Shown(155, 105), Yellow);
    Bodies[9].x = 170; // moved away: body 8 shows again
    RenderFrame();
    EXPECT_EQ(Shown(155, 105), SkyBlue);
}

TEST_F(FrameTest, SpriteOutsideTheVesselStaysOnTheBackBufferOnly) {
    Bodies[6].x = 95; // columns 95 to 104: 95 to 99 lie outside the vessel
    Bodies[6].y = 100;
    RenderFrame();
    const uint8_t* row = static_cast<const uint8_t*>(BackBuffer->ScanLine(105));
    EXPECT_EQ(row[3 * 97 + 2], 255); // yellow inside on the back buffer, left of the wall
    EXPECT_EQ(row[3 * 97 + 1], 255);
    EXPECT_EQ(Shown(97, 105), SkyBlue); // not copied to the window
    EXPECT_EQ(Shown(101, 105), Yellow);
    Bodies[6].x = 150;
    RenderFrame();
    EXPECT_EQ(row[3 * 97 + 1], 255); // left behind until the next resize
    EXPECT_EQ(Shown(101, 105), Black);
}

TEST_F(FrameTest, QuickFramesMatchThePlainOnesOverAnySequence) {
    std::mt19937 r(2026);
    auto uniform = [&](long double lo, long double hi) {
        return lo + (hi - lo) * (static_cast<long double>(r()) / 4294967296.0L);
    };
    for (int op = 0; op < 3000; ++op) {
        int kind = static_cast<int>(r() % 100);
        std::string what;
        if (kind < 60) {
            // Move a few bodies: mostly by a fraction of a pixel, sometimes far, onto each
            // other, across the walls, off the back buffer or out of range.
            int moves = 1 + static_cast<int>(r() % 4);
            for (int m = 0; m < moves; ++m) {
                int k = 1 + static_cast<int>(r() % 25);
                int how = static_cast<int>(r() % 10);
                if (how < 6) {
                    Bodies[k].x += uniform(-1.5L, 1.5L);
                    Bodies[k].y += uniform(-1.5L, 1.5L);
                } else if (how < 8) {
                    Bodies[k].x = uniform(80, 240);
                    Bodies[k].y = uniform(0, 320);
                } else if (how < 9) {
                    int other = 1 + static_cast<int>(r() % 25);
                    Bodies[k].x = Bodies[other].x;
                    Bodies[k].y = Bodies[other].y;
                } else {
                    Bodies[k].x = uniform(-1e10L, 1e10L);
                    Bodies[k].y = uniform(-30, 400);
                }
            }
            what = "frame";
            RenderFrame();
            PlainRenderFrame(plainBuffer, plainWindow);
        } else if (kind < 70) {
            static const int sizes[][2] = {{444, 325}, {444, 0},   {0, 0},     {300, 200},
                                           {95, 325},  {200, 150}, {444, 325}, {600, 400}};
            auto s = sizes[r() % 8];
            what = "resize to " + std::to_string(s[0]) + "x" + std::to_string(s[1]);
            Resize(BackBuffer, MainWindow, s[0], s[1]);
            Resize(plainBuffer, plainWindow, s[0], s[1]);
        } else if (kind < 80) {
            what = "reset";
            ResetLayout();
            for (TBitmap* b : {BackBuffer, plainBuffer}) {
                b->Canvas->Brush->Color = clBlack;
                b->Canvas->FillRect(VesselRect);
            }
            RenderFrame();
            PlainRenderFrame(plainBuffer, plainWindow);
        } else if (kind < 90) {
            what = "paint";
            RenderFrame();
            CopyAll(BackBuffer, MainWindow);
            PlainRenderFrame(plainBuffer, plainWindow);
            CopyAll(plainBuffer, plainWindow);
        } else if (kind < 95) {
            // Someone else draws on the back buffer, or changes its brush.
            what = "drawing";
            RECT spot{static_cast<LONG>(r() % 300), static_cast<LONG>(r() % 300), 0, 0};
            spot.right = spot.left + 20;
            spot.bottom = spot.top + 20;
            TColor colour = (r() % 2) ? clRed : clBlack;
            for (TBitmap* b : {BackBuffer, plainBuffer}) {
                b->Canvas->Brush->Color = colour;
                b->Canvas->FillRect(spot);
            }
        } else if (kind < 97) {
            what = "frame unchanged";
            RenderFrame();
            PlainRenderFrame(plainBuffer, plainWindow);
        } else {
            // The piston's stamp changes width, or a particle's sprite is resized in place,
            // under a body that does not move.
            if (r() % 2) {
                PistonWidth = 60 + static_cast<int>(r() % 81);
                what = "piston width " + std::to_string(PistonWidth);
            } else {
                static const int sides[] = {6, 10, 14};
                TBitmap* sprite = Bodies[2 + r() % 24].sprite;
                sprite->Width = sides[r() % 3];
                sprite->Height = sides[r() % 3];
                what = "sprite resized to " + std::to_string(sprite->GetWidth()) + "x" +
                       std::to_string(sprite->GetHeight());
            }
            RenderFrame();
            PlainRenderFrame(plainBuffer, plainWindow);
        }
        std::string diff = Compare(BackBuffer, plainBuffer);
        if (diff.empty())
            diff = CompareWindows();
        ASSERT_TRUE(diff.empty()) << "after operation " << op << " (" << what << "): " << diff;
    }
}

// The worker's frame points: one composes a frame only when it looks at the clock (every
// 16th) and 10 ms have passed; a stop composes what frame points are owed, and frame points
// with frames switched off owe none.
TEST_F(FrameTest, WorkerFramePointsComposeOncePerRefreshAndAtTheStop) {
    // Body 2 starts with its top left corner, red, at (125, 220); it moves in the empty
    // space at the top of the vessel, where its corner is the only red.
    RenderFrame();
    ShowWorkerFrames(); // none owed; the next frame point looks at the clock
    ASSERT_EQ(Shown(125, 220), Red);

    // Long enough after that frame, the first frame point composes at once.
    Sleep(20);
    Bodies[2].x = 150;
    Bodies[2].y = 100;
    RenderWorkerFrame();
    EXPECT_EQ(Shown(125, 220), Black) << "the frame point after a stop was not composed";
    EXPECT_EQ(Shown(150, 100), Red);

    // The next 15 frame points do not even look at the clock, so none of them composes,
    // whatever the time: the window keeps the last frame while the bodies move on.
    Bodies[2].x = 170;
    for (int n = 0; n < 15; ++n)
        RenderWorkerFrame();
    EXPECT_EQ(Shown(150, 100), Red) << "a frame point composed between two looks at the clock";
    // The stop composes the frame owed: the table as it is, as the plain frame draws it.
    ShowWorkerFrames();
    EXPECT_EQ(Shown(150, 100), Black);
    EXPECT_EQ(Shown(170, 100), Red);
    PlainRenderFrame(plainBuffer, plainWindow);
    EXPECT_EQ(CompareWindows(), "");

    // With frames switched off at a frame point nothing is owed any more: the stop leaves
    // the window as the last frame left it.
    Sleep(20);
    Bodies[2].x = 180;
    RenderWorkerFrame(); // composes: after a stop the clock is looked at
    EXPECT_EQ(Shown(180, 100), Red);
    Bodies[2].x = 190;
    for (int n = 0; n < 3; ++n)
        RenderWorkerFrame();
    SkipWorkerFrame();
    ShowWorkerFrames();
    EXPECT_EQ(Shown(180, 100), Red) << "frames switched off, yet the stop composed one";
    EXPECT_EQ(Shown(190, 100), Black);
}

// user32's rectangle calls as Win32 documents them (on Windows the system's own calls
// answer): the frame clips and joins its redrawn places by the same rules, inline.
TEST(RectCalls, IntersectUnionAndEmptyAsDocumented) {
    const RECT zero{0, 0, 0, 0};
    struct Case {
        const char* what;
        RECT a, b;
        bool meet;
        RECT common; // IntersectRect
        bool any;
        RECT both; // UnionRect
    } cases[] = {
        {"overlapping", {0, 0, 10, 10}, {5, 2, 20, 8}, true, {5, 2, 10, 8}, true, {0, 0, 20, 10}},
        {"one inside the other",
         {0, 0, 10, 10},
         {2, 2, 4, 4},
         true,
         {2, 2, 4, 4},
         true,
         {0, 0, 10, 10}},
        {"sharing an edge only",
         {0, 0, 10, 10},
         {10, 0, 20, 10},
         false,
         zero,
         true,
         {0, 0, 20, 10}},
        {"far apart", {0, 0, 2, 2}, {50, 60, 52, 62}, false, zero, true, {0, 0, 52, 62}},
        {"an empty one inside a full one",
         {0, 0, 10, 10},
         {5, 5, 5, 9},
         false,
         zero,
         true,
         {0, 0, 10, 10}},
        {"a full one and an upside-down one",
         {-3, -3, -1, -1},
         {8, 8, 2, 2},
         false,
         zero,
         true,
         {-3, -3, -1, -1}},
        {"two empty ones", {4, 4, 4, 8}, {7, 9, 1, 9}, false, zero, false, zero},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RECT got{-7, -7, -7, -7};
        EXPECT_EQ(IntersectRect(&got, &c.a, &c.b) != FALSE, c.meet);
        EXPECT_EQ(std::memcmp(&got, &c.common, sizeof got), 0)
            << got.left << "," << got.top << "," << got.right << "," << got.bottom;
        got = RECT{-7, -7, -7, -7};
        EXPECT_EQ(UnionRect(&got, &c.a, &c.b) != FALSE, c.any);
        EXPECT_EQ(std::memcmp(&got, &c.both, sizeof got), 0)
            << got.left << "," << got.top << "," << got.right << "," << got.bottom;
        // Either order gives the same, and the destination may be a source.
        RECT in_place = c.b;
        EXPECT_EQ(IntersectRect(&in_place, &c.a, &in_place) != FALSE, c.meet);
        EXPECT_EQ(std::memcmp(&in_place, &c.common, sizeof in_place), 0);
        in_place = c.b;
        EXPECT_EQ(UnionRect(&in_place, &in_place, &c.a) != FALSE, c.any);
        EXPECT_EQ(std::memcmp(&in_place, &c.both, sizeof in_place), 0);
    }
    const RECT full{1, 1, 2, 2}, flat{1, 1, 5, 1}, thin{3, 0, 3, 9}, upside_down{5, 5, 1, 1};
    EXPECT_FALSE(IsRectEmpty(&full));
    EXPECT_TRUE(IsRectEmpty(&flat));
    EXPECT_TRUE(IsRectEmpty(&thin));
    EXPECT_TRUE(IsRectEmpty(&upside_down));
}

} // namespace
