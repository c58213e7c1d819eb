// SPDX-License-Identifier: MIT
// What a sample shows of the gas, the numbers as text that reads back exactly, and the
// digest of a state.
#include "lab/lab.h"

#include "platform/cpu.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <charconv>
#include <cmath>
#include <cstring>

namespace lab {

// Every readout is computed in the extended format, in body order, so that every build and
// every path of the step print the same digits for the same state.
Readouts ReadOut(const Motion& m, int bins) {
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
    constexpr int n = BodyCount - FirstParticle + 1;
    // Where a square overflows (speeds beyond about 2^8191), the speeds are taken as
    // multiples of the largest component, so that they come out finite wherever they are;
    // below that nothing changes, to the last bit.
    long double unit[BodyCount + 1];
    long double unitFastest = 0;
    if (!std::isfinite(squares) || !std::isfinite(speeds)) {
        long double scale = 0;
        for (int k = FirstParticle; k <= BodyCount; ++k)
            scale = std::fmax(scale, std::fmax(std::fabs(m.vx[k]), std::fabs(m.vy[k])));
        long double unitSquares = 0, unitSpeeds = 0;
        for (int k = FirstParticle; k <= BodyCount; ++k) {
            const long double a = m.vx[k] / scale, b = m.vy[k] / scale;
            const long double u2 = a * a + b * b;
            unitSquares += u2;
            unit[k] = std::sqrt(u2);
            unitSpeeds += unit[k];
            unitFastest = std::fmax(unitFastest, unit[k]);
        }
        // The temperature alone may lie beyond the format's range: it is then infinite,
        // and such a state is refused as a start.
        r.temperature = unitSquares / (2 * n) * scale * scale;
        r.speedMean = unitSpeeds / n * scale;
        r.speedRms = std::sqrt(unitSquares / n) * scale;
        r.speedMax = unitFastest * scale;
    } else {
        // Mass 1: the mean of (vx^2 + vy^2) / 2.
        r.temperature = squares / (2 * n);
        r.speedMean = speeds / n;
        r.speedRms = std::sqrt(squares / n);
        r.speedMax = fastest;
        for (int k = FirstParticle; k <= BodyCount; ++k)
            unit[k] = speed[k];
        unitFastest = fastest;
    }
    if (bins > 0) {
        r.bins.assign(bins, 0);
        for (int k = FirstParticle; k <= BodyCount; ++k) {
            int bin = 0;
            if (unitFastest > 0) {
                const long double at = unit[k] / unitFastest * bins;
                // "!(at < bins)" puts a NaN, which no finite state gives, in a bin too.
                bin = !(at < bins) ? bins - 1 : at > 0 ? static_cast<int>(at) : 0;
            }
            ++r.bins[bin];
        }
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

std::string Number(long double v) {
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

namespace {

const char* const Columns = "step,piston_height,piston_velocity,gas_height,temperature,"
                            "speed_mean,speed_rms,speed_max,inside";

} // namespace

const char* const RunColumns = "run,seed,divisor";

std::string CsvHeader(int bins) {
    std::string h = std::string(RunColumns) + "," + Columns;
    for (int b = 1; b <= bins; ++b)
        h += ",speed_bin_" + std::to_string(b);
    return h + "\n";
}

std::string SummaryHeader() {
    return std::string(RunColumns) +
           ",steps,samples,piston_height,piston_velocity,gas_height,temperature,"
           "speed_mean,speed_rms,speed_max,inside,digest\n";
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
