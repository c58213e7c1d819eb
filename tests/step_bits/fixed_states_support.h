// SPDX-License-Identifier: MIT
// A fixed set of states of the gas, generated alike on every build and stepped with
// SimulationStep, recorded as the exact bits of every position and velocity. The 32-bit
// build writes the record; the 64-bit build steps the same states itself and checks that
// it arrives at the same bits. Neither side holds results of its own: each computes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace step_bits {

// The stepped states as bytes. For every checkpoint of every state, in order: the kind,
// the state and the number of steps taken, as little-endian 32-bit numbers, then x, y, vx
// and vy of bodies 1 to 25, ten bytes each: the significand and the sign with the
// exponent. The padding after those ten bytes (two bytes in a 32-bit build, six in a
// 64-bit one) holds nothing and is left out.
std::vector<uint8_t> Checkpoints();

// Where a byte of the checkpoints lies: in words ("hot gas, state 1, after 750 steps,
// body 7 vy"), and the bytes of the number it belongs to.
struct Place {
    std::string words;
    size_t first, count;
};
Place Locate(const std::vector<uint8_t>& checkpoints, size_t offset);

// The record as written to a file: which build wrote it, then the checkpoints.
struct Record {
    uint32_t longDoubleBytes; // sizeof(long double) of the build that stepped the states
    uint32_t pointerBytes;
    std::vector<uint8_t> checkpoints;
};

// This build's record.
Record MakeRecord();

std::vector<uint8_t> Serialize(const Record& record);
// The record in `bytes`, or nothing when they are not one.
std::optional<Record> Parse(const std::vector<uint8_t>& bytes);

} // namespace step_bits
