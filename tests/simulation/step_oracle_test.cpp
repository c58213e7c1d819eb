// SPDX-License-Identifier: MIT
// The optimised step against the plain transcription, bit for bit, over generated states
// of every kind the shortcuts have to get right.
#include "simulation/bodies.h"
#include "simulation/body_fields.h"
#include "simulation/step.h"
#include "simulation/wide.h"
#include "tests/reference/reference_step.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <tuple>

namespace {

// The ten bytes of an extended value; the six bytes of padding after them hold nothing.
bool SameBits(const long double& a, const long double& b) {
    return std::memcmp(&a, &b, 10) == 0;
}

// The first value, in the order of bodies and then x, y, vx, vy, whose bits differ, as
// "body 7 vy: 0x1.8p-3 vs 0x1.4p-3" (the step's value first), or "" when every value is
// the same. C99 hexadecimal floats, since decimal digits or doubles would hide a difference
// in the last bits, or beyond the double range altogether.
std::string FirstDifference(const Body (&a)[BodyCount + 1], const Body (&b)[BodyCount + 1]) {
    const char* names[] = {"x", "y", "vx", "vy"};
    for (int k = 1; k <= BodyCount; ++k) {
        const long double* fa[] = {&a[k].x, &a[k].y, &a[k].vx, &a[k].vy};
        const long double* fb[] = {&b[k].x, &b[k].y, &b[k].vx, &b[k].vy};
        for (int f = 0; f < 4; ++f)
            if (!SameBits(*fa[f], *fb[f])) {
                char line[160];
                std::snprintf(line, sizeof line, "body %d %s: %La vs %La", k, names[f], *fa[f],
                              *fb[f]);
                return line;
            }
    }
    return "";
}

bool AllFinite() {
    for (int k = 1; k <= BodyCount; ++k)
        for (long double v : {Bodies[k].x, Bodies[k].y, Bodies[k].vx, Bodies[k].vy})
            if (!std::isfinite(v))
                return false;
    return true;
}

using Rng = std::mt19937_64;

long double Uniform(Rng& r, long double lo, long double hi) {
    // 64 random bits, so the positions use the whole extended significand.
    return lo + (hi - lo) * (static_cast<long double>(r()) / 0x1p64L);
}

void Velocities(Rng& r, long double speed) {
    for (int k = 2; k <= BodyCount; ++k) {
        Bodies[k].vx = Uniform(r, -speed, speed);
        Bodies[k].vy = Uniform(r, -speed, speed);
    }
    Bodies[1].vx = 0;
    Bodies[1].vy = Uniform(r, -speed, speed) / 10;
}

// The gas packed around the piston's height, so that pairs overlap and particles touch the
// piston in the first step.
void ClusterAroundPiston(Rng& r) {
    long double cy = Uniform(r, 40, 260);
    Bodies[1].x = 100;
    Bodies[1].y = cy;
    for (int k = 2; k <= BodyCount; ++k) {
        Bodies[k].x = Uniform(r, 110, 140);
        Bodies[k].y = cy + Uniform(r, -12, 12);
    }
}

// Each maker fills the table with one kind of state from the generator.
struct Kind {
    const char* name;
    std::function<void(Rng&)> make;
};

const Kind kinds[] = {
    {"random layout",
     [](Rng& r) {
         Bodies[1].x = 100;
         Bodies[1].y = Uniform(r, 20, 290);
         for (int k = 2; k <= BodyCount; ++k) {
             Bodies[k].x = Uniform(r, 100, 210);
             Bodies[k].y = Uniform(r, 20, 290);
         }
         Velocities(r, 0.05L);
     }},
    {"mid-run from the starting layout",
     [](Rng& r) {
         ResetLayout();
         SeedRandom(static_cast<uint32_t>(r()));
         DrawStartVelocities(Uniform(r, 5, 300));
     }},
    {"dense cluster",
     [](Rng& r) {
         long double cx = Uniform(r, 110, 190), cy = Uniform(r, 40, 260), w = Uniform(r, 2, 30);
         Bodies[1].x = 100;
         Bodies[1].y = cy + Uniform(r, -12, 12);
         for (int k = 2; k <= BodyCount; ++k) {
             Bodies[k].x = cx + Uniform(r, -w, w);
             Bodies[k].y = cy + Uniform(r, -w, w);
         }
         Velocities(r, 0.5L);
     }},
    {"on and beyond the walls",
     [](Rng& r) {
         const long double spots[] = {100, 210, 20, 290,   99.999999L, 210.000001L,
                                      -20, 400, 0,  -1e4L, 3e4L};
         Bodies[1].x = 100;
         Bodies[1].y = spots[r() % 4 + 2];
         for (int k = 2; k <= BodyCount; ++k) {
             Bodies[k].x = r() % 2 ? spots[r() % 11] : Uniform(r, 90, 220);
             Bodies[k].y = r() % 2 ? spots[r() % 11] : Uniform(r, 10, 300);
         }
         Velocities(r, 3);
     }},
    {"pairs exactly 10 apart",
     [](Rng& r) {
         long double x0 = 100 + static_cast<long double>(r() % 40),
                     y0 = 30 + static_cast<long double>(r() % 100);
         Bodies[1].x = 100;
         Bodies[1].y = y0 - 10;
         for (int k = 2; k <= BodyCount; ++k) {
             Bodies[k].x = x0 + 10 * ((k - 2) % 6);
             Bodies[k].y = y0 + 10 * ((k - 2) / 6);
         }
         // Mostly at rest, a few nudged, so that exact distances of 10 persist.
         for (int k = 1; k <= BodyCount; ++k)
             Bodies[k].vx = Bodies[k].vy = 0;
         for (int n = 0; n < 3; ++n) {
             int k = 2 + static_cast<int>(r() % 24);
             Bodies[k].vx = Uniform(r, -0.01L, 0.01L);
         }
     }},
    {"overlaps with the piston from both sides",
     [](Rng& r) {
         Bodies[1].x = 100;
         Bodies[1].y = Uniform(r, 60, 240);
         for (int k = 2; k <= BodyCount; ++k) {
             Bodies[k].x = Uniform(r, 100, 210);
             long double off = (r() % 3 == 0)
                                   ? static_cast<long double>(static_cast<int>(r() % 21) - 10)
                                   : Uniform(r, -10, 10);
             Bodies[k].y = Bodies[1].y + off;
         }
         Velocities(r, 0.2L);
     }},
    {"hot gas",
     [](Rng& r) {
         Bodies[1].x = 100;
         Bodies[1].y = Uniform(r, 20, 290);
         for (int k = 2; k <= BodyCount; ++k) {
             Bodies[k].x = Uniform(r, 100, 210);
             Bodies[k].y = Uniform(r, 20, 290);
         }
         Velocities(r, Uniform(r, 5, 60));
     }},
    {"far outside the vessel",
     [](Rng& r) {
         Bodies[1].x = 100;
         Bodies[1].y = Uniform(r, 20, 290);
         for (int k = 2; k <= BodyCount; ++k) {
             Bodies[k].x = Uniform(r, -3e4L, 3e4L);
             Bodies[k].y = Uniform(r, -3e4L, 3e4L);
         }
         Velocities(r, 2e4L);
     }},
    // Pairs that touch far beyond the vessel, on either side of a power of two from 2^20 to
    // 2^1000 and of either sign, so that the two lie in different binades and beyond any
    // fixed-point copy of their positions: only an exact test finds that they collide.
    {"touching pairs across powers of two far away",
     [](Rng& r) {
         const int powers[] = {20, 24, 25, 30, 40, 57, 58, 59, 64, 1000};
         Bodies[1].x = 100;
         Bodies[1].y = Uniform(r, 20, 290);
         for (int k = 2; k + 1 <= BodyCount; k += 2) {
             const long double edge = (r() % 2 ? 1 : -1) * std::ldexp(1.0L, powers[r() % 10]);
             const long double other = r() % 2 ? Uniform(r, -1e6L, 1e6L) : edge;
             const bool acrossX = r() % 2;
             const long double off = Uniform(r, 0.5L, 4.5L);
             Bodies[k].x = acrossX ? edge - off : other;
             Bodies[k].y = acrossX ? other : edge - off;
             Bodies[k + 1].x = acrossX ? edge + off : other + Uniform(r, -4, 4);
             Bodies[k + 1].y = acrossX ? other + Uniform(r, -4, 4) : edge + off;
         }
         Velocities(r, 0.5L);
     }},
    // Go after a Stop starts from wherever the bodies are; with the smallest divisors the
    // starting velocities are at the magnitude limit, and pairs that overlap or touch the
    // piston meet them in the first step.
    {"tiny divisor from overlaps and piston contacts",
     [](Rng& r) {
         const long double tiny[] = {std::nextafter(0.0L, 1.0L), 1e-4940L, 7e-4933L, 1e-4004L};
         ClusterAroundPiston(r);
         SeedRandom(static_cast<uint32_t>(r()));
         DrawStartVelocities(tiny[r() % 4]);
     }},
    // Nothing in the program hands the step an infinity or a NaN any more; should a state
    // ever hold one, the step still leaves every value finite.
    {"infinities and NaNs among overlaps",
     [](Rng& r) {
         const long double odd[] = {std::numeric_limits<long double>::infinity(),
                                    -std::numeric_limits<long double>::infinity(),
                                    std::numeric_limits<long double>::quiet_NaN(), 0x1p16000L};
         ClusterAroundPiston(r);
         Velocities(r, 0.5L);
         for (int n = 0; n < 4; ++n) {
             Body& b = Bodies[1 + r() % BodyCount];
             (r() % 2 ? b.vx : b.vy) = odd[r() % 4];
         }
         Bodies[1 + r() % BodyCount].y = odd[r() % 4];
     }},
    // The free move keeps a value's exponent in all but a few steps; these states put the
    // positions and velocities where it must not: just below and on powers of two, sums
    // exactly half a last place away from two neighbours, and velocities whose significand
    // is so close to 2^64 that the gain carries them into the next binade.
    {"at the edges of binades",
     [](Rng& r) {
         const long double edges[] = {128, 64, 256, 32};
         Bodies[1].x = 100;
         Bodies[1].y = Uniform(r, 20, 290);
         for (int k = 2; k <= BodyCount; ++k) {
             const long double edge = edges[r() % 4];
             const int ulps = static_cast<int>(r() % 7) - 3;
             long double x = edge;
             for (int n = 0; n < std::abs(ulps); ++n)
                 x = std::nextafter(x, ulps < 0 ? 0.0L : 1000.0L);
             Bodies[k].x = x + (r() % 3 == 0 ? 0.0L : 0.5L * static_cast<long double>(r() % 2));
             Bodies[k].y = edges[r() % 4] + static_cast<long double>(r() % 3);
             // A velocity of a power of two, one just below it (all ones), or one that makes
             // a sum land exactly between two extended values.
             const long double power = std::ldexp(1.0L, -static_cast<int>(r() % 12) - 2);
             const long double choices[] = {power, std::nextafter(power, 0.0L),
                                            std::ldexp(1.0L, 7 - 64), std::ldexp(3.0L, 6 - 65)};
             Bodies[k].vx = (r() % 2 ? 1 : -1) * choices[r() % 4];
             Bodies[k].vy = (r() % 2 ? 1 : -1) * choices[r() % 4];
         }
         Bodies[1].vx = 0;
         Bodies[1].vy = std::nextafter(std::ldexp(1.0L, -20), 0.0L);
     }},
    {"with velocities far below the positions",
     [](Rng& r) {
         // Positions on and beside powers of two, where the gap below is half the gap above,
         // and velocities from 62 to 67 binades below them (where a sum starts to round back
         // to the position), far below, at the bottom of the normal range and below it. The
         // particles stand apart on a grid, so that collisions do not move them off it.
         auto beside = [&](long double edge) {
             long double v = edge;
             for (int n = static_cast<int>(r() % 3); n > 0; --n)
                 v = std::nextafter(v, r() % 2 ? 0.0L : 1000.0L);
             return v;
         };
         auto below = [&](long double position) {
             const int gaps[] = {62, 63, 64, 65, 66, 67, 300, 16389, 16400};
             const int d = gaps[r() % 9];
             const long double significands[] = {1, Uniform(r, 1, 2), std::nextafter(2.0L, 0.0L)};
             const long double v = std::ldexp(significands[r() % 3], std::ilogb(position) - d);
             return r() % 2 ? v : -v;
         };
         const long double columns[] = {104, 117, 128, 141, 160, 190};
         const long double rows[] = {32, 64, 128, 256};
         // The piston, which the program never moves sideways, is given every kind of
         // horizontal velocity here too, the zero of either sign among them.
         Bodies[1].x = 100;
         Bodies[1].y = Uniform(r, 280, 290);
         const long double sideways[] = {0, -0.0L, below(Bodies[1].x), Uniform(r, -0.01L, 0.01L)};
         Bodies[1].vx = sideways[r() % 4];
         Bodies[1].vy = below(Bodies[1].y);
         for (int k = 2; k <= BodyCount; ++k) {
             const long double column = columns[(k - 2) % 6];
             Bodies[k].x = column == 128 ? beside(column) : column + Uniform(r, 0, 0.5L);
             Bodies[k].y = beside(rows[(k - 2) / 6]);
             Bodies[k].vx = r() % 5 == 0 ? Uniform(r, -0.01L, 0.01L) : below(Bodies[k].x);
             Bodies[k].vy = r() % 5 == 0 ? Uniform(r, -0.01L, 0.01L) : below(Bodies[k].y);
         }
     }},
    {"near the format's limit",
     [](Rng& r) {
         Bodies[1].x = 100;
         Bodies[1].y = Uniform(r, 20, 290);
         for (int k = 2; k <= BodyCount; ++k) {
             Bodies[k].x = Uniform(r, 100, 210);
             Bodies[k].y = Uniform(r, 20, 290);
         }
         Velocities(r, MagnitudeLimit * 0.999L);
     }},
};

void PrintTo(const Kind& k, std::ostream* os) {
    *os << k.name;
}

} // namespace

namespace wide {
void PrintTo(Path p, std::ostream* os) {
    *os << NameOf(p);
}
} // namespace wide

namespace {

// One phase of the step at a time: the starting layout at rest, where nothing touches
// anything, with one or two bodies placed so that only that phase has work in the first
// step. A constant of the physics that no longer matches the transcription fails here,
// once for each path, under the phase's name; the generated states then stand aside
// rather than repeat the same difference once for every kind of state.
struct Phase {
    const char* name;
    void (*place)();
};

const Phase phases[] = {
    {"a particle pressed into the piston",
     [] {
         Bodies[1].vy = 0.25L;
         Bodies[2].y = Bodies[1].y + 6;
         Bodies[2].vy = -0.5L;
     }},
    {"two particles colliding",
     [] {
         Bodies[6].vy = 0.2L;
         Bodies[7].x = Bodies[6].x + 7;
         Bodies[7].y = Bodies[6].y + 3;
         Bodies[7].vx = -0.3L;
     }},
    {"bodies beyond the walls",
     [] {
         Bodies[1].y = 19.5L;
         Bodies[1].vy = -0.125L;
         Bodies[21].x = 99.25L;
         Bodies[21].vx = -0.75L;
         Bodies[25].x = 211.5L;
         Bodies[25].y = 291;
         Bodies[25].vx = 0.5L;
         Bodies[25].vy = 0.375L;
     }},
    {"free flight with the gain and the pull",
     [] {
         for (int k = 1; k <= BodyCount; ++k) {
             Bodies[k].vx = k == 1 ? 0 : 0.01L * k;
             Bodies[k].vy = -0.003L * k;
         }
     }},
};

// The first difference between the step and the transcription after one step of `phase`
// on the path in use, or "".
std::string PhaseDifference(const Phase& phase) {
    VesselRect = WindowVessel;
    ResetLayout();
    for (int k = 1; k <= BodyCount; ++k)
        Bodies[k].vx = Bodies[k].vy = 0;
    phase.place();
    Body expected[BodyCount + 1];
    std::memcpy(expected, Bodies, sizeof Bodies);
    fields::Table t;
    fields::Load(t, Bodies);
    fields::Step(t, fields::VesselOf(VesselRect));
    fields::Store(t, Bodies);
    Body saved[BodyCount + 1];
    std::memcpy(saved, Bodies, sizeof Bodies);
    std::memcpy(Bodies, expected, sizeof Bodies);
    ReferenceStep();
    std::memcpy(expected, Bodies, sizeof Bodies);
    std::memcpy(Bodies, saved, sizeof Bodies);
    return FirstDifference(Bodies, expected);
}

bool UsePath(wide::Path path) {
    if (path > wide::Widest())
        return false;
    wide::Use(path);
    return true;
}

class PhaseTest : public ::testing::TestWithParam<wide::Path> {
  protected:
    void TearDown() override { wide::Use(wide::Widest()); }
};

TEST_P(PhaseTest, EachPhaseMatchesThePlainStep) {
    if (!UsePath(GetParam()))
        GTEST_SKIP() << "this processor (or build) has no " << wide::NameOf(GetParam()) << " path";
    for (const Phase& phase : phases) {
        const std::string diff = PhaseDifference(phase);
        if (!diff.empty())
            ADD_FAILURE() << phase.name << ": " << diff;
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, PhaseTest, ::testing::ValuesIn(wide::AllPaths()),
                         [](const auto& info) { return std::string(wide::NameOf(info.param)); });

// Each kind of state on every path of the free move that this processor runs.
class OracleTest : public ::testing::TestWithParam<std::tuple<Kind, wide::Path>> {
  protected:
    void SetUp() override {
        const wide::Path path = std::get<1>(GetParam());
        if (path > wide::Widest())
            GTEST_SKIP() << "this processor (or build) has no " << wide::NameOf(path)
                         << " path: the narrower cases cover the step here";
        wide::Use(path);
        for (const Phase& phase : phases)
            if (!PhaseDifference(phase).empty())
                GTEST_SKIP() << "the step and the transcription differ already in one phase ("
                             << phase.name << "): PhaseTest says where";
        VesselRect = WindowVessel;
    }
    void TearDown() override { wide::Use(wide::Widest()); }
};

// The plain transcription run on its own table for `steps` steps.
void ReferenceSteps(Body (&table)[BodyCount + 1], int steps) {
    Body saved[BodyCount + 1];
    std::memcpy(saved, Bodies, sizeof Bodies);
    std::memcpy(Bodies, table, sizeof Bodies);
    for (int n = 0; n < steps; ++n)
        ReferenceStep();
    std::memcpy(table, Bodies, sizeof Bodies);
    std::memcpy(Bodies, saved, sizeof Bodies);
}

constexpr int States = 20;

// The worker's own form stepped on and on, never reloaded from the table, its values
// written out and compared with the plain step's after every step.
TEST_P(OracleTest, WorkerFormMatchesThePlainStepAfterEveryStep) {
    const Kind& kind = std::get<0>(GetParam());
    Rng r(std::hash<std::string>{}(kind.name));
    constexpr int StepsEach = 5000;
    Body expected[BodyCount + 1], observed[BodyCount + 1];
    for (int s = 0; s < States; ++s) {
        kind.make(r);
        std::memcpy(expected, Bodies, sizeof Bodies);
        std::memcpy(observed, Bodies, sizeof Bodies);
        fields::Table t;
        fields::Load(t, Bodies);
        for (int n = 0; n < StepsEach; ++n) {
            ReferenceSteps(expected, 1);
            fields::Step(t, fields::VesselOf(VesselRect));
            fields::Store(t, observed);
            const std::string diff = FirstDifference(observed, expected);
            if (!diff.empty())
                FAIL() << "state " << s << ", step " << n + 1 << ", " << diff;
        }
        std::memcpy(Bodies, observed, sizeof Bodies);
        ASSERT_TRUE(AllFinite()) << "state " << s;
    }
}

// The worker's rhythm: the table read in, a stretch of steps in the worker's form, the
// table written back where others can look, and read in again for the next stretch. The
// stretches are of one step, of a frame's 30 and of many, and the table is compared at
// the end of each.
TEST_P(OracleTest, TableMatchesThePlainStepAtEveryObservation) {
    const Kind& kind = std::get<0>(GetParam());
    Rng r(std::hash<std::string>{}(kind.name) + 1);
    const int stretches[] = {1, 30, 2, 29, 1000, 30, 3000, 1};
    Body expected[BodyCount + 1];
    for (int s = 0; s < States / 4; ++s) {
        kind.make(r);
        std::memcpy(expected, Bodies, sizeof Bodies);
        int done = 0;
        for (int length : stretches) {
            fields::Table t;
            fields::Load(t, Bodies);
            for (int n = 0; n < length; ++n)
                fields::Step(t, fields::VesselOf(VesselRect));
            fields::Store(t, Bodies);
            ReferenceSteps(expected, length);
            done += length;
            const std::string diff = FirstDifference(Bodies, expected);
            if (!diff.empty())
                FAIL() << "state " << s << ", after step " << done << ", " << diff;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(GeneratedStates, OracleTest,
                         ::testing::Combine(::testing::ValuesIn(kinds),
                                            ::testing::ValuesIn(wide::AllPaths())),
                         [](const auto& info) {
                             std::string name;
                             for (const char* c = std::get<0>(info.param).name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name + "_" + wide::NameOf(std::get<1>(info.param));
                         });

} // namespace
