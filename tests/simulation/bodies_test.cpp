// SPDX-License-Identifier: MIT
#include "simulation/bodies.h"
#include "simulation/step.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

class LayoutTest : public ::testing::Test {
  protected:
    // VesselRect is a global that one of these tests changes, so each test starts by setting it
    // again.
    void SetUp() override { VesselRect = WindowVessel; }
};

// The expected places fit a grid of five columns and five rows, 15 apart, starting at 110, 220.
// Body k sits in row (k - 1) / 5 and column (k - 1) % 5: body 13 is in row 2, column 2, at 140,
// 250.
TEST_F(LayoutTest, ResetLayoutPutsTheBodiesOnTheirGrid) {
    ResetLayout();
    EXPECT_EQ(Bodies[1].x, 100);
    EXPECT_EQ(Bodies[1].y, 201);
    struct {
        int k;
        long double x, y;
    } const cases[] = {{2, 125, 220},  {5, 170, 220},  {6, 110, 235}, {10, 170, 235},
                       {13, 140, 250}, {21, 110, 280}, {25, 170, 280}};
    for (auto c : cases) {
        EXPECT_EQ(Bodies[c.k].x, c.x) << "body " << c.k;
        EXPECT_EQ(Bodies[c.k].y, c.y) << "body " << c.k;
    }
    // The grid has 25 cells for 24 particles; the first cell is the one that stays empty.
    for (int k = 2; k <= 25; ++k)
        EXPECT_FALSE(Bodies[k].x == 110 && Bodies[k].y == 220) << "body " << k;
}

TEST_F(LayoutTest, ResetLayoutLeavesVelocitiesAndSprites) {
    // Just a recognisable non-null value to compare with later; it points to no bitmap, so the
    // test never looks through it.
    TBitmap* marker = reinterpret_cast<TBitmap*>(&Bodies[0]);
    for (int k = 1; k <= 25; ++k) {
        Bodies[k].vx = k * 0.25L;
        Bodies[k].vy = -k * 0.5L;
        Bodies[k].sprite = marker;
    }
    ResetLayout();
    for (int k = 1; k <= 25; ++k) {
        // Multiples of a quarter and a half are exact in binary, so plain equality is right here.
        EXPECT_EQ(Bodies[k].vx, k * 0.25L);
        EXPECT_EQ(Bodies[k].vy, -k * 0.5L);
        EXPECT_EQ(Bodies[k].sprite, marker);
    }
}

TEST_F(LayoutTest, ParticleColumnsStayWhereTheVesselMoves) {
    VesselRect = RECT{40, 60, 160, 340};
    ResetLayout();
    // The piston follows the vessel's corner; the particles' columns are absolute, their
    // rows follow the top (40 further down than in the window's vessel).
    const struct {
        int body, x, y;
    } spots[] = {{1, 40, 241},   {2, 125, 260},  {5, 170, 260},  {6, 110, 275},
                 {10, 170, 275}, {13, 140, 290}, {21, 110, 320}, {25, 170, 320}};
    for (const auto& s : spots) {
        EXPECT_EQ(Bodies[s.body].x, s.x) << "body " << s.body;
        EXPECT_EQ(Bodies[s.body].y, s.y) << "body " << s.body;
    }
}

TEST(RandomTest, DrawsLieInTheUnitIntervalWith32BitResolution) {
    SeedRandom(7);
    for (int n = 0; n < 100000; ++n) {
        long double r = RandomUniform();
        ASSERT_GE(r, 0.0L);
        ASSERT_LT(r, 1.0L);
        // Multiplying by 2^32 is exact, so a draw that is a multiple of 2^-32 becomes a whole
        // number and one with finer bits does not.
        long double scaled = r * 4294967296.0L;
        ASSERT_EQ(scaled, std::floor(scaled));
    }
}

TEST(RandomTest, SeedingRepeatsTheSequence) {
    SeedRandom(99);
    long double a = RandomUniform(), b = RandomUniform();
    SeedRandom(99);
    EXPECT_EQ(RandomUniform(), a);
    EXPECT_EQ(RandomUniform(), b);
    SeedRandom(100);
    EXPECT_NE(RandomUniform(), a);
}

TEST(StartVelocitiesTest, DrawsAreConsumedParticleByParticleVxFirst) {
    const long double divisor = 150;
    SeedRandom(1234);
    // Two draws for each of the 24 particles.
    long double draws[48];
    for (long double& r : draws)
        r = RandomUniform();
    // Seeding again makes DrawStartVelocities consume the very draws recorded above.
    SeedRandom(1234);
    // A value other than the expected 0, so that the check below shows the call wrote it.
    Bodies[1].vx = 5;
    DrawStartVelocities(divisor);
    EXPECT_EQ(Bodies[1].vx, 0);
    EXPECT_EQ(Bodies[1].vy, 0.001L);
    for (int k = 2; k <= 25; ++k) {
        // Body 2 takes draws 0 and 1, body 25 draws 46 and 47. The piston, body 1, takes none, or
        // every index here would be shifted.
        EXPECT_EQ(Bodies[k].vx, (0.5L - draws[2 * (k - 2)]) / divisor) << "body " << k;
        EXPECT_EQ(Bodies[k].vy, (0.5L - draws[2 * (k - 2) + 1]) / divisor) << "body " << k;
    }
}

TEST(StartVelocitiesTest, ComponentsStayWithinHalfTheReciprocal) {
    VesselRect = WindowVessel;
    for (long double divisor : {150.0L, 0.0001L, 1e30L}) {
        ResetLayout();
        for (uint32_t seed = 0; seed < 200; ++seed) {
            SeedRandom(seed);
            DrawStartVelocities(divisor);
            for (int k = 2; k <= 25; ++k) {
                for (long double v : {Bodies[k].vx, Bodies[k].vy}) {
                    // The bounds differ because a draw can be 0 but never 1: 0.5 minus the draw
                    // can reach 0.5 but stays above -0.5.
                    ASSERT_GT(v, -0.5L / divisor);
                    ASSERT_LE(v, 0.5L / divisor);
                }
            }
        }
        // Positions are not touched.
        EXPECT_EQ(Bodies[2].x, 125);
        EXPECT_EQ(Bodies[25].y, 280);
    }
}

// Every accepted divisor gives finite components: the quotient as it is while it stays
// within the magnitude limit, to the last bit, and the limit with the quotient's sign where
// the smallest divisors would make it overflow.
TEST(StartVelocitiesTest, EveryDivisorGivesFiniteComponentsAndOrdinaryOnesTheQuotient) {
    // The smallest number the box accepts: the least value above zero that the format holds.
    const long double smallest = ParseSpeedDivisor("4e-4951").value();
    // The text is far below the normal range, so this also shows that the parser returns the
    // lowest subnormal and does not flush it to zero.
    ASSERT_EQ(smallest, std::nextafter(0.0L, 1.0L));
    const long double divisors[] = {
        150, 1e-4000L, 1e-4003L, 1e-4004L, ParseSpeedDivisor("1e-4940").value(), smallest};
    // Six divisors, 50 seeds and 48 components make 14400 checks, each counted in one of these
    // two.
    int limited = 0, exact = 0;
    for (long double divisor : divisors) {
        for (uint32_t seed = 0; seed < 50; ++seed) {
            SeedRandom(seed);
            long double draws[48];
            for (long double& r : draws)
                r = RandomUniform();
            SeedRandom(seed);
            DrawStartVelocities(divisor);
            for (int k = 2; k <= 25; ++k) {
                const long double got[] = {Bodies[k].vx, Bodies[k].vy};
                for (int c = 0; c < 2; ++c) {
                    // c is 0 for vx and 1 for vy, matching the order of the draws. The quotient
                    // may be infinite here, which sends it to the limited branch below with its
                    // sign intact.
                    long double quotient = (0.5L - draws[2 * (k - 2) + c]) / divisor;
                    ASSERT_TRUE(std::isfinite(got[c])) << "divisor " << divisor << " body " << k;
                    if (std::fabs(quotient) <= MagnitudeLimit) {
                        // An x87 long double has 10 bytes of value; the rest of its storage is
                        // padding with unspecified content, so sizeof would compare noise.
                        ASSERT_EQ(std::memcmp(&got[c], &quotient, 10), 0) << "body " << k;
                        ++exact;
                    } else {
                        ASSERT_EQ(got[c], std::copysign(MagnitudeLimit, quotient)) << "body " << k;
                        ++limited;
                    }
                }
            }
        }
    }
    // Both sides of the limit were met.
    EXPECT_GT(limited, 1000);
    EXPECT_GT(exact, 1000);
}

// An empty expected value means that the text must be refused.
struct ParseCase {
    char separator;
    std::string text;
    std::optional<long double> expected;
};

// GoogleTest finds this by its name and argument type when it prints a parameter. Texts are cut at
// 40 characters because some cases are 255 long.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << "separator '" << c.separator << "' text \"" << c.text.substr(0, 40)
        << (c.text.size() > 40 ? "...\"" : "\"");
}

class ParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTest, ReadsTheDivisorBoxText) {
    const ParseCase& c = GetParam();
    char saved = DecimalSeparator;
    DecimalSeparator = c.separator;
    std::optional<long double> got = ParseSpeedDivisor(c.text);
    // Put back before the first assertion, since a failing ASSERT leaves the function at once and
    // would leave the global changed for later tests.
    DecimalSeparator = saved;
    // Must be fatal: the lines below read *got, which needs a value whenever one is expected.
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (c.expected) {
        EXPECT_EQ(*got, *c.expected);
        // 0 and -0 compare equal, so only the sign bit tells whether "-0" kept its sign.
        EXPECT_EQ(std::signbit(*got), std::signbit(*c.expected));
    }
}

const std::optional<long double> none;

// With a comma as separator a dot is accepted as well, but only one of either kind, with digits on
// both sides. Spaces around the number are dropped; a tab is not.
INSTANTIATE_TEST_SUITE_P(
    CommaLocale, ParseTest,
    ::testing::Values(
        ParseCase{',', "150", 150.0L}, ParseCase{',', " 7 ", 7.0L}, ParseCase{',', "1e2", 100.0L},
        ParseCase{',', "0", 0.0L}, ParseCase{',', "-5", -5.0L}, ParseCase{',', "+3", 3.0L},
        ParseCase{',', "-0", -0.0L}, ParseCase{',', "", none}, ParseCase{',', "   ", none},
        ParseCase{',', "abc", none}, ParseCase{',', "2.5", 2.5L}, ParseCase{',', "2,5", 2.5L},
        ParseCase{',', "0.0001", 0.0001L}, ParseCase{',', "1.2.3", none},
        ParseCase{',', "1,2,3", none}, ParseCase{',', " 2,5E+1 ", 25.0L},
        ParseCase{',', "1E-2", 0.01L}, ParseCase{',', "1e", none}, ParseCase{',', "1e+", none},
        ParseCase{',', ",5", none}, ParseCase{',', "5,", none}, ParseCase{',', "2 5", none},
        ParseCase{',', "\t5", none}, ParseCase{',', "5x", none}, ParseCase{',', "--5", none},
        ParseCase{',', "0x10", none}, ParseCase{',', "inf", none}, ParseCase{',', "nan", none}));

// The leniency does not go the other way: with a dot as separator, "2,5" is refused.
INSTANTIATE_TEST_SUITE_P(
    DotLocale, ParseTest,
    ::testing::Values(ParseCase{'.', "150", 150.0L}, ParseCase{'.', "2.5", 2.5L},
                      ParseCase{'.', "0.0001", 0.0001L}, ParseCase{'.', " 1.5e1 ", 15.0L},
                      ParseCase{'.', "2,5", none}, ParseCase{'.', "1.2.3", none},
                      ParseCase{'.', "1e2", 100.0L}, ParseCase{'.', "-1", -1.0L}));

// Too large is refused, too small becomes 0. The long texts are 255 characters each. In the last
// case the exponent alone would fit, but 250 digits before it bring the value to 9e4949, beyond
// the format's range.
INSTANTIATE_TEST_SUITE_P(
    ExtremeTexts, ParseTest,
    ::testing::Values(ParseCase{',', "1" + std::string(254, '0'), 1e254L},
                      ParseCase{',', "7" + std::string(254, ' '), 7.0L},
                      ParseCase{',', std::string(254, ' ') + "7", 7.0L},
                      ParseCase{',', "0," + std::string(252, '0') + "1", 1e-253L},
                      ParseCase{',', std::string(254, '9') + "x", none},
                      ParseCase{',', "1e4931", 1e4931L}, ParseCase{',', "1e4933", none},
                      ParseCase{',', "1e999999999999999999999", none},
                      ParseCase{',', "1e-999999999999999999999", 0.0L},
                      ParseCase{',', "1e-4940", 1e-4940L},
                      ParseCase{'.', "9" + std::string(4932, '0').substr(0, 249) + "e4700", none}));

} // namespace
