// SPDX-License-Identifier: MIT
#include "platform/vcl/graphics.h"
#ifndef _WIN32
#include "platform/win32_subset/handles.h"
#endif
#include "rendering/sprites.h"
#include "simulation/bodies.h"

#include <gtest/gtest.h>

namespace {

// The colour of a 24-bit bitmap's pixel, as RGB(r, g, b).
COLORREF At(TBitmap* b, int x, int y) {
    const uint8_t* p = static_cast<const uint8_t*>(b->ScanLine(y)) + 3 * x;
    return RGB(p[2], p[1], p[0]);
}

#ifndef _WIN32
// The GDI objects and device contexts alive in this process.
int GdiObjects() {
    int n = 0;
    for (w32::Kind kind : {w32::Kind::Dc, w32::Kind::Bitmap, w32::Kind::Brush, w32::Kind::Pen})
        n += w32::HandleCount(kind);
    return n;
}
#endif

class SpriteTest : public ::testing::Test {
  protected:
    void TearDown() override { FreeSprites(); }
};

TEST_F(SpriteTest, EverySpriteIsAYellowFieldInARedRing) {
    for (int k = 2; k <= 25; ++k)
        DrawSprite(k, 10);
    PistonWidth = 120;
    DrawSprite(1, PistonWidth);
    for (int k = 1; k <= 25; ++k) {
        TBitmap* s = Bodies[k].sprite;
        ASSERT_NE(s, nullptr);
        int w = k == 1 ? 120 : 10;
        ASSERT_EQ(s->GetWidth(), w);
        ASSERT_EQ(s->GetHeight(), 10);
        EXPECT_EQ(s->GetPixelFormat(), pf24bit);
        int red = 0;
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < w; ++x) {
                bool ring = x == 0 || y == 0 || x == w - 1 || y == 9;
                COLORREF want = ring ? RGB(255, 0, 0) : RGB(255, 255, 0);
                ASSERT_EQ(At(s, x, y), want) << "body " << k << " at " << x << "," << y;
                red += ring;
            }
        EXPECT_EQ(red, k == 1 ? 256 : 36);
    }
}

// Every sprite's bitmap and device context go back to GDI, once: a second call finds
// nothing to free (a double free would show here as handles gone twice, and under the
// sanitizers as the free itself).
TEST_F(SpriteTest, FreeingReleasesEverySpriteOnce) {
#ifdef _WIN32
    GTEST_SKIP() << "Win32 counts a process's GDI objects only where Wine does not (it says 0)";
#else
    const int before = GdiObjects();
    for (int k = 1; k <= 25; ++k)
        DrawSprite(k, k == 1 ? 120 : 10);
    ASSERT_GT(GdiObjects(), before);
    FreeSprites();
    for (int k = 1; k <= 25; ++k)
        EXPECT_EQ(Bodies[k].sprite, nullptr);
    EXPECT_EQ(GdiObjects(), before);
    FreeSprites();
    EXPECT_EQ(GdiObjects(), before);
#endif
}

TEST(BackBufferTest, StartsWithoutPixelsIn24Bits) {
    CreateBackBuffer();
    EXPECT_EQ(BackBuffer->GetWidth(), 0);
    EXPECT_EQ(BackBuffer->GetHeight(), 0);
    BackBuffer->Width = 349;
    BackBuffer->Height = 325;
    EXPECT_EQ(BackBuffer->GetPixelFormat(), pf24bit);
    DestroyBackBuffer();
    EXPECT_EQ(BackBuffer, nullptr);
}

} // namespace
