// SPDX-License-Identifier: MIT
// The pixel of a coordinate, as every frame stamps the sprites.
#pragma once

#include "simulation/extended_bits.h"

#include <algorithm>
#include <cstdint>

// The pixel of a coordinate: from zero up, the nearest whole number with halves rounded
// up; below zero, truncated toward zero. Results beyond the 32-bit range give the nearest
// limit, and NaN gives the lowest. The value is read from its fields in memory, where the
// table keeps it: passing an 80-bit value by value costs the x87 unit a store and a load,
// and a frame rounds 50 of them.
inline int32_t RoundCoord(const long double& v) {
    extended::Bits b = extended::Load(v);
    // Almost every coordinate is at least 1/2 and below 2^31, positive: then the significand
    // shifted to keep one fractional bit, plus one, halved, is the whole part with halves
    // rounded up.
    const unsigned fromHalf = unsigned(b.signAndExponent) - (16383u - 1);
    if (fromHalf < 32) {
        const uint64_t twice = b.significand >> (63 - fromHalf);
        return static_cast<int32_t>(std::min<uint64_t>((twice + 1) >> 1, INT32_MAX));
    }
    // From the fields, without the x87 unit's slow control-word changes. For v >= 0 the
    // first decimal of the fraction exceeds 4 exactly when the fraction is at least 1/2:
    // a fraction below 1/2 is at most 1/2 - 2^-65 in the extended format, and ten times it
    // rounds to below 5. Below zero every digit counts as 0, so v is truncated.
    int e = b.exponent();
    bool negative = b.negative();
    if (e == 0x7fff)
        return (b.significand << 1) != 0 || negative ? INT32_MIN : INT32_MAX; // NaN, +-inf
    if (e >= 16383 + 31)                                                      // |v| >= 2^31
        return negative ? INT32_MIN : INT32_MAX;
    if (e < 16383 - 1) // |v| < 1/2
        return 0;
    int fractionBits = 16383 + 63 - e; // 33 to 64
    uint64_t whole = fractionBits == 64 ? 0 : b.significand >> fractionBits;
    if (negative)
        return -static_cast<int32_t>(whole);
    uint64_t half = (b.significand >> (fractionBits - 1)) & 1;
    return static_cast<int32_t>(std::min<uint64_t>(whole + half, INT32_MAX));
}
