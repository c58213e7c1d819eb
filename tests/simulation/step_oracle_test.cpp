// The optimised step against the plain transcription, bit for bit, over generated states
// of every kind the shortcuts have to get right.
#include "simulation/bodies.h"
#include "simulation/step.h"
#include "simulation/wide.h"
#include "tests/reference/reference_step.h"

#include <gtest/gtest.h>

#include <cmath>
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

std::string Differences(const Body (&a)[BodyCount + 1], const Body (&b)[BodyCount + 1]) {
    std::string out;
    const char* names[] = {"x", "y", "vx", "vy"};
    for (int k = 1; k <= BodyCount; ++k) {
        const long double* fa[] = {&a[k].x, &a[k].y, &a[k].vx, &a[k].vy};
        const long double* fb[] = {&b[k].x, &b[k].y, &b[k].vx, &b[k].vy};
        for (int f = 0; f < 4; ++f)
            if (!SameBits(*fa[f], *fb[f]))
                out += " body " + std::to_string(k) + "." + names[f] + " " +
                       std::to_string(static_cast<double>(*fa[f])) + " vs " +
                       std::to_string(static_cast<double>(*fb[f]));
    }
    return out;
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

// Each kind of state, on the processor's widest paths and on the baseline ones.
class OracleTest : public ::testing::TestWithParam<std::tuple<Kind, bool>> {
  protected:
    void TearDown() override { wide::Allow(true); }
};

TEST_P(OracleTest, MatchesThePlainStepBitForBit) {
    const Kind& kind = std::get<0>(GetParam());
    // Without the wide paths (a processor without them, or a 32-bit build, where they are
    // not compiled) this case would only repeat the baseline one, at the same cost.
    if (std::get<1>(GetParam()) && !wide::Available())
        GTEST_SKIP() << "no wide paths on this processor or in this build: the baseline case "
                        "covers the step here";
    wide::Allow(std::get<1>(GetParam()));
    VesselRect = RECT{100, 20, 220, 300};
    Rng r(std::hash<std::string>{}(kind.name));
    constexpr int States = 20, StepsEach = 5000;
    Body start[BodyCount + 1], expected[BodyCount + 1];
    for (int s = 0; s < States; ++s) {
        kind.make(r);
        for (int n = 0; n < StepsEach; ++n) {
            std::memcpy(start, Bodies, sizeof Bodies);
            ReferenceStep();
            std::memcpy(expected, Bodies, sizeof Bodies);
            std::memcpy(Bodies, start, sizeof Bodies);
            SimulationStep();
            std::string diff = Differences(Bodies, expected);
            ASSERT_TRUE(diff.empty()) << "state " << s << ", step " << n + 1 << ":" << diff;
            ASSERT_TRUE(AllFinite()) << "state " << s << ", step " << n + 1;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(GeneratedStates, OracleTest,
                         ::testing::Combine(::testing::ValuesIn(kinds), ::testing::Bool()),
                         [](const auto& info) {
                             std::string name;
                             for (const char* c = std::get<0>(info.param).name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name + (std::get<1>(info.param) ? "_wide" : "_baseline");
                         });

} // namespace
