// Extended-precision arithmetic on the fields of 80-bit values, for the moves and gains
// that the step makes on nearly every body in every step. On x87 each load and store of
// an 80-bit value is a slow microcoded instruction; working on the two fields in integer
// registers avoids them. Within the stated conditions each function returns exactly what
// the x87 unit, at full precision with rounding to nearest, would give.
#pragma once

#include <cstdint>
#include <cstring>

namespace extended {

using u128 = unsigned __int128;

// The fields of an 80-bit value: the 64-bit significand with its explicit leading bit,
// and the sign with the 15-bit biased exponent.
struct Bits {
    uint64_t significand;
    uint16_t signAndExponent;

    int exponent() const { return signAndExponent & 0x7fff; }
    bool negative() const { return signAndExponent >> 15; }
    bool zero() const { return (signAndExponent & 0x7fff) == 0 && significand == 0; }
};

inline Bits Load(const long double& v) {
    Bits b;
    std::memcpy(&b.significand, &v, sizeof b.significand);
    std::memcpy(&b.signAndExponent, reinterpret_cast<const unsigned char*>(&v) + 8,
                sizeof b.signAndExponent);
    return b;
}

// Writes the ten bytes of the value; the padding after them is left as it was.
inline void Store(long double& v, Bits b) {
    std::memcpy(&v, &b.significand, sizeof b.significand);
    std::memcpy(reinterpret_cast<unsigned char*>(&v) + 8, &b.signAndExponent,
                sizeof b.signAndExponent);
}

// For positive numbers the fields, read as one 80-bit integer, order exactly as the values
// do; every negative number, infinity and NaN orders above every positive finite number.
inline u128 Key(Bits b) {
    return (u128{b.signAndExponent} << 64) | b.significand;
}

// True when b is a normal number whose exponent is 2 to 62 below a's exponent field: the
// condition of AddSmaller. (A zero, denormal or unnormal b fails: its leading bit is clear
// or its exponent is out of that range for any normal a.)
inline bool SmallerBy2To62(Bits a, Bits b) {
    return static_cast<unsigned>(a.exponent() - b.exponent() - 2) <= 60 &&
           (b.significand >> 63) != 0;
}

// Rounds the 128-bit significand high:low (its leading bit at bit 63 of high) to the 64
// bits of high, to nearest with ties to even, without branches: whether to round up is as
// good as random, and a mispredicted branch costs more than the arithmetic. A significand
// of all ones rounds up to the next power of two.
inline Bits Round(uint64_t high, uint64_t low, int exponent, bool negative) {
    constexpr uint64_t half = uint64_t{1} << 63;
    high += (low > half) | ((low == half) & high);
    uint64_t wrapped = high == 0;
    high |= wrapped << 63;
    exponent += static_cast<int>(wrapped);
    return {high, static_cast<uint16_t>(exponent | (negative ? 0x8000 : 0))};
}

// a + b for a positive normal a below 2^16383 and b with SmallerBy2To62(a, b): a body's
// position and the velocity it moves by.
//
// a's significand is placed at bits 62 to 125 of a 128-bit integer, b's at bits 62 - d
// to 125 - d for an exponent difference d. With d at most 62 no bit of b falls off the
// bottom, so the sum is exact before it is rounded; with d at least 2, |b| < a/2, so the
// sum has its leading bit at 124, 125 or 126 and cannot cancel further. The result's
// exponent is within one of a's, so it is normal.
inline Bits AddSmaller(Bits a, Bits b) {
    int up = 62 - (a.exponent() - b.exponent()); // 0 to 60
    uint64_t aHigh = a.significand >> 2, aLow = a.significand << 62;
    uint64_t bHigh = (b.significand >> 1) >> (63 - up), bLow = b.significand << up;
    // Subtracting is adding the two's complement; done without a branch on the sign.
    uint64_t negate = -uint64_t{b.negative()};
    u128 sum = ((u128{aHigh} << 64) | aLow) + ((u128{bHigh ^ negate} << 64) | (bLow ^ negate)) +
               (negate & 1);
    uint64_t high = static_cast<uint64_t>(sum >> 64), low = static_cast<uint64_t>(sum);
    int lead = 63 - __builtin_clzll(high); // 60, 61 or 62
    int n = 63 - lead;                     // 1, 2 or 3
    return Round((high << n) | (low >> (64 - n)), low << n, a.exponent() + (lead - 61), false);
}

// a * m for a normal a and a positive normal m whose exponent keeps the product normal
// (a velocity and the gain: m in [1, 2), a's exponent below the top).
inline Bits Multiply(Bits a, Bits m) {
    u128 product = u128{a.significand} * m.significand;
    uint64_t high = static_cast<uint64_t>(product >> 64), low = static_cast<uint64_t>(product);
    // The product of two significands in [2^63, 2^64) lies in [2^126, 2^128): its leading
    // bit is bit 63 or bit 62 of the high half.
    uint64_t carry = high >> 63;
    uint64_t n = 1 - carry;
    high = (high << n) | ((low >> 63) & n);
    low <<= n;
    return Round(high, low, a.exponent() + m.exponent() - 16383 + static_cast<int>(carry),
                 a.negative());
}

} // namespace extended
