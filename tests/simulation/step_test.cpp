// SPDX-License-Identifier: MIT
#include "simulation/bodies.h"
#include "simulation/body_fields.h"
#include "simulation/step.h"
#include "tests/reference/reference_step.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

namespace {

constexpr long double Gain = 1.000001L;

// A vessel in which nothing touches anything: the piston at the top, the particles on a
// grid 20 pixels apart well below it, everything at rest. Each case moves the few bodies
// it is about.
class StepTest : public ::testing::Test {
  protected:
    void SetUp() override {
        VesselRect = RECT{100, 20, 220, 300};
        Bodies[1] = Body{100, 20, nullptr, 0, 0};
        for (int k = 2; k <= 25; ++k) {
            int p = k - 2;
            Bodies[k] = Body{110.0L + 20 * (p % 5), 60.0L + 20 * (p / 5), nullptr, 0, 0};
        }
    }
};

TEST_F(StepTest, ParticleExactlyTenBelowThePistonIsNoContact) {
    Bodies[1].y = 150;
    Bodies[1].vy = 0.001L;
    Bodies[2] = Body{110, 160, nullptr, 0, -0.25L};
    SimulationStep();
    EXPECT_EQ(Bodies[2].vy, -0.25L * Gain);
    EXPECT_EQ(Bodies[2].y, 160 - 0.25L);
    EXPECT_EQ(Bodies[1].vy, 0.001L * Gain + 5e-8L);
}

TEST_F(StepTest, PistonContactReboundsAndSplitsTheOverlap) {
    Bodies[1].y = 201;
    Bodies[1].vy = 0.001L;
    Bodies[25] = Body{170, 210.5L, nullptr, 0, -0.2L};
    SimulationStep();
    // After the contact: piston vy 0.001 - 0.02, particle vy 0.18, piston y 200.75 and
    // particle y 210.75; then the move, the gain and the pull.
    long double pistonVy = 0.001L + (-0.2L * 0.1L);
    long double particleVy = 0.2L * 0.9L;
    EXPECT_EQ(Bodies[1].y, 200.75L + pistonVy);
    EXPECT_EQ(Bodies[25].y, 210.75L + particleVy);
    EXPECT_EQ(Bodies[1].vy, pistonVy * Gain + 5e-8L);
    EXPECT_EQ(Bodies[25].vy, particleVy * Gain);
    // The velocities the step left, in round figures: the contact's -0.019 and 0.18, each
    // grown by the gain, the piston's pulled down too.
    EXPECT_NEAR(static_cast<double>(Bodies[1].vy), -0.019 * 1.000001 + 5e-8, 1e-15);
    EXPECT_NEAR(static_cast<double>(Bodies[25].vy), 0.18 * 1.000001, 1e-15);
}

TEST_F(StepTest, ParticleAboveThePistonIsStillPushedDown) {
    Bodies[1].y = 200;
    Bodies[14] = Body{150, 195, nullptr, 0, 0};
    SimulationStep();
    EXPECT_EQ(Bodies[1].y, 197.5L);
    EXPECT_EQ(Bodies[14].y, 197.5L);
}

TEST_F(StepTest, ParticlesExactlyTenApartDoNotCollide) {
    Bodies[2] = Body{150, 150, nullptr, 0.5L, 0};
    Bodies[3] = Body{160, 150, nullptr, 0, 0};
    Bodies[4] = Body{150, 160, nullptr, 0, -0.5L};
    SimulationStep();
    EXPECT_EQ(Bodies[2].x, 150.5L);
    EXPECT_EQ(Bodies[2].vx, 0.5L * Gain);
    EXPECT_EQ(Bodies[3].x, 160);
    EXPECT_EQ(Bodies[4].y, 159.5L);
}

TEST_F(StepTest, SeparatingPairStillExchangesAndEndsTenApart) {
    // I (the lower number) lies 8 to the right of J and moves away from it.
    Bodies[2] = Body{158, 150, nullptr, 1, 0};
    Bodies[3] = Body{150, 150, nullptr, 0, 0};
    SimulationStep();
    EXPECT_EQ(Bodies[2].vx, 0);
    EXPECT_EQ(Bodies[3].vx, Gain);
    EXPECT_EQ(Bodies[2].x, 159);
    EXPECT_EQ(Bodies[3].x, 149 + 1);
    EXPECT_EQ(Bodies[2].y, 150);
}

TEST_F(StepTest, WallsMirrorBeforeTheMove) {
    struct {
        long double x, vx, xAfter, vxAfter;
    } const cases[] = {
        {95, -2, 107, 2 * Gain},            // mirrored to 105, then moved
        {100, 0.5L, 100.5L, 0.5L * Gain},   // exactly on the left limit: not reflected
        {210, -0.5L, 209.5L, -0.5L * Gain}, // exactly on the right limit
        {215, 1, 204, -Gain},               // beyond the right limit
        {-20, -1, 199, -Gain},              // mirrored to 220, then again to 200
    };
    for (auto c : cases) {
        SetUp();
        Bodies[7] = Body{c.x, 150, nullptr, c.vx, 0};
        SimulationStep();
        EXPECT_EQ(Bodies[7].x, c.xAfter) << "from x " << static_cast<double>(c.x);
        EXPECT_EQ(Bodies[7].vx, c.vxAfter) << "from x " << static_cast<double>(c.x);
    }
}

TEST_F(StepTest, VerticalWallsMirrorTheSameWay) {
    Bodies[1].y = 250;
    Bodies[8] = Body{150, 15, nullptr, 0, -1};
    Bodies[9] = Body{190, 295, nullptr, 0, 1};
    SimulationStep();
    EXPECT_EQ(Bodies[8].y, 26);
    EXPECT_EQ(Bodies[8].vy, Gain);
    EXPECT_EQ(Bodies[9].y, 284);
    EXPECT_EQ(Bodies[9].vy, -Gain);
}

TEST_F(StepTest, PistonKeepsItsColumnAndIsPulledDown) {
    Bodies[1].vy = 0.001L;
    SimulationStep();
    EXPECT_EQ(Bodies[1].x, 100);
    EXPECT_EQ(Bodies[1].vx, 0);
    EXPECT_EQ(Bodies[1].vy, 0.001L * Gain + 5e-8L);
    EXPECT_NEAR(static_cast<double>(Bodies[1].vy), 0.001000051, 1e-12);
    for (int n = 0; n < 1000; ++n)
        SimulationStep();
    EXPECT_EQ(Bodies[1].x, 100);
}

TEST_F(StepTest, SpeedsGrowByTheGainEveryStep) {
    // Body 13 alone in the rightmost column, drifting too slowly ever to reach a wall; the
    // others fill four columns 20 apart. The falling piston stirs them only vertically, and
    // particles exactly above one another exchange nothing horizontally, so no vx but
    // body 13's ever leaves 0 and nothing ever touches body 13 from the side.
    for (int k = 2, slot = 0; k <= 25; ++k) {
        if (k == 13)
            continue;
        Bodies[k] = Body{110.0L + 20 * (slot % 4), 40.0L + 20 * (slot / 4), nullptr, 0, 0};
        ++slot;
    }
    Bodies[13] = Body{190, 100, nullptr, 1e-6L, 0};
    for (int n = 0; n < 1000000; ++n)
        SimulationStep();
    EXPECT_NEAR(static_cast<double>(Bodies[13].vx / 1e-6L), std::exp(1e6 * std::log1p(1e-6)), 1e-9);
}

TEST_F(StepTest, CoincidentParticlesAreLeftAloneAndStayFinite) {
    Bodies[5] = Body{150, 150, nullptr, 0.3L, -0.1L};
    Bodies[6] = Body{150, 150, nullptr, -0.2L, 0.4L};
    SimulationStep();
    EXPECT_EQ(Bodies[5].vx, 0.3L * Gain);
    EXPECT_EQ(Bodies[6].vy, 0.4L * Gain);
    EXPECT_EQ(Bodies[5].x, 150 + 0.3L);
    // At rest on the same spot, the pair stays there and nothing becomes NaN.
    Bodies[5] = Body{150, 150, nullptr, 0, 0};
    Bodies[6] = Body{150, 150, nullptr, 0, 0};
    for (int n = 0; n < 1000; ++n)
        SimulationStep();
    for (int k = 1; k <= 25; ++k)
        for (long double v : {Bodies[k].x, Bodies[k].y, Bodies[k].vx, Bodies[k].vy})
            ASSERT_TRUE(std::isfinite(v)) << "body " << k;
    EXPECT_EQ(Bodies[5].x, 150);
    EXPECT_EQ(Bodies[6].y, 150);
}

bool AllWithinLimit() {
    for (int k = 1; k <= 25; ++k)
        for (long double v : {Bodies[k].x, Bodies[k].y, Bodies[k].vx, Bodies[k].vy})
            if (!std::isfinite(v) || std::fabs(v) > MagnitudeLimit)
                return false;
    return true;
}

TEST_F(StepTest, HotGasNearTheFormatsLimitStaysFinite) {
    // Speeds just under the limit, the gas packed so that contacts and collisions go on.
    for (int k = 1; k <= 25; ++k) {
        long double sign = (k % 2) ? 1 : -1;
        Bodies[k].vx = sign * MagnitudeLimit * 0.99L;
        Bodies[k].vy = -sign * MagnitudeLimit * 0.7L;
    }
    for (int n = 0; n < 20000; ++n) {
        SimulationStep();
        ASSERT_TRUE(AllWithinLimit()) << "after step " << n + 1;
    }
    // Values far beyond the limit are brought back to it in one step, keeping their signs.
    Bodies[3].vx = 0x1p16000L;
    Bodies[4].x = -0x1p16000L;
    SimulationStep();
    EXPECT_TRUE(AllWithinLimit());
    EXPECT_EQ(Bodies[3].vx, MagnitudeLimit);
    EXPECT_EQ(Bodies[4].x, -MagnitudeLimit);
}

// An infinity meets another in a contact or a collision and makes NaN there; whatever a
// state holds, the step leaves every value finite and within the limit.
TEST_F(StepTest, InfinitiesAndNaNsInContactsAndCollisionsEndWithinTheLimit) {
    constexpr long double inf = std::numeric_limits<long double>::infinity();
    constexpr long double nan = std::numeric_limits<long double>::quiet_NaN();
    struct Case {
        const char* name;
        Body piston, a, b;
    } const cases[] = {
        {"an overlapping pair at opposite infinite speeds", Body{100, 20, nullptr, 0, 0},
         Body{150, 150, nullptr, inf, -inf}, Body{156, 153, nullptr, -inf, inf}},
        {"a particle on the piston at an infinite speed", Body{100, 150, nullptr, 0, inf},
         Body{150, 155, nullptr, 0, -inf}, Body{170, 152, nullptr, inf, inf}},
        {"NaN in a collision and on the piston", Body{100, 150, nullptr, 0, nan},
         Body{150, 155, nullptr, nan, 0.5L}, Body{155, 158, nullptr, 0.25L, nan}},
        {"a NaN position", Body{100, nan, nullptr, 0, 0.001L}, Body{nan, 155, nullptr, 1, 1},
         Body{155, nan, nullptr, inf, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Bodies[1] = c.piston;
        Bodies[2] = c.a;
        Bodies[3] = c.b;
        SimulationStep();
        EXPECT_TRUE(AllWithinLimit());
        // A body that met none of it stays where it was, at rest.
        EXPECT_EQ(Bodies[6].x, 190);
        EXPECT_EQ(Bodies[6].y, 60);
    }
}

TEST_F(StepTest, MagnitudesBelowTheLimitAreUntouched) {
    Bodies[12].vx = 1e3999L;
    Bodies[12].vy = -1e3990L;
    long double x = Bodies[12].x;
    SimulationStep();
    EXPECT_EQ(Bodies[12].x, x + 1e3999L);
    EXPECT_EQ(Bodies[12].vx, 1e3999L * Gain);
    EXPECT_EQ(Bodies[12].vy, -1e3990L * Gain);
    EXPECT_GT(MagnitudeLimit, 1e4000L);
}

// The step reads and writes only what it is given: tables of their own, in vessels of their
// own (one of them with a wall at zero, which the free move leaves to the exact walls), from
// starts drawn from generators of their own, stepped on threads at once, each end the same
// to the last bit as the plain transcription's run on the program's table alone.
TEST(OwnTables, StepInParallelInVesselsOfTheirOwn) {
    struct Run {
        RECT vessel;
        uint32_t seed;
        long double divisor;
        Body start[BodyCount + 1], expected[BodyCount + 1], observed[BodyCount + 1];
    };
    std::vector<Run> runs = {{RECT{100, 20, 220, 300}, 1, 150, {}, {}, {}},
                             {RECT{60, 40, 180, 320}, 2, 150, {}, {}, {}},
                             {RECT{0, 0, 120, 280}, 3, 20, {}, {}, {}},
                             {RECT{100, 20, 220, 300}, 7, 1e-3L, {}, {}, {}}};
    constexpr int Steps = 20000;
    for (Run& r : runs) {
        Random random(r.seed);
        ResetLayout(r.start, r.vessel);
        DrawStartVelocities(r.start, r.divisor, random);
        // The program's own start, for the same seed and vessel, is the same.
        VesselRect = r.vessel;
        SeedRandom(r.seed);
        ResetLayout();
        DrawStartVelocities(r.divisor);
        for (int k = Piston; k <= BodyCount; ++k)
            for (auto v : {&Body::x, &Body::y, &Body::vx, &Body::vy})
                ASSERT_EQ(std::memcmp(&(Bodies[k].*v), &(r.start[k].*v), 10), 0)
                    << "seed " << r.seed << ", body " << k;
        for (int n = 0; n < Steps; ++n)
            ReferenceStep();
        std::memcpy(r.expected, Bodies, sizeof Bodies);
    }
    // The program's own table and vessel are no longer what any run is in.
    VesselRect = RECT{0, 0, 0, 0};
    std::vector<std::thread> threads;
    for (Run& r : runs)
        threads.emplace_back([&r] {
            fields::Table t;
            fields::Load(t, r.start);
            const fields::Vessel vessel = fields::VesselOf(r.vessel);
            for (int n = 0; n < Steps; ++n)
                fields::Step(t, vessel);
            std::memcpy(r.observed, r.start, sizeof r.start);
            fields::Store(t, r.observed);
        });
    for (std::thread& t : threads)
        t.join();
    for (const Run& r : runs)
        for (int k = Piston; k <= BodyCount; ++k)
            for (auto v : {&Body::x, &Body::y, &Body::vx, &Body::vy})
                EXPECT_EQ(std::memcmp(&(r.observed[k].*v), &(r.expected[k].*v), 10), 0)
                    << "seed " << r.seed << ", body " << k;
}

} // namespace
