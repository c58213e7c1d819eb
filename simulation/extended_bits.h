// SPDX-License-Identifier: MIT
// The fields of 80-bit values, read as integers. On x87 each load and store of an 80-bit
// value is a slow microcoded instruction; the step and the frame read the fields instead
// wherever a question can be answered from them.
#pragma once

#include "platform/cpu.h"

#include <cstdint>
#include <cstring>

namespace extended {

// The fields of an 80-bit value: the 64-bit significand with its explicit leading bit,
// and the sign with the 15-bit biased exponent.
struct Bits {
    uint64_t significand;
    uint16_t signAndExponent;

    int exponent() const { return signAndExponent & 0x7fff; }
    bool negative() const { return signAndExponent >> 15; }
};

inline Bits Load(const long double& v) {
    Bits b;
    std::memcpy(&b.significand, &v, sizeof b.significand);
    std::memcpy(&b.signAndExponent, reinterpret_cast<const unsigned char*>(&v) + 8,
                sizeof b.signAndExponent);
    return b;
}

} // namespace extended
