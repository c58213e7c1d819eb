// SPDX-License-Identifier: MIT
// What the program asks of its processor and compiler, said in one place: an x86 processor
// whose x87 unit gives `long double` the 80-bit extended format (a 64-bit significand), and
// GCC's or Clang's builtins and inline assembly (MinGW-w64's GCC on Windows). The build
// refuses other compilers and processors (cmake/contract.cmake).
#pragma once

#include <cstdint>
#include <limits>

static_assert(std::numeric_limits<long double>::digits == 64,
              "the physics is exact only in the x87 80-bit extended format");

namespace cpu {

// The number of the lowest set bit; v must not be 0.
inline int LowestBit(uint32_t v) {
    return __builtin_ctz(v);
}

// The number of the highest set bit; v must not be 0.
inline int HighestBit(uint64_t v) {
    return 63 - __builtin_clzll(v);
}

// Full extended precision and rounding to nearest for the calling thread, every exception
// masked, whatever the thread started with: a thread created on Windows starts at 53-bit
// precision, and the physics is exact only at 64.
inline void SetExtendedPrecision() {
    const unsigned short control = 0x037f; // precision control 11, rounding control 00
    __asm__ volatile("fldcw %0" : : "m"(control));
}

} // namespace cpu
