// SPDX-License-Identifier: MIT
// The near rows and heights of every path against their plain meaning, |a - b| < limit on
// the copies, for the step's limit and for every wider one a caller may ask: the one
// unsigned 16-bit test each lane makes must agree with it over the whole range of the
// copies, for every particle and every first candidate.
#include "simulation/body_fields.h"
#include "simulation/kernels/kernel.h"
#include "simulation/nearness.h"
#include "simulation/physics.h"
#include "simulation/wide.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

namespace {

using fields::Particles;
using nearness::Copies;

constexpr int CopyTop = 1 << 15; // every copy is below it

// The limits: the size's own, the step's with their slack, just above it, wider margins, and
// the widest ones, where a difference of the whole range is near or just not.
constexpr int Limits[] = {physics::Near,
                          physics::NearWithSlack,
                          physics::NearHeightWithSlack,
                          physics::Near + 1,
                          2 * physics::Near,
                          5000,
                          1 << 14,
                          CopyTop - 1,
                          nearness::MostNearLimit};

bool Close(int a, int b, int limit) {
    return std::abs(a - b) < limit;
}

uint32_t PlainRow(const Copies& c, int p, int from, int limit) {
    uint32_t bits = 0;
    for (int q = from; q < Particles; ++q)
        if (Close(c.x[p], c.x[q], limit) && Close(c.y[p], c.y[q], limit))
            bits |= uint32_t{1} << q;
    return bits;
}

uint32_t PlainHeight(const Copies& c, int y, int from, int limit) {
    uint32_t bits = 0;
    for (int q = from; q < Particles; ++q)
        if (Close(y, c.y[q], limit))
            bits |= uint32_t{1} << q;
    return bits;
}

// Copies in a window of `width` from a random start, so that many differences lie on
// either side of the limit; the lanes after the last particle hold anything at all.
Copies Clustered(std::mt19937& random, int width) {
    width = std::min(width, CopyTop);
    const int start = std::uniform_int_distribution<int>(0, CopyTop - width)(random);
    std::uniform_int_distribution<int> within(start, start + width - 1);
    std::uniform_int_distribution<int> junk(0, 0xffff);
    Copies c{};
    for (int i = 0; i < nearness::Room; ++i) {
        const bool particle = i < Particles;
        c.x[i] = static_cast<uint16_t>(particle ? within(random) : junk(random));
        c.y[i] = static_cast<uint16_t>(particle ? within(random) : junk(random));
    }
    c.pistonY = static_cast<uint16_t>(within(random));
    return c;
}

// Only the range's two ends and their neighbours: the largest differences there are.
Copies AtTheEnds(std::mt19937& random) {
    const uint16_t ends[] = {0, 1, CopyTop - 2, CopyTop - 1};
    std::uniform_int_distribution<int> pick(0, 3);
    Copies c{};
    for (int i = 0; i < nearness::Room; ++i) {
        c.x[i] = ends[pick(random)];
        c.y[i] = ends[pick(random)];
    }
    c.pistonY = ends[pick(random)];
    return c;
}

// Every question the step can ask of one set of copies, with one limit; the first wrong
// answer, or "".
std::string FirstWrong(const Copies& c, int limit) {
    const wide::KernelTable& k = wide::Kernels;
    for (int p = 0; p < Particles; ++p)
        for (int from = 0; from <= Particles; ++from) {
            if (k.nearRow(c, p, from, limit) != PlainRow(c, p, from, limit))
                return "row " + std::to_string(p) + " from " + std::to_string(from);
            if (k.nearHeight(c, c.y[p], from, limit) != PlainHeight(c, c.y[p], from, limit))
                return "height of " + std::to_string(p) + " from " + std::to_string(from);
            if (k.nearHeight(c, c.pistonY, from, limit) != PlainHeight(c, c.pistonY, from, limit))
                return "the piston's height from " + std::to_string(from);
        }
    nearness::Rows rows;
    const uint32_t busy = k.allNearRows(c, rows, limit);
    uint32_t expected = 0;
    for (int p = 0; p < Particles - 1; ++p) {
        const uint32_t row = PlainRow(c, p, p + 1, limit);
        if (rows[p] != row)
            return "all rows, row " + std::to_string(p);
        expected |= uint32_t{row != 0} << p;
    }
    return busy == expected ? "" : "all rows, the busy ones";
}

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

TEST_P(NearRowsTest, AnswerAsThePlainDistanceOnTheCopiesForEveryLimit) {
    std::mt19937 random(2718);
    for (const int limit : Limits) {
        ASSERT_TRUE(nearness::NearLimitFits(limit)) << limit;
        for (int round = 0; round < 60; ++round) {
            // Windows of one to four limits wide, and one of the whole range.
            const int width = round == 0 ? CopyTop : limit * (1 + round % 4);
            const Copies c = Clustered(random, width);
            const std::string wrong = FirstWrong(c, limit);
            ASSERT_EQ(wrong, "") << "limit " << limit << ", window " << width;
        }
        for (int round = 0; round < 20; ++round) {
            const std::string wrong = FirstWrong(AtTheEnds(random), limit);
            ASSERT_EQ(wrong, "") << "limit " << limit << ", copies at the range's ends";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, NearRowsTest, ::testing::ValuesIn(wide::AllPaths()),
                         [](const auto& info) { return std::string(wide::NameOf(info.param)); });

} // namespace
