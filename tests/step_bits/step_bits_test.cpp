// SPDX-License-Identifier: MIT
// The record that the 32-bit build wrote of the fixed states, against this build's own
// stepping of the same states: on the baseline paths and on the widest this processor has.
#include "simulation/wide.h"
#include "tests/step_bits/fixed_states_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string Hex(const std::vector<uint8_t>& bytes, size_t from, size_t count) {
    std::string out;
    char byte[4];
    for (size_t i = from; i < from + count && i < bytes.size(); ++i) {
        std::snprintf(byte, sizeof byte, "%02x", bytes[i]);
        out += byte;
    }
    return out;
}

// The 32-bit record: MURVEL_I686_BITS in the environment (the Windows build's, whose record
// comes from the 32-bit murvel build's run in the emulated machine), or the one this build
// was configured with.
std::string RecordPath() {
    const char* given = std::getenv("MURVEL_I686_BITS");
    if (given && *given)
        return given;
#ifdef MURVEL_I686_BITS
    return MURVEL_I686_BITS;
#else
    return "";
#endif
}

class StepBitsTest : public ::testing::TestWithParam<wide::Path> {
  protected:
    void SetUp() override {
        const std::string path = RecordPath();
        ASSERT_FALSE(path.empty()) << "no record named: set MURVEL_I686_BITS";
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in) << "no record at " << path
                        << ": the 32-bit build writes it when its tests run "
                           "(ctest --preset linux-physics-i686)";
        std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>()};
        std::optional<step_bits::Record> record = step_bits::Parse(bytes);
        ASSERT_TRUE(record) << path << " is no record of stepped states";
        theirs_ = *record;
    }
    void TearDown() override { wide::Use(wide::Widest()); }
    step_bits::Record theirs_;
};

TEST_P(StepBitsTest, ThirtyTwoBitBuildSteppedToTheSameBits) {
    if (GetParam() > wide::Widest())
        GTEST_SKIP() << "this processor has no " << wide::NameOf(GetParam()) << " path";
    ASSERT_EQ(theirs_.longDoubleBytes, 12u)
        << "the record was not written by a build with the 12-byte long double of i686";
    ASSERT_EQ(theirs_.pointerBytes, 4u);

    wide::Use(GetParam());
    std::vector<uint8_t> ours = step_bits::Checkpoints();
    const std::vector<uint8_t>& theirs = theirs_.checkpoints;
    ASSERT_EQ(theirs.size(), ours.size()) << "the two builds recorded different checkpoints";
    auto [at, _] = std::mismatch(ours.begin(), ours.end(), theirs.begin());
    if (at == ours.end())
        return;
    // Within a state a difference spreads to every later checkpoint, so the first one is the
    // one to read.
    step_bits::Place place = step_bits::Locate(ours, static_cast<size_t>(at - ours.begin()));
    ADD_FAILURE() << "first difference: " << place.words
                  << "\n  this build: " << Hex(ours, place.first, place.count)
                  << "\n  32-bit:     " << Hex(theirs, place.first, place.count);
}

INSTANTIATE_TEST_SUITE_P(Paths, StepBitsTest, ::testing::ValuesIn(wide::AllPaths()),
                         [](const auto& info) { return std::string(wide::NameOf(info.param)); });

} // namespace
