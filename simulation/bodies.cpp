// SPDX-License-Identifier: MIT
#include "simulation/bodies.h"

#include "platform/c_number.h"
#include "simulation/step.h"

#include <chrono>
#include <string>

Body Bodies[BodyCount + 1];
RECT VesselRect;
std::atomic<bool> WorkerAlive{false};
std::atomic<bool> Running{false};
std::atomic<bool> ShowFrames{false};
char DecimalSeparator = '.';

namespace {
Random generator;
}

void ForgetBodies() {
    for (Body& b : Bodies)
        b = Body{};
    VesselRect = RECT{0, 0, 0, 0};
    WorkerAlive = Running = ShowFrames = false;
    DecimalSeparator = '.';
    generator = Random{};
}

void ResetLayout(Body (&table)[BodyCount + 1], const RECT& vessel) {
    table[Piston].x = vessel.left;
    table[Piston].y = vessel.top + 181;
    for (int k = FirstParticle; k <= BodyCount; ++k) {
        int q = (k - 1) / 5;
        // The columns are absolute; only the rows follow the vessel's top.
        table[k].y = vessel.top + 200 + 15 * q;
        table[k].x = 95 + 15 * (k - 5 * q);
    }
}

void ResetLayout() {
    ResetLayout(Bodies, VesselRect);
}

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads a run of digits from text[i]; true if there was at least one.
bool ReadDigits(std::string_view text, size_t& i, std::string& out) {
    size_t start = i;
    while (i < text.size() && IsDigit(text[i]))
        out += text[i++];
    return i > start;
}

} // namespace

std::optional<long double> ParseSpeedDivisor(std::string_view text) {
    std::string work(text);
    // A "." typed where the locale writes "," is read as the separator. Where the locale's
    // own separator is ".", turning it into "," would refuse every decimal number, so the
    // text is then read as typed.
    if (DecimalSeparator == ',') {
        size_t dot = work.find('.');
        if (dot != std::string::npos)
            work[dot] = ',';
    }

    // Check the form strictly and build the number in the form the "C" reader expects:
    // spaces, sign, digits, separator and digits, exponent, spaces, and nothing else.
    std::string number;
    size_t i = 0;
    while (i < work.size() && work[i] == ' ')
        ++i;
    if (i < work.size() && (work[i] == '+' || work[i] == '-'))
        number += work[i++];
    if (!ReadDigits(work, i, number))
        return std::nullopt;
    if (i < work.size() && work[i] == DecimalSeparator) {
        ++i;
        number += '.';
        if (!ReadDigits(work, i, number))
            return std::nullopt;
    }
    if (i < work.size() && (work[i] == 'e' || work[i] == 'E')) {
        ++i;
        number += 'e';
        if (i < work.size() && (work[i] == '+' || work[i] == '-'))
            number += work[i++];
        if (!ReadDigits(work, i, number))
            return std::nullopt;
    }
    while (i < work.size() && work[i] == ' ')
        ++i;
    if (i != work.size())
        return std::nullopt;

    // A number too large for the format is no number; one too small to be told from zero
    // is still the nearest extended value.
    long double value;
    if (!c_number::ReadExtended(number.c_str(), value))
        return std::nullopt;
    return value;
}

// A divisor below about 7e-4933 (the box takes any number above zero, down to the
// smallest the format holds) makes (0.5 - r) / divisor overflow to infinity, and a run from
// infinite velocities turns the gas into NaN at its first contact or collision. So each
// component is held within the magnitude limit that the step keeps every value within.
// This changes nothing for any other divisor: a component within the limit passes its one
// exact comparison and is stored as computed, to the last bit; only one that is beyond it
// (about 10^4004 pixels per step, reached only by divisors below about 10^-4004) becomes
// the limit, with its own sign. The quotient is never NaN: 0.5 - r lies in (-0.5, 0.5] and
// the divisor is a finite number above zero.
void DrawStartVelocities(Body (&table)[BodyCount + 1], long double SpeedDivisor, Random& random) {
    table[Piston].vx = 0;
    table[Piston].vy = 0.001L;
    for (int k = FirstParticle; k <= BodyCount; ++k) {
        table[k].vx = WithinMagnitudeLimit((0.5L - random.Uniform()) / SpeedDivisor);
        table[k].vy = WithinMagnitudeLimit((0.5L - random.Uniform()) / SpeedDivisor);
    }
}

void DrawStartVelocities(long double SpeedDivisor) {
    DrawStartVelocities(Bodies, SpeedDivisor, generator);
}

void SeedRandomFromClock() {
    using namespace std::chrono;
    auto now = system_clock::now().time_since_epoch();
    auto ms = duration_cast<milliseconds>(now).count() % (24LL * 60 * 60 * 1000);
    SeedRandom(static_cast<uint32_t>(ms));
}

void SeedRandom(uint32_t seed) {
    generator.Seed(seed);
}

long double RandomUniform() {
    return generator.Uniform();
}
