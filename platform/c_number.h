// SPDX-License-Identifier: MIT
// Reading a decimal number in the "C" conventions, into the 80-bit extended format, on
// every host: the divisor's text is checked and rewritten by the program first, so the
// reader sees only digits, a "." and an exponent.
#pragma once

#include <cerrno>
#include <cmath>
#include <cstdlib>
#if !defined(_WIN32)
#include <locale.h>
#endif

namespace c_number {

// The correctly rounded extended value of `text`; false when it is too large for the format
// (a value too small to be told from zero is still the nearest extended value).
inline bool ReadExtended(const char* text, long double& value) {
    errno = 0;
#if defined(_WIN32)
    // MinGW-w64's own strtold gives the 80-bit format; the program never changes the C
    // run-time's locale, so it reads "." as the separator.
    value = std::strtold(text, nullptr);
#else
    // Whatever locale the process may be in, the "C" reading of numbers.
    static locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", locale_t{});
    value = strtold_l(text, nullptr, cLocale);
#endif
    return !(errno == ERANGE && std::isinf(value));
}

} // namespace c_number
