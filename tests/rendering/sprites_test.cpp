// SPDX-License-Identifier: MIT
#include "platform/vcl/graphics.h"
#include "rendering/sprites.h"
#include "simulation/bodies.h"

#include <gtest/gtest.h>

namespace {

// The colour of a 24-bit bitmap's pixel, as RGB(r, g, b).
COLORREF At(TBitmap* b, int x, int y) {
    const uint8_t* p = static_cast<const uint8_t*>(b->ScanLine(y)) + 3 * x;
    return RGB(p[2], p[1], p[0]);
}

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

TEST_F(SpriteTest, FreeingReleasesEverySpriteOnce) {
    for (int k = 1; k <= 25; ++k)
        DrawSprite(k, k == 1 ? 120 : 10);
    FreeSprites();
    for (int k = 1; k <= 25; ++k)
        EXPECT_EQ(Bodies[k].sprite, nullptr);
    FreeSprites(); // nothing left to free twice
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
