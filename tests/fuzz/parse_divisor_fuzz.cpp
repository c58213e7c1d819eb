// SPDX-License-Identifier: MIT
// The divisor box's text against the tests' own reading of it. The first byte of an input
// chooses the locale's separator (',' or '.'), the rest is the text. The reading here is
// written apart from the program's: the form is checked by a table of states, the number
// is rebuilt in the "C" form and read by strtold, and where the text is short enough its
// value is also computed from its digits with one rounding. The program must give the same
// answer: no number where the form is wrong or the value too large for the format, and
// otherwise the same ten bytes.
#include "simulation/bodies.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace {

// The states of the form: spaces, a sign, digits, the separator and digits, an exponent
// with its sign and digits, spaces.
enum State { Lead, Sign, Whole, Separator, Fraction, Exponent, ExponentSign, Power, Trail, No };

struct Reading {
    bool form = false;
    bool negative = false;
    std::string whole, fraction, power; // the digits of each part, as written
    bool powerNegative = false;
};

// The text after the locale's rule for "." (where the separator is ',', the first "." is
// read as one) checked against the form, state by state.
Reading Read(std::string text, char separator) {
    if (separator == ',') {
        size_t dot = text.find('.');
        if (dot != std::string::npos)
            text[dot] = ',';
    }
    Reading r;
    State s = Lead;
    for (char c : text) {
        const bool digit = c >= '0' && c <= '9';
        const bool sign = c == '+' || c == '-';
        const bool e = c == 'e' || c == 'E';
        State next = No;
        switch (s) {
        case Lead:
            next = c == ' ' ? Lead : sign ? Sign : digit ? Whole : No;
            break;
        case Sign:
            next = digit ? Whole : No;
            break;
        case Whole:
            next = digit            ? Whole
                   : c == separator ? Separator
                   : e              ? Exponent
                   : c == ' '       ? Trail
                                    : No;
            break;
        case Separator:
            next = digit ? Fraction : No;
            break;
        case Fraction:
            next = digit ? Fraction : e ? Exponent : c == ' ' ? Trail : No;
            break;
        case Exponent:
            next = sign ? ExponentSign : digit ? Power : No;
            break;
        case ExponentSign:
        case Power:
            next = digit ? Power : c == ' ' && s == Power ? Trail : No;
            break;
        case Trail:
            next = c == ' ' ? Trail : No;
            break;
        case No:
            break;
        }
        if (next == No)
            return Reading{};
        if (next == Sign)
            r.negative = c == '-';
        if (next == ExponentSign)
            r.powerNegative = c == '-';
        if (digit)
            (next == Whole ? r.whole : next == Fraction ? r.fraction : r.power) += c;
        s = next;
    }
    r.form = s == Whole || s == Fraction || s == Power || s == Trail;
    return r;
}

// The value in the "C" form, read by strtold; nothing when it is too large for the format.
std::optional<long double> ValueOf(const Reading& r) {
    std::string c = std::string(r.negative ? "-" : "") + r.whole;
    if (!r.fraction.empty())
        c += "." + r.fraction;
    if (!r.power.empty())
        c += std::string("e") + (r.powerNegative ? "-" : "") + r.power;
    errno = 0;
    long double v = std::strtold(c.c_str(), nullptr);
    if (errno == ERANGE && std::isinf(v))
        return std::nullopt;
    return v;
}

// The same value computed from the digits, where that takes one rounding only: at most 19
// significant digits are a whole number below 2^64, exact in the extended format, and so is
// every power of ten up to 10^27 (5^27 < 2^64); one multiplication or division by it is
// then rounded once, as the nearest value must be.
std::optional<long double> ExactlyFromDigits(const Reading& r) {
    std::string digits = r.whole + r.fraction;
    size_t first = digits.find_first_not_of('0');
    digits = first == std::string::npos ? "" : digits.substr(first);
    if (digits.size() > 19 || r.power.size() > 4)
        return std::nullopt;
    uint64_t m = 0;
    for (char d : digits)
        m = m * 10 + uint64_t(d - '0');
    long power = r.power.empty() ? 0 : std::strtol(r.power.c_str(), nullptr, 10);
    long e = (r.powerNegative ? -power : power) - long(r.fraction.size());
    if (e < -27 || e > 27)
        return std::nullopt;
    long double ten = 1;
    for (long i = 0; i < (e < 0 ? -e : e); ++i)
        ten *= 10;
    long double v = static_cast<long double>(m);
    v = e < 0 ? v / ten : v * ten;
    return r.negative ? -v : v;
}

bool SameBits(long double a, long double b) {
    return std::memcmp(&a, &b, 10) == 0;
}

[[noreturn]] void Disagree(const char* what, std::string_view text, char separator) {
    std::fprintf(stderr, "%s: separator '%c', text \"%.*s\"\n", what, separator,
                 static_cast<int>(text.size()), text.data());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const char separator = (data[0] & 1) ? '.' : ',';
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    DecimalSeparator = separator;
    const std::optional<long double> got = ParseSpeedDivisor(text);

    const Reading r = Read(std::string(text), separator);
    const std::optional<long double> want = r.form ? ValueOf(r) : std::nullopt;
    if (got.has_value() != want.has_value())
        Disagree(want ? "no number where the text reads as one"
                      : "a number from a text that is none",
                 text, separator);
    if (want && !SameBits(*got, *want))
        Disagree("a value other than strtold's", text, separator);
    if (want)
        if (std::optional<long double> exact = ExactlyFromDigits(r);
            exact && !SameBits(*want, *exact))
            Disagree("strtold's value other than the digits' own", text, separator);
    return 0;
}
