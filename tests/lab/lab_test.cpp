// SPDX-License-Identifier: MIT
// murvel-lab's run, readouts, states and lists, in process: every CSV value held against
// what the plain transcription of the step gives from the same start, on every path.
#include "lab/lab.h"

#include "platform/c_number.h"
#include "simulation/bodies.h"
#include "simulation/wide.h"
#include "tests/reference/reference_step.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

bool SameBits(long double a, long double b) {
    return std::memcmp(&a, &b, 10) == 0;
}

std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> out;
    std::stringstream in(line);
    std::string cell;
    while (std::getline(in, cell, ','))
        out.push_back(cell);
    return out;
}

long double Read(const std::string& text) {
    long double v = 0;
    EXPECT_TRUE(c_number::ReadExtended(text.c_str(), v)) << text;
    return v;
}

// The readouts written out from the table, as the columns are documented.
struct Expected {
    long double values[7];
    int inside;
    std::vector<int> bins;
};

Expected FromTable(int bins) {
    Expected e{};
    long double sum2 = 0, sum = 0, top = 0;
    long double speed[BodyCount + 1];
    for (int k = 2; k <= 25; ++k) {
        long double s2 = Bodies[k].vx * Bodies[k].vx + Bodies[k].vy * Bodies[k].vy;
        sum2 += s2;
        speed[k] = std::sqrt(s2);
        sum += speed[k];
        top = std::max(top, speed[k]);
        const Body& b = Bodies[k];
        e.inside += b.x >= 100 && b.x < 220 && b.y >= 20 && b.y < 300;
    }
    const long double height = 300 - Bodies[1].y;
    e.values[0] = height;
    e.values[1] = -Bodies[1].vy;
    e.values[2] = height - 10;
    e.values[3] = sum2 / 48;
    e.values[4] = sum / 24;
    e.values[5] = std::sqrt(sum2 / 24);
    e.values[6] = top;
    e.bins.assign(bins, 0);
    for (int k = 2; k <= 25 && bins; ++k) {
        int b = top > 0 ? static_cast<int>(speed[k] / top * bins) : 0;
        ++e.bins[std::min(b, bins - 1)];
    }
    return e;
}

void TableFrom(const lab::Motion& m) {
    for (int k = 1; k <= 25; ++k) {
        Bodies[k].x = m.x[k];
        Bodies[k].y = m.y[k];
        Bodies[k].vx = m.vx[k];
        Bodies[k].vy = m.vy[k];
    }
}

struct Case {
    uint32_t seed;
    const char* divisor;
    uint64_t preSteps; // steps of the transcription before the lab takes over (a state)
    uint64_t steps, every;
    int bins;
};

class LabOracle : public ::testing::TestWithParam<wide::Path> {
  protected:
    void SetUp() override {
        lab::SetVessel();
        if (GetParam() > wide::Widest())
            GTEST_SKIP() << "this processor has no " << wide::NameOf(GetParam()) << " path";
        wide::Use(GetParam());
    }
    void TearDown() override { wide::Use(wide::Widest()); }
};

// A cool gas, the window's own divisor, a hot gas that heats fast and one so fast that the
// bodies leave the vessel, from the layout and from states reached on the way.
const Case Cases[] = {
    {1, "150", 0, 6000, 500, 0},
    {7, "2.5", 0, 3000, 250, 6},
    {20261216, "150", 20000, 4000, 1000, 3},
    {3, "0.01", 0, 2000, 100, 4},
    {11, "1e-3", 500, 1500, 300, 0},
};

TEST_P(LabOracle, EverySampleEqualsTheTranscriptionsState) {
    for (const Case& c : Cases) {
        SCOPED_TRACE(std::string("seed ") + std::to_string(c.seed) + " divisor " + c.divisor);
        const long double divisor = *lab::ReadDivisor(c.divisor);
        lab::RunOrder order;
        order.start = lab::StartOf(c.seed, c.divisor, divisor);
        // A state part-way: the transcription's bodies after preSteps, as a loaded state.
        TableFrom(order.start.motion);
        for (uint64_t n = 0; n < c.preSteps; ++n)
            ReferenceStep();
        for (int k = 1; k <= 25; ++k) {
            order.start.motion.x[k] = Bodies[k].x;
            order.start.motion.y[k] = Bodies[k].y;
            order.start.motion.vx[k] = Bodies[k].vx;
            order.start.motion.vy[k] = Bodies[k].vy;
        }
        order.start.step = c.preSteps;
        order.steps = c.steps;
        order.every = c.every;
        order.bins = c.bins;
        lab::RunResult result;
        std::atomic<bool> stop{false};
        std::atomic<uint64_t> progress{0};
        ASSERT_TRUE(lab::Run(order, result, stop, progress));
        EXPECT_EQ(progress.load(), c.steps);

        std::stringstream rows(result.rows);
        std::string line;
        uint64_t done = 0;
        int sampled = 0;
        while (std::getline(rows, line)) {
            const auto cells = Split(line);
            ASSERT_EQ(cells.size(), 11u + c.bins) << line;
            EXPECT_EQ(cells[0], std::to_string(c.seed));
            EXPECT_EQ(cells[1], c.divisor);
            ASSERT_EQ(cells[2], std::to_string(c.preSteps + done));
            const Expected e = FromTable(c.bins);
            for (int i = 0; i < 7; ++i)
                EXPECT_TRUE(SameBits(Read(cells[3 + i]), e.values[i]))
                    << "step " << done << " column " << 3 + i << ": " << cells[3 + i] << " vs "
                    << lab::Hex(e.values[i]);
            EXPECT_EQ(cells[10], std::to_string(e.inside));
            for (int b = 0; b < c.bins; ++b)
                EXPECT_EQ(cells[11 + b], std::to_string(e.bins[b])) << "bin " << b + 1;
            ++sampled;
            for (uint64_t n = 0; n < c.every && done < c.steps; ++n, ++done)
                ReferenceStep();
        }
        EXPECT_EQ(sampled, static_cast<int>(c.steps / c.every + 1));
        // The final state is the transcription's, to the last bit.
        for (int k = 1; k <= 25; ++k) {
            EXPECT_TRUE(SameBits(result.end.motion.x[k], Bodies[k].x)) << k;
            EXPECT_TRUE(SameBits(result.end.motion.vy[k], Bodies[k].vy)) << k;
        }
        EXPECT_EQ(result.end.step, c.preSteps + c.steps);
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, LabOracle, ::testing::ValuesIn(wide::AllPaths()),
                         [](const auto& info) { return std::string(wide::NameOf(info.param)); });

TEST(LabNumbers, PrintedValuesReadBackToTheSameBits) {
    const long double values[] = {0.0L,
                                  -0.0L,
                                  1.0L / 3,
                                  0.001L,
                                  -2.5e-4000L,
                                  std::numeric_limits<long double>::max(),
                                  std::numeric_limits<long double>::min(),
                                  std::numeric_limits<long double>::denorm_min(),
                                  0x1p13300L,
                                  std::nextafter(150.0L, 200.0L)};
    for (long double v : values) {
        SCOPED_TRACE(lab::Hex(v));
        EXPECT_TRUE(SameBits(Read(lab::Number(v)), v)) << lab::Number(v);
        auto back = lab::ReadHex(lab::Hex(v));
        ASSERT_TRUE(back.has_value());
        EXPECT_TRUE(SameBits(*back, v));
    }
}

TEST(LabNumbers, HexFloatsAreTakenOnlyWhenExact) {
    struct {
        const char* text;
        bool taken;
        long double value;
    } cases[] = {
        {"0x1p+0", true, 1.0L},
        {"0xc.8p+4", true, 200.0L},
        {"-0x1.8p-1", true, -0.75L},
        {"0x0.0000000000000001p+0", true, 0x1p-64L},
        {"0xffffffffffffffffp+0", true, 18446744073709551615.0L},
        {"0x1ffffffffffffffffp+0", false, 0}, // 65 significant bits
        {"0x1p+16384", false, 0},             // beyond the format
        {"0x1p-16445", true, std::numeric_limits<long double>::denorm_min()},
        {"0x1p-16446", false, 0},   // below the smallest subnormal
        {"0x1.8p-16445", false, 0}, // between subnormals
        {"1.5", false, 0},
        {"0x", false, 0},
        {"0xp+1", false, 0},
        {"0x1p", false, 0},
        {"0x1p+1x", false, 0},
        {"0x1.2.3p+0", false, 0},
    };
    for (const auto& c : cases) {
        auto v = lab::ReadHex(c.text);
        EXPECT_EQ(v.has_value(), c.taken) << c.text;
        if (v && c.taken) {
            EXPECT_TRUE(SameBits(*v, c.value)) << c.text;
        }
    }
}

#ifndef _WIN32
// glibc's own %La writes the exact value too; the state reader takes its spelling.
TEST(LabNumbers, TheCLibrarysHexFloatsAreRead) {
    for (long double v : {1.0L / 3, -1e-300L, 123456.789L, 0x1p-16400L}) {
        char text[64];
        std::snprintf(text, sizeof text, "%La", v);
        auto back = lab::ReadHex(text);
        ASSERT_TRUE(back.has_value()) << text;
        EXPECT_TRUE(SameBits(*back, v)) << text;
    }
}
#endif

TEST(LabState, WrittenAndReadBackExactly) {
    lab::SetVessel();
    lab::State s = lab::StartOf(42, "2.5", 2.5L);
    s.step = 123456789012ULL;
    s.motion.vx[3] = -0.0L;
    s.motion.vy[4] = std::numeric_limits<long double>::denorm_min();
    s.motion.x[25] = std::numeric_limits<long double>::max();
    auto back = lab::ReadState(lab::StateText(s));
    ASSERT_TRUE(back.state.has_value()) << back.error;
    EXPECT_EQ(back.state->step, s.step);
    EXPECT_EQ(back.state->seed, 42u);
    EXPECT_EQ(back.state->divisor, "2.5");
    EXPECT_EQ(lab::Digest(back.state->motion), lab::Digest(s.motion));
    for (int k = 1; k <= 25; ++k)
        EXPECT_TRUE(SameBits(back.state->motion.vx[k], s.motion.vx[k]) &&
                    SameBits(back.state->motion.vy[k], s.motion.vy[k]) &&
                    SameBits(back.state->motion.x[k], s.motion.x[k]) &&
                    SameBits(back.state->motion.y[k], s.motion.y[k]))
            << k;
}

TEST(LabState, MalformedFilesAreNamedByTheirLine) {
    lab::SetVessel();
    const std::string good = lab::StateText(lab::StartOf(1, "150", 150));
    auto replaceLine = [&](int number, const std::string& with) {
        std::stringstream in(good);
        std::string out, line;
        for (int n = 1; std::getline(in, line); ++n)
            out += (n == number ? with : line) + "\n";
        return out;
    };
    auto firstLines = [&](int count) {
        std::stringstream in(good);
        std::string out, line;
        for (int n = 1; n <= count && std::getline(in, line); ++n)
            out += line + "\n";
        return out;
    };
    struct {
        std::string text;
        const char* error;
    } cases[] = {
        {"", "line 1: the state ends before the heading"},
        {replaceLine(1, "murvel-lab state 2"), "line 1: a state of version 2"},
        {replaceLine(1, "hello"), "line 1: not a murvel-lab state"},
        {replaceLine(2, "step -4"), "line 2: expected \"step N\""},
        {replaceLine(3, "seed 4294967296"), "line 3: expected \"seed S\""},
        {replaceLine(4, "divisor 0"), "line 4: expected \"divisor D\""},
        {replaceLine(7, "4 0x1p+0 0x1p+0 0x1p+0 0x1p+0"), "line 7: expected body 3"},
        {replaceLine(8, "4 0x1p+0 0x1p+0 0x1p+0"), "line 8: expected body 4"},
        {replaceLine(9, "5 0x1p+0 0x1p+0 1.5 0x1p+0"), "line 9: body 5 vx: \"1.5\""},
        {replaceLine(10, "6 0x1p+0 0x1ffffffffffffffffp+0 0x1p+0 0x1p+0"), "line 10: body 6 y"},
        {firstLines(20), "line 21: the state ends before body 17"},
        {good + "26 0x1p+0 0x1p+0 0x1p+0 0x1p+0\n", "line 30: nothing may follow body 25"},
    };
    for (const auto& c : cases) {
        auto r = lab::ReadState(c.text);
        EXPECT_FALSE(r.state.has_value()) << c.error;
        EXPECT_EQ(r.error.rfind(c.error, 0), 0u) << r.error << "\nwanted: " << c.error;
    }
    // Comments, blank lines and CR LF endings are fine.
    std::string dos = "# saved by hand\n\n";
    for (char ch : good)
        dos += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    EXPECT_TRUE(lab::ReadState(dos).state.has_value()) << lab::ReadState(dos).error;
}

TEST(LabState, TheDigestSeesEveryBitOfEveryValue) {
    lab::SetVessel();
    const lab::State s = lab::StartOf(5, "150", 150);
    const uint64_t digest = lab::Digest(s.motion);
    for (int k = 1; k <= 25; ++k)
        for (int v = 0; v < 4; ++v)
            for (int bit = 0; bit < 80; ++bit) {
                lab::Motion m = s.motion;
                long double* values[] = {&m.x[k], &m.y[k], &m.vx[k], &m.vy[k]};
                reinterpret_cast<unsigned char*>(values[v])[bit / 8] ^= 1 << (bit % 8);
                ASSERT_NE(lab::Digest(m), digest)
                    << "body " << k << " value " << v << " bit " << bit;
            }
}

TEST(LabDivisor, ReadsAsTheWindowsBoxDoesInAnyLocale) {
    const char* texts[] = {
        "150", "2.5", "1e-3", "0.1", "1E+2", " 7 ", "3.14159265358979323846264", "1e-4000"};
    for (const char* t : texts) {
        auto lab = lab::ReadDivisor(t);
        ASSERT_TRUE(lab.has_value()) << t;
        for (char separator : {'.', ','}) {
            DecimalSeparator = separator;
            auto box = ParseSpeedDivisor(t);
            ASSERT_TRUE(box.has_value()) << t << " with " << separator;
            EXPECT_TRUE(SameBits(*lab, *box)) << t << " with " << separator;
        }
        DecimalSeparator = '.';
    }
    for (const char* t :
         {"0", "-1", "0.0", "abc", "1,5", "inf", "nan", "1e99999", "", "1e", "0x10", "1e-99999"})
        EXPECT_FALSE(lab::ReadDivisor(t).has_value()) << t;
}

TEST(LabLists, SeedsAndDivisorsAsListsAndRanges) {
    EXPECT_EQ(lab::ReadSeeds("1-5").seeds, (std::vector<uint32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(lab::ReadSeeds("9,3,4-6:2,4294967295").seeds,
              (std::vector<uint32_t>{9, 3, 4, 6, 4294967295u}));
    for (const char* bad :
         {"", "1,,2", "5-1", "-3", "1-", "1-5:0", "1-5:", "4294967296", "x", "1.5"})
        EXPECT_FALSE(lab::ReadSeeds(bad).error.empty()) << bad;

    auto texts = [](const char* list) {
        std::vector<std::string> out;
        for (const auto& d : lab::ReadDivisors(list).divisors)
            out.push_back(d.text);
        return out;
    };
    EXPECT_EQ(texts("50,150,300"), (std::vector<std::string>{"50", "150", "300"}));
    EXPECT_EQ(texts("50-300:50"),
              (std::vector<std::string>{"50", "100", "150", "200", "250", "300"}));
    EXPECT_EQ(texts("0.1-0.3:0.1"), (std::vector<std::string>{"0.1", "0.2", "0.3"}));
    EXPECT_EQ(texts("1e-3-3e-3:1e-3"), (std::vector<std::string>{"0.001", "0.002", "0.003"}));
    EXPECT_EQ(texts("2-4"), (std::vector<std::string>{"2", "3", "4"}));
    // Each member is read as its own text: 0.3 is the box's 0.3, not 0.1 + 2 x 0.1.
    EXPECT_TRUE(
        SameBits(lab::ReadDivisors("0.1-0.3:0.1").divisors[2].value, *lab::ReadDivisor("0.3")));
    for (const char* bad : {"0", "0-2", "3-1", "1-2:0", "a-b", "1,", "150,-5", "1-2:"})
        EXPECT_FALSE(lab::ReadDivisors(bad).error.empty()) << bad;
}

TEST(LabLists, TheSharesInOrderAreTheWhole) {
    for (size_t total : {0, 1, 5, 16, 100, 999})
        for (int count : {1, 2, 3, 7, 16, 200}) {
            size_t at = 0;
            for (int i = 1; i <= count; ++i) {
                const lab::Share s = lab::ShareOf(total, i, count);
                ASSERT_EQ(s.first, at) << total << " " << i << "/" << count;
                ASSERT_LE(s.first, s.last);
                // Fair: no share more than one run larger than another.
                ASSERT_LE(s.last - s.first, total / count + 1);
                at = s.last;
            }
            EXPECT_EQ(at, total);
        }
}

} // namespace
