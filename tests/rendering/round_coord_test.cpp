// SPDX-License-Identifier: MIT
#include "rendering/frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

// The rounding written out step by step in extended arithmetic, with results beyond the
// 32-bit range brought to its nearest limit: what RoundCoord must give everywhere.
int32_t PlainRoundCoord(long double v) {
    // A NaN compares false with everything, so it would slip past both range checks below and
    // reach a cast that is undefined for it; it needs its own answer first.
    if (std::isnan(v))
        return INT32_MIN;
    long double t = std::trunc(v);
    long double f = v - t;
    // The first decimal digit, cut and not rounded: 3.4999 leaves 4, so the result stays 3, while
    // 3.5 leaves 5 and gives 4.
    long double d = std::trunc(f * 10.0f);
    // For a negative v the fraction and its digit are zero or below, so the digit becomes 0 and
    // the result is the truncated value: -3.7 gives -3.
    if (d < 0.001L)
        d = 0;
    long double result = d > 4.0f ? t + 1 : t;
    // The limits are tested in long double, before the cast, which is undefined outside the range.
    // For an infinity the fraction is NaN, the digit test fails, and t itself, still infinite,
    // lands here.
    if (result > INT32_MAX)
        return INT32_MAX;
    if (result < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(result);
}

TEST(RoundCoordTest, WorkedValues) {
    struct {
        long double v;
        int32_t expected;
    } const cases[] = {{3.45L, 3},
                       {3.4999L, 3},
                       {3.5L, 4},
                       {3.96L, 4},
                       {2.95L, 3},
                       {119.5L, 120},
                       {201, 201},
                       {0.49L, 0},
                       {0.5L, 1},
                       {-0.2L, 0},
                       {-0.5L, 0},
                       {-3.7L, -3},
                       {149.5L, 150},
                       {149.49L, 149},
                       {0, 0},
                       {-0.0L, 0},
                       {0.99999999999999999995L, 1},
                       {1e-4000L, 0}};
    for (auto c : cases)
        EXPECT_EQ(RoundCoord(c.v), c.expected) << static_cast<double>(c.v);
}

// The finite cases sit on both sides of each limit: 2147483645.5 still rounds to an ordinary
// 2147483646, while 2147483646.5 rounds up to exactly INT32_MAX.
TEST(RoundCoordTest, FarOutsideThePictureSaturates) {
    const long double inf = std::numeric_limits<long double>::infinity();
    struct {
        long double v;
        int32_t expected;
    } const cases[] = {
        {2147483646.5L, INT32_MAX},
        {2147483647, INT32_MAX},
        {2147483647.5L, INT32_MAX},
        {4294967396.0L, INT32_MAX},
        {1e30L, INT32_MAX},
        {0x1p64L, INT32_MAX},
        {1e4000L, INT32_MAX},
        {inf, INT32_MAX},
        {-2147483648.0L, INT32_MIN},
        {-2147483648.9L, INT32_MIN},
        {-4294967396.0L, INT32_MIN},
        {-1e4000L, INT32_MIN},
        {-inf, INT32_MIN},
        {std::nanl(""), INT32_MIN},
        {-2147483647.5L, -2147483647},
        {2147483645.5L, 2147483646},
    };
    for (auto c : cases)
        EXPECT_EQ(RoundCoord(c.v), c.expected) << static_cast<double>(c.v);
}

TEST(RoundCoordTest, AgreesWithThePlainStepsEverywhere) {
    // A fixed seed, so that a failing value comes up again on the next run.
    std::mt19937_64 r(42);
    for (int n = 0; n < 200000; ++n) {
        // Whole numbers, halves and their neighbours, and random fractions, across every
        // magnitude up to beyond the 32-bit range.
        long double scale = std::ldexp(1.0L, static_cast<int>(r() % 40) - 6);
        // The draw divided by 2^64 is a fraction of one, and the scale runs from 2^-6 to 2^33, so
        // v can reach about 8.6e9, four times the 32-bit limit.
        long double v = static_cast<long double>(r()) / 0x1p64L * scale;
        switch (r() % 4) {
        case 0:
            v = std::round(v);
            break;
        case 1:
            v = std::trunc(v) + 0.5L;
            break;
        case 2:
            // The closest representable neighbour of a half, below it when heading for 0 and above
            // it when heading for 1e10, which is larger than any v made here.
            v = std::nextafter(std::trunc(v) + 0.5L, (r() % 2) ? 0.0L : 1e10L);
            break;
        default:
            break;
        }
        if (r() % 2)
            v = -v;
        ASSERT_EQ(RoundCoord(v), PlainRoundCoord(v)) << static_cast<double>(v);
    }
}

} // namespace
