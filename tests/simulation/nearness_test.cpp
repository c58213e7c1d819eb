// SPDX-License-Identifier: MIT
// The near rows of every path against the one-row question they stand for: the step trusts
// them to hold every pair that may collide, and only those it then tests exactly.
#include "simulation/kernel.h"
#include "simulation/nearness.h"
#include "simulation/physics.h"
#include "simulation/wide.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>

namespace {

using nearness::Copies, nearness::Particles;
using physics::Near;

// Each layout fills the particles' copies; the entries after the last particle are set
// near particle 0's, so that a kernel that took them for particles would be found out.
struct Layout {
    const char* name;
    std::function<void(std::mt19937&, Copies&)> make;
};

const Layout layouts[] = {
    {"all within a particle's size",
     [](std::mt19937& r, Copies& c) {
         for (int p = 0; p < Particles; ++p) {
             c.x[p] = static_cast<uint16_t>(9000 + r() % 700);
             c.y[p] = static_cast<uint16_t>(12000 + r() % 700);
         }
     }},
    // A lattice whose steps are Near - 1 and Near, so that neighbours lie just inside and
    // just outside the near distance in each coordinate and in both.
    {"just inside and just outside",
     [](std::mt19937& r, Copies& c) {
         const int x0 = 3000 + static_cast<int>(r() % 4000),
                   y0 = 3000 + static_cast<int>(r() % 4000);
         for (int p = 0; p < Particles; ++p) {
             const int i = p % 6, j = p / 6;
             c.x[p] = static_cast<uint16_t>(x0 + i * (Near - 1) + (i / 2));
             c.y[p] = static_cast<uint16_t>(y0 + j * Near - (j / 2));
         }
     }},
    {"spread over the copies' range",
     [](std::mt19937& r, Copies& c) {
         for (int p = 0; p < Particles; ++p) {
             c.x[p] = static_cast<uint16_t>(r() % 32768);
             c.y[p] = static_cast<uint16_t>(r() % 32768);
         }
     }},
    {"at both ends of the range",
     [](std::mt19937& r, Copies& c) {
         const uint16_t ends[] = {0, 1, Near - 1, Near, 32767 - Near, 32766, 32767};
         for (int p = 0; p < Particles; ++p) {
             c.x[p] = ends[r() % 7];
             c.y[p] = ends[r() % 7];
         }
     }},
    // A few pairs near, the rest apart, as in a moving gas.
    {"a few pairs near",
     [](std::mt19937& r, Copies& c) {
         for (int p = 0; p < Particles; ++p) {
             c.x[p] = static_cast<uint16_t>(6400 + 2600 * (p % 4) + r() % 200);
             c.y[p] = static_cast<uint16_t>(1300 + 2600 * (p / 4) + r() % 200);
         }
         for (int n = 0; n < 3; ++n) {
             const int p = static_cast<int>(r() % Particles), q = static_cast<int>(r() % Particles);
             c.x[q] = static_cast<uint16_t>(c.x[p] + r() % (2 * Near) - Near);
             c.y[q] = static_cast<uint16_t>(c.y[p] + r() % (2 * Near) - Near);
         }
     }},
};

class NearRowsTest : public ::testing::TestWithParam<wide::Path> {
  protected:
    void SetUp() override {
        if (GetParam() > wide::Widest())
            GTEST_SKIP() << "this processor (or build) has no " << wide::NameOf(GetParam())
                         << " path";
        wide::Use(GetParam());
    }
    void TearDown() override { wide::Use(wide::Widest()); }
};

TEST_P(NearRowsTest, EveryRowIsTheRowAskedAlone) {
    std::mt19937 r(20261218);
    for (const Layout& layout : layouts)
        for (int trial = 0; trial < 200; ++trial) {
            Copies c{};
            layout.make(r, c);
            for (int p = Particles; p < nearness::Room; ++p) {
                c.x[p] = c.x[0];
                c.y[p] = c.y[0];
            }
            nearness::Rows rows;
            const uint32_t busy = wide::Kernels.allNearRows(c, rows);
            uint32_t expectedBusy = 0;
            for (int p = 0; p < Particles - 1; ++p) {
                const uint32_t expected = nearness::NearRow(c, p, p + 1);
                // NearRow itself, by the copies' differences.
                uint32_t byHand = 0;
                for (int q = p + 1; q < Particles; ++q)
                    byHand |= uint32_t{std::abs(c.x[p] - c.x[q]) < Near &&
                                       std::abs(c.y[p] - c.y[q]) < Near}
                              << q;
                ASSERT_EQ(expected, byHand) << layout.name << ", row " << p;
                ASSERT_EQ(rows[p], expected) << layout.name << ", trial " << trial << ", row " << p;
                expectedBusy |= uint32_t{expected != 0} << p;
            }
            ASSERT_EQ(busy, expectedBusy) << layout.name << ", trial " << trial;
        }
}

INSTANTIATE_TEST_SUITE_P(Paths, NearRowsTest, ::testing::ValuesIn(wide::AllPaths()),
                         [](const ::testing::TestParamInfo<wide::Path>& info) {
                             return std::string(wide::NameOf(info.param));
                         });

} // namespace
