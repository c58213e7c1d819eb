// SPDX-License-Identifier: MIT
// What a sample shows of the gas, the numbers as text that reads back exactly, and the
// digest of a state.
#include "lab/lab.h"

#include "platform/cpu.h"
#include "simulation/physics.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace lab {

namespace {

constexpr int N = BodyCount - FirstParticle + 1;

// e^-x for x >= 0 from additions, multiplications and divisions alone, each correctly
// rounded in the extended format on every build: the run-time libraries' exp differ in
// their last bits, and every build must print the same expectations. x is halved until
// below 2^-10, the series summed to the 12th term (below 2^-130 of the sum), and the result
// squared back: about 60 bits of 64.
long double ExpMinus(long double x) {
    if (!(x < 12000))
        return 0; // beyond the smallest subnormal, about e^-11400
    int halvings = 0;
    while (x > 0x1p-10L) {
        x /= 2;
        ++halvings;
    }
    long double term = 1, sum = 1;
    for (int k = 1; k <= 12; ++k) {
        term = term * -x / k;
        sum += term;
    }
    for (int i = 0; i < halvings; ++i)
        sum *= sum;
    return sum;
}

// The particles in each of `bins` bins of u, bin floor(u * bins / range), the last taking
// everything above; a NaN, which no finite state gives, goes in the last bin as well.
void Fill(std::vector<int>& out, const long double (&u)[BodyCount + 1], long double range,
          int bins) {
    out.assign(bins, 0);
    for (int k = FirstParticle; k <= BodyCount; ++k) {
        const long double at = u[k] * bins / range;
        ++out[!(at < bins) ? bins - 1 : at > 0 ? static_cast<int>(at) : 0];
    }
}

// The expected particles between consecutive edges where the share above edge e is
// e^-(scale * e^2) (speeds, Rayleigh) or e^-(scale * e) (energies, exponential): both are
// the two-dimensional Maxwell-Boltzmann distribution.
void Expect(std::vector<long double>& out, long double range, int bins, long double scale,
            bool squared) {
    out.assign(bins, 0);
    // A temperature of 0 puts every particle at the first edge, an infinite one beyond
    // the last.
    auto above = [&](int i) {
        if (i == 0)
            return 1.0L;
        if (i >= bins)
            return 0.0L;
        if (!(scale > 0))
            return 1.0L;
        const long double edge = range * i / bins;
        return ExpMinus(squared ? edge * edge * scale : edge * scale);
    };
    for (int i = 0; i < bins; ++i)
        out[i] = N * (above(i) - above(i + 1));
}

} // namespace

// Every readout is computed in the extended format, in body order, so that every build and
// every path of the step print the same digits for the same state.
Readouts ReadOut(const Motion& m, const Histogram& h) {
    Readouts r{};
    const long double bottom = VesselRect.bottom;
    r.pistonHeight = bottom - m.y[Piston];
    // Heights grow upwards, the picture's y downwards.
    r.pistonVelocity = -m.vy[Piston];
    // The room under the piston's 10-pixel plate, down to the floor.
    r.gasHeight = r.pistonHeight - 10;
    long double squares = 0, speeds = 0, fastest = 0;
    long double speed[BodyCount + 1];
    for (int k = FirstParticle; k <= BodyCount; ++k) {
        const long double s2 = m.vx[k] * m.vx[k] + m.vy[k] * m.vy[k];
        squares += s2;
        speed[k] = std::sqrt(s2);
        speeds += speed[k];
        if (speed[k] > fastest)
            fastest = speed[k];
        // The sprite's corner within the vessel, right and bottom just outside.
        if (m.x[k] >= VesselRect.left && m.x[k] < VesselRect.right && m.y[k] >= VesselRect.top &&
            m.y[k] < VesselRect.bottom)
            ++r.inside;
    }
    // Where a square overflows (speeds beyond about 2^8191), the speeds are taken as
    // multiples of the largest component, so that they come out finite wherever they are;
    // below that nothing changes, to the last bit. `unit` holds the speeds in `scale`.
    long double unit[BodyCount + 1];
    long double scale = 1, unitSquares = squares;
    if (!std::isfinite(squares) || !std::isfinite(speeds)) {
        scale = 0;
        for (int k = FirstParticle; k <= BodyCount; ++k)
            scale = std::fmax(scale, std::fmax(std::fabs(m.vx[k]), std::fabs(m.vy[k])));
        unitSquares = 0;
        long double unitSpeeds = 0, unitFastest = 0;
        for (int k = FirstParticle; k <= BodyCount; ++k) {
            const long double a = m.vx[k] / scale, b = m.vy[k] / scale;
            const long double u2 = a * a + b * b;
            unitSquares += u2;
            unit[k] = std::sqrt(u2);
            unitSpeeds += unit[k];
            unitFastest = std::fmax(unitFastest, unit[k]);
        }
        // The energies alone may lie beyond the format's range: they are then infinite.
        r.kineticEnergy = unitSquares / 2 * scale * scale;
        r.temperature = unitSquares / (2 * N) * scale * scale;
        r.speedMean = unitSpeeds / N * scale;
        r.speedRms = std::sqrt(unitSquares / N) * scale;
        r.speedMax = unitFastest * scale;
    } else {
        // Mass 1: the mean of (vx^2 + vy^2) / 2.
        r.kineticEnergy = squares / 2;
        r.temperature = squares / (2 * N);
        r.speedMean = speeds / N;
        r.speedRms = std::sqrt(squares / N);
        r.speedMax = fastest;
        for (int k = FirstParticle; k <= BodyCount; ++k)
            unit[k] = speed[k];
    }

    // The regimes. Jammed: the gas lower than JammedHeight and its rms speed below
    // JammedSpeed. Escaped: a particle's
    // corner outside the vessel. Piston outside: its plate beyond the top or the floor by
    // more than a step's travel (below). Underflow: a velocity component so small but not zero that
    // its square is no normal number (below 2^-8191), so that the energies no longer hold it.
    r.jammed = r.gasHeight < JammedHeight && !(r.speedRms >= JammedSpeed);
    r.escaped = r.inside < N;
    // The step tests the walls before it moves a body, so a piston that reaches the top
    // or the floor stands beyond it by up to one step's travel until the next step mirrors
    // it back: that much (its vy, and the pull's change of it since the move, twice over
    // for rounding) is no escape, up to the plate's own thickness. A piston faster than
    // that is mirrored from wall to wall and stands anywhere: it is outside once beyond.
    const long double travel = std::fmin(std::fabs(m.vy[Piston]), 10.0L) + 2 * physics::PistonPull;
    r.pistonOutside = !(m.y[Piston] >= VesselRect.top - travel &&
                        m.y[Piston] <= bottom - physics::WallAllowance + travel);
    r.underflow = false;
    for (int k = Piston; k <= BodyCount; ++k)
        for (long double v : {m.vx[k], m.vy[k]})
            r.underflow |= v != 0 && std::fabs(v) < 0x1p-8191L;

    if (h.bins > 0) {
        // In units of the row's rms speed, or of pixels per step up to the given maximum.
        // E / T = (speed / speed_rms)^2, for speed_rms^2 = 2 T.
        long double su[BodyCount + 1], eu[BodyCount + 1];
        const long double rms = std::sqrt(unitSquares / N);
        for (int k = FirstParticle; k <= BodyCount; ++k) {
            if (h.max > 0) {
                su[k] = unit[k] * scale;
                eu[k] = su[k] / 2 * su[k];
            } else {
                su[k] = rms > 0 ? unit[k] / rms : 0;
                eu[k] = su[k] * su[k];
            }
        }
        const long double speedRange = h.max > 0 ? h.max : 3;
        const long double energyRange = h.max > 0 ? h.max / 2 * h.max : 9;
        Fill(r.bins, su, speedRange, h.bins);
        Fill(r.energyBins, eu, energyRange, h.bins);
        // The share of speeds above v is e^-(v^2 / 2T), of energies above E e^-(E / T);
        // in units of the rms speed and the temperature, e^-(u^2) and e^-u.
        const long double inverse = h.max > 0 ? 1 / r.temperature : 1;
        Expect(r.expected, speedRange, h.bins, h.max > 0 ? inverse / 2 : 1, true);
        Expect(r.energyExpected, energyRange, h.bins, inverse, false);
    }
    return r;
}

bool Finite(const Readouts& r) {
    for (long double v : {r.pistonHeight, r.pistonVelocity, r.gasHeight, r.temperature, r.speedMean,
                          r.speedRms, r.speedMax})
        if (!std::isfinite(v))
            return false;
    return true;
}

namespace {

using R = const Readouts&;

// The vessel's width, which the piston and the floor span.
long double Width() {
    return static_cast<long double>(VesselRect.right - VesselRect.left);
}

// Momentum given per unit of length and per step over the interval; 0 before any step.
long double Pressure(R r, long double impulse, long double length) {
    if (r.interval.steps == 0)
        return 0;
    return impulse / length / static_cast<long double>(r.interval.steps);
}

const std::vector<Column> TheColumns = {
    {"piston_height", "px", [](R r) { return r.pistonHeight; }, false, true, false},
    {"piston_velocity", "px/step", [](R r) { return r.pistonVelocity; }, false, true, false},
    {"gas_height", "px", [](R r) { return r.gasHeight; }, false, true, false},
    {"temperature", "px2/step2", [](R r) { return r.temperature; }, false, true, false},
    {"speed_mean", "px/step", [](R r) { return r.speedMean; }, false, true, false},
    {"speed_rms", "px/step", [](R r) { return r.speedRms; }, false, true, false},
    {"speed_max", "px/step", [](R r) { return r.speedMax; }, false, true, false},
    {"inside", "", [](R r) { return static_cast<long double>(r.inside); }, true, true, false},
    {"kinetic_energy", "px2/step2", [](R r) { return r.kineticEnergy; }, false, false, false},
    {"jammed", "", [](R r) { return r.jammed ? 1.0L : 0.0L; }, true, false, false},
    {"escaped", "", [](R r) { return r.escaped ? 1.0L : 0.0L; }, true, false, false},
    {"piston_outside", "", [](R r) { return r.pistonOutside ? 1.0L : 0.0L; }, true, false, false},
    {"underflow", "", [](R r) { return r.underflow ? 1.0L : 0.0L; }, true, false, false},

    {"contacts", "", [](R r) { return static_cast<long double>(r.interval.events.contacts); }, true,
     false, true},
    {"collisions", "", [](R r) { return static_cast<long double>(r.interval.events.collisions); },
     true, false, true},
    {"reflections", "", [](R r) { return static_cast<long double>(r.interval.events.reflections); },
     true, false, true},
    {"pressure_piston", "1/step2",
     [](R r) { return Pressure(r, r.interval.events.pistonImpulse, Width()); }, false, false, true},
    {"pressure_floor", "1/step2",
     [](R r) { return Pressure(r, r.interval.events.wallImpulse[3], Width()); }, false, false,
     true},
    {"pressure_sides", "1/step2",
     [](R r) {
         const auto& w = r.interval.events.wallImpulse;
         return Pressure(r, w[0] + w[1], 2 * r.gasHeight);
     },
     false, false, true},
    // The two-dimensional gas law's P A / (N T), 1 for an ideal gas: the floor's pressure
    // (its reflections lose nothing), the gas's area as the vessel's width times its
    // height, N = 24, and T the temperature, mass 1 and Boltzmann's constant 1.
    {"gas_law", "",
     [](R r) {
         return Pressure(r, r.interval.events.wallImpulse[3], Width()) * Width() * r.gasHeight /
                (N * r.temperature);
     },
     false, false, true},
    {"energy_gain", "px2/step2", [](R r) { return r.interval.events.gain; }, false, false, true},
    {"energy_contacts", "px2/step2", [](R r) { return r.interval.events.contactLoss; }, false,
     false, true},
};

} // namespace

const std::vector<Column>& AllColumns() {
    return TheColumns;
}

std::vector<const Column*> StandardColumns() {
    std::vector<const Column*> out;
    for (const Column& c : TheColumns)
        if (c.standard)
            out.push_back(&c);
    return out;
}

ColumnsOrError ReadColumns(std::string_view text) {
    ColumnsOrError out;
    if (text == "all") {
        for (const Column& c : TheColumns)
            out.columns.push_back(&c);
        return out;
    }
    while (true) {
        const size_t comma = text.find(',');
        const std::string_view name = text.substr(0, comma);
        const Column* found = nullptr;
        for (const Column& c : TheColumns)
            if (name == c.name)
                found = &c;
        if (!found) {
            out.error = "\"" + std::string(name) + "\" is no column; the columns are";
            for (const Column& c : TheColumns)
                out.error += std::string(" ") + c.name;
            out.error += " (or \"all\")";
            out.columns.clear();
            return out;
        }
        out.columns.push_back(found);
        if (comma == std::string_view::npos)
            return out;
        text.remove_prefix(comma + 1);
    }
}

std::string Heading(const Column& c, const std::string& suffix) {
    std::string h = c.name + suffix;
    if (*c.unit)
        h += std::string("[") + c.unit + "]";
    return h;
}

std::string Number(long double v) {
    // A NaN has no sign worth printing, and the run-time libraries differ in what they make
    // of its sign bit: "nan" always. (No finite state gives one; a ratio of two zeros does.)
    if (std::isnan(v))
        return "nan";
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, v);
    return std::string(text, end.ptr);
}

std::string Hex(long double v) {
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, v, std::chars_format::hex);
    std::string out(text, end.ptr);
    out.insert(out[0] == '-' ? 1 : 0, "0x");
    return out;
}

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

int BitLength(uint64_t v) {
    return v ? cpu::HighestBit(v) + 1 : 0;
}

} // namespace

// Read by hand rather than by strtold: the Windows run-time's reader does not take every
// form, and a state must come back to the last bit or not at all.
std::optional<long double> ReadHex(std::string_view t) {
    size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '-' || t[i] == '+'))
        negative = t[i++] == '-';
    if (t.substr(i, 2) != "0x" && t.substr(i, 2) != "0X")
        return std::nullopt;
    i += 2;
    std::string digits;
    int fraction = 0;
    bool point = false;
    for (; i < t.size(); ++i) {
        if (t[i] == '.' && !point) {
            point = true;
        } else if (HexDigit(t[i]) >= 0) {
            digits += t[i];
            fraction += point;
        } else {
            break;
        }
    }
    if (digits.empty() || i >= t.size() || (t[i] != 'p' && t[i] != 'P'))
        return std::nullopt;
    ++i;
    bool negativeExponent = false;
    if (i < t.size() && (t[i] == '-' || t[i] == '+'))
        negativeExponent = t[i++] == '-';
    if (i >= t.size())
        return std::nullopt;
    long exponent = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9')
            return std::nullopt;
        if (exponent < 1000000)
            exponent = exponent * 10 + (t[i] - '0');
    }
    if (negativeExponent)
        exponent = -exponent;

    // value = digits * 16^-fraction * 2^exponent; the significant part must fit 64 bits.
    size_t first = digits.find_first_not_of('0');
    long double value = 0;
    if (first != std::string::npos) {
        size_t last = digits.find_last_not_of('0');
        long e = exponent - 4L * fraction + 4L * static_cast<long>(digits.size() - 1 - last);
        const int lastDigit = HexDigit(digits[last]);
        const int trailing = __builtin_ctz(static_cast<unsigned>(lastDigit));
        const int count = static_cast<int>(last - first + 1);
        const int bits =
            count == 1 ? BitLength(lastDigit) - trailing
                       : BitLength(HexDigit(digits[first])) + 4 * (count - 2) + (4 - trailing);
        if (bits > 64)
            return std::nullopt;
        uint64_t m = 0;
        for (size_t k = first; k < last; ++k)
            m = (m << 4) | static_cast<uint64_t>(HexDigit(digits[k]));
        m = (m << (4 - trailing)) | static_cast<uint64_t>(lastDigit >> trailing);
        e += trailing;
        // m * 2^e, m with its leading bit at 63.
        const int shift = 63 - cpu::HighestBit(m);
        m <<= shift;
        e -= shift;
        long biased = e + 63 + 16383;
        if (biased >= 0x7fff)
            return std::nullopt;
        if (biased < 1) {
            // Below the normal range: the bits shifted out must all be zero.
            const long right = 1 - biased;
            if (right > 63 || (m & ((uint64_t{1} << right) - 1)))
                return std::nullopt;
            m >>= right;
            biased = 0;
        }
        const uint16_t se = static_cast<uint16_t>(biased);
        std::memcpy(&value, &m, 8);
        std::memcpy(reinterpret_cast<unsigned char*>(&value) + 8, &se, 2);
    }
    return negative ? -value : value;
}

const char* const RunColumns = "run,seed,divisor";

std::string CsvHeader(const std::vector<const Column*>& columns, const Histogram& h) {
    std::string out = std::string(RunColumns) + ",step";
    for (const Column* c : columns)
        out += "," + Heading(*c);
    // Each bin is named by its edges: speed_0.3rms_0.6rms holds speeds from 0.3 up to (not
    // including) 0.6 times the row's rms speed; the last bin is open above ("_up").
    const bool rms = !(h.max > 0);
    const long double speedRange = rms ? 3 : h.max, energyRange = rms ? 9 : h.max / 2 * h.max;
    for (int pass = 0; pass < 2; ++pass) {
        const long double range = pass == 0 ? speedRange : energyRange;
        const std::string name = pass == 0 ? "speed_" : "energy_";
        const std::string unit = rms ? (pass == 0 ? "rms" : "T") : "";
        for (int i = 0; i < h.bins; ++i) {
            const std::string bin =
                name + Number(range * i / h.bins) + unit + "_" +
                (i + 1 < h.bins ? Number(range * (i + 1) / h.bins) + unit : std::string("up"));
            out += "," + bin + "," + bin + "_expected";
        }
    }
    return out + "\n";
}

std::string CsvHeader(int bins) {
    return CsvHeader(StandardColumns(), Histogram{bins, 0});
}

// Beside each column's mean (under the column's own name), its final value, its standard
// deviation, the standard error of the mean from batch means, its least and its largest.
const char* const SummaryParts[] = {"", "_final", "_sd", "_se", "_min", "_max"};

std::string SummaryHeader(const std::vector<const Column*>& columns) {
    std::string out = std::string(RunColumns) + ",steps,samples";
    for (const Column* c : columns)
        for (const char* part : SummaryParts)
            out += "," + Heading(*c, part);
    return out + ",digest\n";
}

std::string SummaryHeader() {
    return SummaryHeader(StandardColumns());
}

namespace {

// The text of expectation `index`, made afresh only where its value changed since the row
// before: in units of the rms speed it never does, and printing the expectations for every
// row would cost about as much as the rest of a row with every column.
const std::string& ExpectedText(RowTexts& texts, size_t index, long double v) {
    auto& made = texts.expected;
    if (index >= made.size())
        made.resize(index + 1, {0.0L, Number(0.0L)});
    auto& [value, text] = made[index];
    if (std::memcmp(&value, &v, 10) != 0) {
        value = v;
        text = Number(v);
    }
    return text;
}

} // namespace

void AppendRow(std::string& out, uint64_t run, const State& s, uint64_t step,
               const std::vector<const Column*>& columns, const Readouts& r, RowTexts* texts) {
    RowTexts own;
    RowTexts& t = texts ? *texts : own;
    out += std::to_string(run);
    out += ',';
    out += std::to_string(s.seed);
    out += ',';
    out += s.divisor;
    out += ',';
    out += std::to_string(step);
    for (const Column* c : columns) {
        out += ',';
        const long double v = c->value(r);
        out += c->whole ? std::to_string(static_cast<uint64_t>(v)) : Number(v);
    }
    const size_t bins = r.bins.size();
    for (size_t b = 0; b < bins; ++b) {
        out += ',' + std::to_string(r.bins[b]) + ',';
        out += ExpectedText(t, b, r.expected[b]);
    }
    for (size_t b = 0; b < r.energyBins.size(); ++b) {
        out += ',' + std::to_string(r.energyBins[b]) + ',';
        out += ExpectedText(t, bins + b, r.energyExpected[b]);
    }
    out += '\n';
}

// --- the summary's spread -----------------------------------------------------------------

Spread::Spread(uint64_t expected)
    : batches_(static_cast<int>(std::min<uint64_t>(Batches, expected))), expected_(expected) {}

void Spread::Add(long double v) {
    sum_ += v;
    if (count_ == 0) {
        min_ = max_ = v;
    } else {
        min_ = std::fmin(min_, v);
        max_ = std::fmax(max_, v);
    }
    final_ = v;
    ++count_;
    // Welford's running mean and sum of squared deviations, the deviations taken in units of
    // `scale_`, a power of two at least the largest magnitude seen, so that no square
    // overflows whatever the values.
    const long double a = std::fabs(v);
    if (a > scale_ && std::isfinite(a)) {
        int e;
        std::frexp(a, &e);
        const long double next = std::ldexp(1.0L, e);
        const long double ratio = scale_ / next;
        squares_ *= ratio * ratio;
        scale_ = next;
    }
    const long double before = running_;
    running_ += (v - running_) / static_cast<long double>(count_);
    squares_ += ((v - before) / scale_) * ((v - running_) / scale_);
    // Sample i of the n expected goes in batch i * B / n.
    if (batches_ > 0) {
        const uint64_t index = count_ - 1;
        const int batch = static_cast<int>(
            std::min<uint64_t>(batches_ - 1, index * batches_ / std::max<uint64_t>(expected_, 1)));
        batchSum_[batch] += v;
        ++batchCount_[batch];
    }
}

std::string Spread::Text() const {
    const long double nan = std::numeric_limits<long double>::quiet_NaN();
    const long double n = static_cast<long double>(count_);
    const long double mean = sum_ / n;
    const long double sd = count_ >= 2 ? std::sqrt(squares_ / (n - 1)) * scale_ : nan;
    // The standard error: the spread of the batch means over the root of their number,
    // the batches being long enough that their means are about independent.
    long double se = nan;
    int used = 0;
    long double means[Batches];
    for (int b = 0; b < batches_; ++b)
        if (batchCount_[b] > 0)
            means[used++] = batchSum_[b] / static_cast<long double>(batchCount_[b]);
    if (used >= 2) {
        long double m = 0, sq = 0, big = 0;
        for (int b = 0; b < used; ++b)
            big = std::fmax(big, std::fabs(means[b]));
        if (!(big > 0) || !std::isfinite(big))
            big = 1;
        for (int b = 0; b < used; ++b)
            m += means[b] / big;
        m /= used;
        for (int b = 0; b < used; ++b)
            sq += (means[b] / big - m) * (means[b] / big - m);
        se = std::sqrt(sq / (used - 1) / used) * big;
    }
    std::string out;
    for (long double v : {mean, final_, sd, se, min_, max_})
        out += "," + Number(v);
    return out;
}

uint64_t Digest(const Motion& m) {
    unsigned char bytes[BodyCount * 4 * 10];
    size_t at = 0;
    for (int k = Piston; k <= BodyCount; ++k)
        for (const long double* v : {&m.x[k], &m.y[k], &m.vx[k], &m.vy[k]}) {
            std::memcpy(bytes + at, v, 10);
            at += 10;
        }
    return XXH3_64bits(bytes, sizeof bytes);
}

std::string DigestText(uint64_t digest) {
    char text[17];
    for (int i = 15; i >= 0; --i, digest >>= 4)
        text[i] = "0123456789abcdef"[digest & 15];
    return std::string(text, 16);
}

} // namespace lab
