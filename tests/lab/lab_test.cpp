// SPDX-License-Identifier: MIT
// murvel-lab's run, readouts, states and lists, in process: every CSV value held against
// what the plain transcription of the step gives from the same start, on every path.
#include "lab/lab.h"

#include "platform/c_number.h"
#include "simulation/bodies.h"
#include "simulation/wide.h"
#include "tests/lab/on_every_path.h"
#include "tests/reference/reference_step.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Compares the 10 bytes an x87 extended value uses and leaves out the padding after them, whose
// content is arbitrary. Unlike ==, this tells -0 from 0 and finds a NaN equal to the same NaN.
bool SameBits(long double a, long double b) {
    return std::memcmp(&a, &b, 10) == 0;
}

// An empty cell between commas is kept, but one after a trailing comma is not: "a,,b" gives three
// cells and "a," gives one.
std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> out;
    std::stringstream in(line);
    std::string cell;
    while (std::getline(in, cell, ','))
        out.push_back(cell);
    return out;
}

// A text that cannot be read fails the test without stopping it, and the caller goes on with
// whatever v then holds.
long double Read(const std::string& text) {
    long double v = 0;
    EXPECT_TRUE(c_number::ReadExtended(text.c_str(), v)) << text;
    return v;
}

// The readouts written out from the table, as the columns are documented.
struct Expected {
    // In the order of CSV cells 4 to 10, so values[i] is held against cells[4 + i].
    long double values[7];
    int inside;
    std::vector<int> bins;
};

// Recomputes one row's readouts from the global Bodies, which ReferenceStep moves on. The sums run
// in index order and the formulas are kept as they are because the callers compare bits:
// regrouping a sum could change the last one. With bins at 0 the histogram stays empty.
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
        // Half-open on both axes: a particle at x = 100 counts as inside, one at x = 220 or y =
        // 300 does not.
        e.inside += b.x >= 100 && b.x < 220 && b.y >= 20 && b.y < 300;
    }
    // y grows downwards and the floor is at 300, so heights are taken from 300 and the piston's
    // velocity changes sign to count upwards. The 10 taken off below is the plate: a piston at y =
    // 201 has height 99 and a gas 89 high.
    const long double height = 300 - Bodies[1].y;
    e.values[0] = height;
    e.values[1] = -Bodies[1].vy;
    e.values[2] = height - 10;
    // Half the mean square speed of the 24 particles, that is, the mean square of one velocity
    // component.
    e.values[3] = sum2 / 48;
    e.values[4] = sum / 24;
    e.values[5] = std::sqrt(sum2 / 24);
    e.values[6] = top;
    // Fixed edges: bin floor(u * bins / 3) of u, the speed in units of the rms speed.
    e.bins.assign(bins, 0);
    for (int k = 2; k <= 25 && bins; ++k) {
        // With 6 bins a speed of 1.2 rms gives 1.2 * 6 / 3 = 2.4 and falls in bin 2, which spans
        // 1.0 to 1.5 rms.
        int b = static_cast<int>(speed[k] / e.values[5] * bins / 3);
        // The last bin is open upwards. One fast particle among 24 can reach almost 4.9 rms, which
        // would be index 9 of 6 without the min.
        ++e.bins[std::min(b, bins - 1)];
    }
    return e;
}

// Sets the start for ReferenceStep and FromTable, which both work on the global Bodies. A test
// must call this before it steps, or it goes on from the state an earlier test left.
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
    // Kept as text because each row must repeat the divisor as it was given, "1e-3" and not 0.001.
    const char* divisor;
    uint64_t preSteps; // steps of the transcription before the lab takes over (a state)
    // In each case below, steps is a multiple of every, which the count of rows in the test relies
    // on.
    uint64_t steps, every;
    int bins;
};

using LabOracle = OnEveryPath;

// A cool gas, the window's own divisor, a hot gas that heats fast and one so fast that the
// bodies leave the vessel, from the layout and from states reached on the way.
const Case Cases[] = {
    {1, "150", 0, 6000, 500, 0},
    {7, "2.5", 0, 3000, 250, 6},
    {20261216, "150", 20000, 4000, 1000, 3},
    {3, "0.01", 0, 2000, 100, 4},
    {11, "1e-3", 500, 1500, 300, 0},
};

// Steps the transcription beside the rows the lab has written: each row is checked against Bodies,
// then Bodies move on by one interval to the next row's state.
TEST_P(LabOracle, EverySampleEqualsTheTranscriptionsState) {
    for (const Case& c : Cases) {
        SCOPED_TRACE(std::string("seed ") + std::to_string(c.seed) + " divisor " + c.divisor);
        const long double divisor = *lab::ReadDivisor(c.divisor);
        lab::RunOrder order;
        order.start = lab::StartOf(c.seed, c.divisor, divisor);
        // A state part-way: the transcription's bodies after preSteps, as a loaded state.
        TableFrom(order.start.motion);
        // Advances the transcription alone. The third case hands the lab a state 20000 steps in,
        // so a run that starts from a loaded state is covered as well as one from the layout.
        for (uint64_t n = 0; n < c.preSteps; ++n)
            ReferenceStep();
        for (int k = 1; k <= 25; ++k) {
            order.start.motion.x[k] = Bodies[k].x;
            order.start.motion.y[k] = Bodies[k].y;
            order.start.motion.vx[k] = Bodies[k].vx;
            order.start.motion.vy[k] = Bodies[k].vy;
        }
        // The step column counts from here: with preSteps 20000 and every 1000 the rows read
        // 20000, 21000 and so on.
        order.start.step = c.preSteps;
        order.steps = c.steps;
        order.every = c.every;
        order.bins = c.bins;
        lab::RunResult result;
        std::atomic<bool> stop{false};
        std::atomic<uint64_t> progress{0};
        // Bodies still hold the start state here and the first row is compared with them, so this
        // test needs Run to leave that table as it is.
        ASSERT_TRUE(lab::Run(order, result, stop, progress));
        EXPECT_EQ(progress.load(), c.steps);

        std::stringstream rows(result.rows);
        std::string line;
        uint64_t done = 0;
        int sampled = 0;
        while (std::getline(rows, line)) {
            const auto cells = Split(line);
            // Twelve fixed cells, then a count and an expectation for each speed bin and the same
            // for each energy bin. Six bins make 36 cells.
            ASSERT_EQ(cells.size(), 12u + 4 * c.bins) << line;
            EXPECT_EQ(cells[0], "1") << "a single run is run 1";
            EXPECT_EQ(cells[1], std::to_string(c.seed));
            EXPECT_EQ(cells[2], c.divisor);
            ASSERT_EQ(cells[3], std::to_string(c.preSteps + done));
            const Expected e = FromTable(c.bins);
            for (int i = 0; i < 7; ++i)
                EXPECT_TRUE(SameBits(Read(cells[4 + i]), e.values[i]))
                    << "step " << done << " column " << 4 + i << ": " << cells[4 + i] << " vs "
                    << lab::Hex(e.values[i]);
            EXPECT_EQ(cells[11], std::to_string(e.inside));
            // The stride of two steps over the expected value that follows each count. The energy
            // bins come after the speed bins and are not checked here.
            for (int b = 0; b < c.bins; ++b)
                EXPECT_EQ(cells[12 + 2 * b], std::to_string(e.bins[b])) << "bin " << b + 1;
            ++sampled;
            // The row is checked before these steps, so the first row is the start itself. After
            // the last row done equals steps and nothing more runs, which leaves Bodies at the
            // final state for the checks below.
            for (uint64_t n = 0; n < c.every && done < c.steps; ++n, ++done)
                ReferenceStep();
        }
        // One more row than there are intervals, for the start: 3000 steps every 250 give 13.
        EXPECT_EQ(sampled, static_cast<int>(c.steps / c.every + 1));
        // The final state is the transcription's, to the last bit.
        for (int k = 1; k <= 25; ++k) {
            EXPECT_TRUE(SameBits(result.end.motion.x[k], Bodies[k].x)) << k;
            EXPECT_TRUE(SameBits(result.end.motion.vy[k], Bodies[k].vy)) << k;
        }
        EXPECT_EQ(result.end.step, c.preSteps + c.steps);
    }
}

// Makes one instance of every LabOracle test for each path AllPaths() returns, with the path's
// name in the test's name.
INSTANTIATE_TEST_SUITE_P(Paths, LabOracle, ::testing::ValuesIn(wide::AllPaths()),
                         [](const auto& info) { return std::string(wide::NameOf(info.param)); });

TEST(LabNumbers, PrintedValuesReadBackToTheSameBits) {
    // Chosen to catch a conversion that loses range or digits: a signed zero, 1/3 with its endless
    // expansion, values far outside double's range, the format's extremes, and the neighbour of
    // 150, which differs from it in the last bit alone.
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

// A text is taken only if the 64-bit significand and the exponent range hold it without rounding.
// 0xc.8p+4 is 12.5 * 16 = 200, and sixteen F digits fill the significand exactly; a 65th
// significant bit is refused and not rounded.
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
        // EXPECT_EQ does not stop the test, so v is checked again before it is dereferenced.
        if (v && c.taken) {
            EXPECT_TRUE(SameBits(*v, c.value)) << c.text;
        }
    }
}

#ifndef _WIN32
// glibc's own %La writes the exact value too; the state reader takes its spelling.
TEST(LabNumbers, TheCLibrarysHexFloatsAreRead) {
    // The last value is subnormal in the extended format, whose smallest normal number is
    // 2^-16382.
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
    // Larger than 32 bits hold, so a step count cut to 32 bits would show. The values set below do
    // the same for a lost sign of zero, for subnormals and for the top of the range.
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
    // Gives the good state with one line swapped, counting from 1 as the error messages do, so
    // each case has a single fault and a known place for it.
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
        // rfind with position 0 matches only at the start, so the table gives the beginning of a
        // message and the reader may add detail after it.
        EXPECT_EQ(r.error.rfind(c.error, 0), 0u) << r.error << "\nwanted: " << c.error;
    }
    // Comments, blank lines and CR LF endings are fine.
    std::string dos = "# saved by hand\n\n";
    // Turns each LF into CR LF and leaves every other character alone.
    for (char ch : good)
        dos += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    EXPECT_TRUE(lab::ReadState(dos).state.has_value()) << lab::ReadState(dos).error;
}

// Flips one bit at a time, 25 bodies * 4 values * 80 bits = 8000 changes, and each must give
// another digest.
TEST(LabState, TheDigestSeesEveryBitOfEveryValue) {
    lab::SetVessel();
    const lab::State s = lab::StartOf(5, "150", 150);
    const uint64_t digest = lab::Digest(s.motion);
    for (int k = 1; k <= 25; ++k)
        for (int v = 0; v < 4; ++v)
            for (int bit = 0; bit < 80; ++bit) {
                // A fresh copy for every flip, so the motions compared differ in exactly one bit.
                lab::Motion m = s.motion;
                long double* values[] = {&m.x[k], &m.y[k], &m.vx[k], &m.vy[k]};
                // Bit 79 is byte 9 with mask 0x80, the sign. The loop ends there because the bytes
                // beyond the tenth are padding and no part of the value.
                reinterpret_cast<unsigned char*>(values[v])[bit / 8] ^= 1 << (bit % 8);
                ASSERT_NE(lab::Digest(m), digest)
                    << "body " << k << " value " << v << " bit " << bit;
            }
}

TEST(LabDivisor, ReadsAsTheWindowsBoxDoesInAnyLocale) {
    const char* texts[] = {
        "150", "2.5", "1e-3", "0.1", "1E+2", " 7 ", "3.14159265358979323846264", "1e-4000"};
    for (const char* t : texts) {
        // The variable may share its name with the namespace: lookup of a name before :: passes
        // over variables.
        auto lab = lab::ReadDivisor(t);
        ASSERT_TRUE(lab.has_value()) << t;
        for (char separator : {'.', ','}) {
            // ParseSpeedDivisor is run under both settings of this global, with the same dotted
            // text, and must agree with the lab's reader to the last bit.
            DecimalSeparator = separator;
            auto box = ParseSpeedDivisor(t);
            ASSERT_TRUE(box.has_value()) << t << " with " << separator;
            EXPECT_TRUE(SameBits(*lab, *box)) << t << " with " << separator;
        }
        // The separator is global, so it is put back before other tests read numbers.
        DecimalSeparator = '.';
    }
    // "1e-99999" is positive as written but too small for the format, so it is refused like a
    // zero; "1e-4000" above still fits.
    for (const char* t :
         {"0", "-1", "0.0", "abc", "1,5", "inf", "nan", "1e99999", "", "1e", "0x10", "1e-99999"})
        EXPECT_FALSE(lab::ReadDivisor(t).has_value()) << t;
}

TEST(LabLists, SeedsAndDivisorsAsListsAndRanges) {
    // Members keep the order they are written in and are not sorted. A range includes its end when
    // a step lands on it: 4-6:2 is 4 and 6.
    EXPECT_EQ(lab::ReadSeeds("1-5").seeds, (std::vector<uint32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(lab::ReadSeeds("9,3,4-6:2,4294967295").seeds,
              (std::vector<uint32_t>{9, 3, 4, 6, 4294967295u}));
    // 4294967296 is one more than a 32-bit seed can hold.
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
    // The hyphen serves as exponent sign and as range mark: this is 1e-3 to 3e-3 in steps of 1e-3.
    // The members come out in plain decimal form.
    EXPECT_EQ(texts("1e-3-3e-3:1e-3"), (std::vector<std::string>{"0.001", "0.002", "0.003"}));
    EXPECT_EQ(texts("2-4"), (std::vector<std::string>{"2", "3", "4"}));
    // Each member is read as its own text: 0.3 is the box's 0.3, not 0.1 + 2 x 0.1.
    EXPECT_TRUE(
        SameBits(lab::ReadDivisors("0.1-0.3:0.1").divisors[2].value, *lab::ReadDivisor("0.3")));
    for (const char* bad : {"0", "0-2", "3-1", "1-2:0", "a-b", "1,", "150,-5", "1-2:"})
        EXPECT_FALSE(lab::ReadDivisors(bad).error.empty()) << bad;
}

// Shares are numbered from 1 and are half-open, first included and last not. Each must begin where
// the one before ended and the last must end at total, so no run is left out or done twice. With
// more shares than runs, some are empty.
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

namespace {

// A quiet gas: every particle inside the vessel at a moderate speed, the piston at rest
// above them.
lab::Motion QuietGas() {
    // Particles lie at x 102 to 122 and y 220 to 232, well below the piston, so no flag is set and
    // each regime case starts from a state where only its own change counts.
    lab::Motion m{};
    m.x[1] = 100;
    m.y[1] = 201;
    for (int k = 2; k <= 25; ++k) {
        m.x[k] = 102 + 4 * (k % 6);
        m.y[k] = 220 + 3 * (k / 6);
        m.vx[k] = 0.01L * (k % 5 + 1);
        m.vy[k] = -0.007L * (k % 3 + 1);
    }
    return m;
}

// The particles packed in two rows on the floor, the piston on them (the gas 25 high), every
// velocity component Numerator / Denominator times 10^-4 (an rms speed of sqrt(2) times that).
template <int Numerator, int Denominator> void Packed(lab::Motion& m) {
    // The gas is 300 - 265 - 10 = 25 high. Bodies 2 to 13 form the row at y = 275 and 14 to 25 the
    // row at y = 285, each from x = 100 to 210.
    m.y[1] = 265;
    for (int k = 2; k <= 25; ++k) {
        m.x[k] = 100 + 10 * ((k - 2) % 12);
        m.y[k] = 275 + 10 * ((k - 2) / 12);
        // The long double factor comes first, so Numerator / Denominator is never an integer
        // division. Packed<3, 4> gives components of 7.5e-5 and an rms speed of about 1.06e-4.
        m.vx[k] = m.vy[k] = 1e-4L * Numerator / Denominator;
    }
}

} // namespace

TEST(LabRegimes, EachFlagIsDecidedByItsOwnRule) {
    lab::SetVessel();
    struct Flags {
        const char* what;
        // A plain function pointer, which takes both the lambdas without captures and the
        // instances of Packed.
        void (*change)(lab::Motion&);
        bool jammed, escaped, pistonOutside, underflow;
    };
    const Flags cases[] = {
        {"a quiet gas", [](lab::Motion&) {}, false, false, false, false},
        {"packed under the piston and cold", Packed<1, 10>, true, false, false, false},
        {"packed at rest", Packed<0, 1>, true, false, false, false},
        {"packed but warm", Packed<1, 1>, false, false, false, false},
        {"packed, just too warm to jam", Packed<3, 4>, false, false, false, false},
        {"cold but not packed",
         [](lab::Motion& m) {
             for (int k = 2; k <= 25; ++k)
                 m.vx[k] = m.vy[k] = 1e-6L;
         },
         false, false, false, false},
        {"cold, the gas exactly 30 high",
         [](lab::Motion& m) {
             Packed<1, 10>(m);
             // 300 - 260 - 10 is exactly 30, and this cold gas no longer counts as jammed, so the
             // height limit itself is excluded.
             m.y[1] = 260;
         },
         false, false, false, false},
        {"a particle left of the vessel", [](lab::Motion& m) { m.x[9] = 99.5L; }, false, true,
         false, false},
        {"a particle on the floor's line", [](lab::Motion& m) { m.y[9] = 300; }, false, true, false,
         false},
        {"the piston above the top", [](lab::Motion& m) { m.y[1] = 19.75L; }, false, false, true,
         false},
        {"the piston's plate through the floor", [](lab::Motion& m) { m.y[1] = 290.5L; }, false,
         false, true, false},
        {"the piston's plate on the floor", [](lab::Motion& m) { m.y[1] = 290; }, false, false,
         false, false},
        {"the piston past the top by less than its step",
         [](lab::Motion& m) {
             // The top is at 20. The piston is past it by 0.0005, less than the 0.001 it moves in
             // one step, and that is allowed; the next case is past it by 0.002 and is flagged.
             m.y[1] = 19.9995L;
             m.vy[1] = -0.001L;
         },
         false, false, false, false},
        {"the piston past the top by more than its step",
         [](lab::Motion& m) {
             m.y[1] = 19.998L;
             m.vy[1] = -0.001L;
         },
         false, false, true, false},
        {"the piston past the floor's limit by less than its step",
         [](lab::Motion& m) {
             // The floor's limit for the piston is 290, its plate of 10 above 300. It is past that
             // by 0.0005 with a step of 0.001.
             m.y[1] = 290.0005L;
             m.vy[1] = 0.001L;
         },
         false, false, false, false},
        {"a piston far above the vessel", [](lab::Motion& m) { m.y[1] = -302; }, false, false, true,
         false},
        {"a piston far above the vessel and faster still",
         [](lab::Motion& m) {
             // 322 past the top is less than a step of 1000, yet it is flagged: the allowance for
             // speed has a ceiling.
             m.y[1] = -302;
             m.vy[1] = -1000;
         },
         false, false, true, false},
        {"a fast piston just past the top",
         [](lab::Motion& m) {
             // 9 past the top, within both the step of 30 and the plate's 10. The next case is
             // 10.1 past and is flagged at the same speed, so the allowance is the smaller of the
             // two.
             m.y[1] = 11;
             m.vy[1] = -30;
         },
         false, false, false, false},
        {"a fast piston past the top by more than its plate",
         [](lab::Motion& m) {
             m.y[1] = 9.9L;
             m.vy[1] = -30;
         },
         false, false, true, false},
        {"a component whose square is no normal number",
         [](lab::Motion& m) { m.vx[4] = 0x1p-8192L; }, false, false, false, true},
        {"the piston's component too", [](lab::Motion& m) { m.vy[1] = -1e-3000L; }, false, false,
         false, true},
        {"a square still normal", [](lab::Motion& m) { m.vx[4] = 0x1p-8191L; }, false, false, false,
         false},
        {"a jammed gas in underflow",
         [](lab::Motion& m) {
             // The cold speeds are replaced by ones whose squares, near 1e-6018, are far below the
             // smallest normal number. Both flags must be set, so neither rule may hide the other.
             Packed<1, 10>(m);
             for (int k = 2; k <= 25; ++k)
                 m.vx[k] = m.vy[k] = 1e-3009L;
         },
         true, false, false, true},
    };
    for (const Flags& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case changes its own fresh copy, so nothing carries over from the case before.
        lab::Motion m = QuietGas();
        c.change(m);
        const lab::Readouts r = lab::ReadOut(m, 0);
        EXPECT_EQ(r.jammed, c.jammed);
        EXPECT_EQ(r.escaped, c.escaped);
        EXPECT_EQ(r.pistonOutside, c.pistonOutside);
        EXPECT_EQ(r.underflow, c.underflow);
    }
}

// Speeds near the limit the step holds values within: their squares overflow the format,
// yet the speeds and the histograms come out finite and in place.
TEST(LabReadouts, HotGasesGiveFiniteSpeedsAndWholeHistograms) {
    lab::SetVessel();
    lab::Motion m = QuietGas();
    for (int k = 2; k <= 25; ++k) {
        // Squares reach about 2^26400, while the format ends at 2^16384. Speeds have to be scaled
        // before they are squared, or they come out infinite.
        m.vx[k] = std::ldexp(static_cast<long double>(k), 13200);
        m.vy[k] = -m.vx[k];
    }
    const lab::Readouts r = lab::ReadOut(m, lab::Histogram{6, 0});
    EXPECT_TRUE(std::isfinite(r.speedMax));
    EXPECT_TRUE(std::isfinite(r.speedMean));
    EXPECT_TRUE(std::isfinite(r.speedRms));
    // The largest speed is 25 * 2^13200 * sqrt(2), to the last bits of the scaling.
    const long double top = std::ldexp(25 * std::sqrt(2.0L), 13200);
    // Doubles next to 1 are more than 1e-18 away, so the quotient must round to exactly 1.0 as a
    // double.
    EXPECT_NEAR(static_cast<double>(r.speedMax / top), 1.0, 1e-18);
    int speeds = 0, energies = 0;
    // Every particle must land in some bin. An infinite or NaN speed on the way would lose or
    // misplace it.
    for (int b : r.bins)
        speeds += b;
    for (int b : r.energyBins)
        energies += b;
    EXPECT_EQ(speeds, 24);
    EXPECT_EQ(energies, 24);
}

// The expectations beside the counts: the 2D Maxwell-Boltzmann distribution, the speeds'
// Rayleigh law and the energies' exponential one, at the row's temperature.
TEST(LabReadouts, HistogramsHaveFixedEdgesAndTheMaxwellBoltzmannExpectation) {
    lab::SetVessel();
    const lab::Motion m = QuietGas();
    // A maximum of 0 puts the edges in units of the row's own rms speed and temperature; a
    // positive one fixes them at that speed and at its energy max * max / 2.
    for (long double max : {0.0L, 0.05L}) {
        SCOPED_TRACE(static_cast<double>(max));
        const lab::Readouts r = lab::ReadOut(m, lab::Histogram{8, max});
        const long double T = r.temperature;
        long double total = 0, energyTotal = 0;
        for (int b = 0; b < 8; ++b) {
            // The bin's lower and upper edge as fractions of the full scale.
            const double a = (b) / 8.0, z = (b + 1) / 8.0;
            // Shares above an edge, from the C library's exp: close, not to the last bit.
            double above, beyond, eAbove, eBeyond;
            if (max > 0) {
                const double v = static_cast<double>(max), t = static_cast<double>(T);
                // The share of particles faster than v is exp(-v * v / 2T), and the share with
                // more energy than E is exp(-E / T). A bin expects the difference between its two
                // edges; the last bin has no upper edge, so nothing is taken off.
                above = std::exp(-(a * v) * (a * v) / (2 * t));
                beyond = b == 7 ? 0 : std::exp(-(z * v) * (z * v) / (2 * t));
                eAbove = std::exp(-a * v * v / 2 / t);
                eBeyond = b == 7 ? 0 : std::exp(-z * v * v / 2 / t);
            } else {
                // The full scale is 3 rms for speeds and 9 T for energies, and since rms squared
                // is 2T, the temperature cancels. Bin 0 of 8 expects 24 * (1 - exp(-0.140625)),
                // about 3.15 particles by speed, and 24 * (1 - exp(-1.125)), about 16.2 by energy.
                above = std::exp(-(3 * a) * (3 * a));
                beyond = b == 7 ? 0 : std::exp(-(3 * z) * (3 * z));
                eAbove = std::exp(-9 * a);
                eBeyond = b == 7 ? 0 : std::exp(-9 * z);
            }
            EXPECT_NEAR(static_cast<double>(r.expected[b]), 24 * (above - beyond), 1e-12) << b;
            EXPECT_NEAR(static_cast<double>(r.energyExpected[b]), 24 * (eAbove - eBeyond), 1e-12)
                << b;
            total += r.expected[b];
            energyTotal += r.energyExpected[b];
        }
        // Finer than the spacing of doubles near 24, so the sum must round to exactly 24.
        EXPECT_NEAR(static_cast<double>(total), 24, 1e-15);
        EXPECT_NEAR(static_cast<double>(energyTotal), 24, 1e-15);
        // The counts by the edges, each particle placed by hand.
        std::vector<int> bins(8, 0), energyBins(8, 0);
        for (int k = 2; k <= 25; ++k) {
            const long double s = std::sqrt(m.vx[k] * m.vx[k] + m.vy[k] * m.vy[k]);
            const long double u = max > 0 ? s / max : s / r.speedRms / 3;
            // In both scalings e is the square of u, so a particle at half the full speed stands
            // at a quarter of the energy scale.
            const long double e = max > 0 ? (s * s / 2) / (max * max / 2) : s * s / (2 * T) / 9;
            // Some particles are faster than 0.05, such as body 14 at about 0.054: 8 * 1.08 is
            // index 8, which the min brings back to the open last bin.
            ++bins[std::min(7, static_cast<int>(u * 8))];
            ++energyBins[std::min(7, static_cast<int>(e * 8))];
        }
        EXPECT_EQ(r.bins, bins);
        EXPECT_EQ(r.energyBins, energyBins);
    }
    // Four bins over 3 rms are 0.75 wide, so the last opens at 2.25 rms; over 9 T they are 2.25
    // wide and the last opens at 6.75 T.
    const std::string header = lab::CsvHeader(lab::StandardColumns(), lab::Histogram{4, 0});
    EXPECT_NE(header.find(",speed_0rms_0.75rms,speed_0rms_0.75rms_expected,"), std::string::npos)
        << header;
    EXPECT_NE(header.find(",speed_2.25rms_up,"), std::string::npos) << header;
    EXPECT_NE(header.find(",energy_6.75T_up,energy_6.75T_up_expected\n"), std::string::npos)
        << header;
    EXPECT_NE(
        lab::CsvHeader(lab::StandardColumns(), lab::Histogram{2, 0.5L}).find(",speed_0.25_up,"),
        std::string::npos);
}

// The summary's spread against a two-pass computation of the same samples.
TEST(LabSummary, SpreadIsMeanFinalDeviationBatchErrorAndRange) {
    struct Series {
        const char* what;
        std::vector<long double> values;
    };
    // The 37 samples of ramp do not divide evenly into 10 batches. Those of hot fit the format,
    // and so does their sum, but their squares do not.
    std::vector<long double> ramp, hot;
    for (int i = 0; i < 37; ++i)
        ramp.push_back(3 + 0.25L * i + (i % 3) * 0.125L);
    for (int i = 0; i < 25; ++i)
        hot.push_back(std::ldexp(1.0L + i % 4, 16000) * (i % 2 ? 1 : -1));
    const Series cases[] = {{"a ramp in 10 batches", ramp},
                            {"three samples, three batches", {1, 2, 4}},
                            {"near the format's top", hot}};
    for (const Series& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t n = c.values.size();
        // The count is given in advance, as a sample's batch depends on it, so exactly n values
        // must follow.
        lab::Spread spread(n);
        for (long double v : c.values)
            spread.Add(v);
        // Text() begins with a comma, ready to follow other cells; substr(1) drops it so that
        // Split gives no empty first cell.
        const auto cells = Split(spread.Text().substr(1));
        ASSERT_EQ(cells.size(), 6u);
        long double sum = 0;
        for (long double v : c.values)
            sum += v;
        const long double mean = sum / n;
        // The mean, the final value and the range exactly; the rest to rounding.
        EXPECT_TRUE(SameBits(Read(cells[0]), mean));
        EXPECT_TRUE(SameBits(Read(cells[1]), c.values.back()));
        EXPECT_TRUE(SameBits(Read(cells[4]), *std::min_element(c.values.begin(), c.values.end())));
        EXPECT_TRUE(SameBits(Read(cells[5]), *std::max_element(c.values.begin(), c.values.end())));
        // A power of two above |mean|, so dividing by it only moves the exponent and the squares
        // stay in range. For 1, 2, 4 the mean is 2.33, ilogb(3.33) is 1 and the scale is 4. The +
        // 1 keeps ilogb away from zero.
        const long double scale = std::ldexp(1.0L, std::ilogb(std::fabs(mean) + 1) + 1);
        long double sq = 0;
        for (long double v : c.values)
            sq += (v / scale - mean / scale) * (v / scale - mean / scale);
        // Divided by n - 1, the sample deviation: for 1, 2, 4 it is sqrt(4.667 / 2), about 1.53.
        const long double sd = std::sqrt(sq / (n - 1)) * scale;
        EXPECT_NEAR(static_cast<double>(Read(cells[2]) / sd), 1.0, 1e-15);
        // Never more batches than samples, so no batch is empty and no count below is zero.
        const size_t batches = std::min<size_t>(10, n);
        // Sample i in batch i * batches / n.
        std::vector<long double> means(batches, 0), counts(batches, 0);
        for (size_t i = 0; i < n; ++i) {
            // Integer division spreads the remainder: of 37 samples, 0 to 3 go to batch 0 and 4 to
            // 7 to batch 1, and every batch gets 3 or 4.
            means[i * batches / n] += c.values[i] / scale;
            ++counts[i * batches / n];
        }
        for (size_t b = 0; b < batches; ++b)
            means[b] /= counts[b];
        long double m = 0, v = 0;
        for (long double x : means)
            m += x;
        m /= batches;
        for (long double x : means)
            v += (x - m) * (x - m);
        // The standard error of the mean, from how far the batch means scatter. Successive samples
        // of a run depend on each other, which the deviation of single samples would not show.
        const long double se = std::sqrt(v / (batches - 1) / batches) * scale;
        EXPECT_NEAR(static_cast<double>(Read(cells[3]) / se), 1.0, 1e-15);
    }
    // One sample has no deviation and one batch has no error, so those two cells read nan while
    // the others all give the sample.
    lab::Spread one(1);
    one.Add(5);
    EXPECT_EQ(one.Text(), ",5,5,nan,nan,5,5");
}

// Every column, the step's events among them, against the same readouts of the
// transcription's states and of its events, told by the same rules: row for row, to the
// last digit, on every path. And the gas's energy budget from the same events: its change
// over each interval is the gain less what the contacts took, to the rounding of the sums.
TEST_P(LabOracle, EventsAndTheEnergyBudgetEqualTheTranscriptions) {
    const auto all = lab::ReadColumns("all");
    ASSERT_TRUE(all.error.empty());
    for (const Case& c : Cases) {
        SCOPED_TRACE(std::string("seed ") + std::to_string(c.seed) + " divisor " + c.divisor);
        lab::RunOrder order;
        // The case's preSteps play no part here: both sides begin from the motion StartOf gives.
        order.start = lab::StartOf(c.seed, c.divisor, *lab::ReadDivisor(c.divisor));
        order.steps = c.steps;
        order.every = c.every;
        order.bins = c.bins;
        order.columns = all.columns;
        lab::RunResult result;
        std::atomic<bool> stop{false};
        std::atomic<uint64_t> progress{0};
        ASSERT_TRUE(lab::Run(order, result, stop, progress));

        TableFrom(order.start.motion);
        std::string rows;
        // Gathers the transcription's events since the last row. It is empty for the first row,
        // which has no interval before it.
        lab::Interval interval;
        long double before = 0;
        for (uint64_t done = 0;;) {
            lab::Motion m{};
            for (int k = 1; k <= 25; ++k) {
                m.x[k] = Bodies[k].x;
                m.y[k] = Bodies[k].y;
                m.vx[k] = Bodies[k].vx;
                m.vy[k] = Bodies[k].vy;
            }
            lab::Readouts r = lab::ReadOut(m, lab::Histogram{c.bins, 0});
            // ReadOut sees only the motion, so the events are added by hand before the row is
            // written.
            r.interval = interval;
            lab::AppendRow(rows, 1, order.start, done, all.columns, r);
            if (done > 0) {
                // Each step's gain and each contact's and collision's rounding, and the
                // rounding of the two energies compared: 2^-56 of the energy for each.
                const long double top = std::fmax(before, r.kineticEnergy);
                // With 500 steps, 20 contacts and 30 collisions this allows 600 * 2^-56, about
                // 8e-15 of the larger energy.
                const long double bound =
                    0x1p-56L * top *
                    static_cast<long double>(c.every + interval.events.contacts +
                                             interval.events.collisions + 50);
                const long double change = r.kineticEnergy - before;
                // Collisions between particles have no term of their own here; they enter only
                // through the rounding the bound allows.
                const long double budget = interval.events.gain - interval.events.contactLoss;
                EXPECT_LE(std::fabs(change - budget), bound)
                    << "step " << done << ": change " << lab::Number(change) << ", budget "
                    << lab::Number(budget);
            }
            // The energy is kept and the events cleared only after the row and its budget are
            // done, so each interval is counted once.
            before = r.kineticEnergy;
            interval = lab::Interval{};
            if (done == c.steps)
                break;
            for (uint64_t n = 0; n < c.every && done < c.steps; ++n, ++done) {
                // The events add up over all the steps to the next row, so the same interval is
                // passed each time.
                ReferenceStep(&interval.events);
                ++interval.steps;
            }
        }
        // Compared as text, so a difference in the last digit of any column fails, as does a
        // missing or extra row.
        EXPECT_EQ(result.rows, rows);
    }
}
