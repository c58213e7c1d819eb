// SPDX-License-Identifier: MIT
// The step's kernels: the jobs it hands to the widest instruction set the processor has,
// chosen once into a table (wide::Use refills it), and the contract that keeps each of
// them bit-identical to the x87 unit's exact arithmetic.
//
// The step asks no question of the path it is on: it calls through Kernels. Each
// instruction set has one file in this folder, named as its path in simulation/paths.h
// (baseline.cpp for SSE2, avx2.cpp, avx512.cpp): its lane vocabularies, the kernels compiled
// with them under its own target attributes, and the Fill that puts them into a table by
// name; only the table of the path in use is ever called. The copies and the near rows are
// written once, in copy_kernels.h, and the vector free move once, in move_kernel.h, each
// over a short lane vocabulary that each file defines; the free move keeps its scalar form
// in simulation/free_move.h, the baseline's and the piston's on every path (free_move.h
// says why SSE2 has no vocabulary for move_kernel.h).
//
// ---------------------------------------------------------------------------------------
// The exactness contract. Every fast path rests on these items; the code beside each use
// names the item it relies on. A change that breaks one changes the physics.
//
// [fields order] The fields of an 80-bit value compared as one integer, sign and exponent
//   above the significand, order positive values exactly as the values do; every negative
//   number, infinity and NaN orders above every positive finite number. So "between two
//   positive limits" is decided on the fields, and nothing but a positive number between
//   them passes (free_move::Between and its lane forms).
//
// [velocity range] The free move adds a velocity normal and 2 to 62 binades below the
//   position: aligned to the position's last place, the velocity's whole and fractional
//   parts and the position's significand sum exactly in 128 bits (no bit of the velocity
//   is lost), and |v| < x/4, so a sum that leaves the binade either way leaves the top bit
//   clear.
//
// [binades] A result is kept only where it stays in the binade of the value it replaces:
//   then its exponent and sign are the old ones and only the significand is written. Where
//   any of a body's four results would leave its binade, the body is left alone, unchanged,
//   for the exact x87 path (fields::Step's WallsMotionAndGain).
//
// [rounding by the carry] A whole part `high` with the fraction `low` / 2^64 rounds up, to
//   nearest with ties to even, exactly when low + 2^63 - 1 + (high & 1) carries out of 64
//   bits: rounding the exact 128-bit sum or product to the whole part is rounding to the
//   extended format's 64 bits.
//
// [gain below 1.5] The product of a significand s with the gain's 2^63 + mu is s plus the
//   part of s * mu above 2^63, rounded on the 63 bits below. For gains in [1, 1.5) that
//   part is below 2^62, so a sum that carries out of 64 bits leaves less than 2^63: the
//   lane forms test the top bit instead of the carry (physics.h asserts the gain's range).
//
// [tiny velocities] A normal velocity at least 66 binades below the position is less than
//   a quarter of the position's last place, which is less than half the gap to either
//   neighbour: the position plus it rounds back to the position itself. Its product with
//   the gain is [gain below 1.5]'s like any normal number's.
//
// [stand-ins for zero] Where a position stays ([tiny velocities], or a zero velocity), its
//   sum is made with a stand-in velocity of 2^63 two binades below the position, and where
//   a velocity is zero, its product with a stand-in significand of 2^63, so that every
//   shift stays within 64 bits and no lane needs a branch; the stand-ins' results are never
//   kept (the zero stays zero, with its sign).
//
// [near by the copies] A copy is a position times 2^6 truncated toward zero, within 2^-6 of
//   it. Copies Near or more apart mean positions more than Near * 2^-6 - 2 * 2^-6 = 10 (the
//   particle size) apart, whose extended difference, rounded monotonically, is then at
//   least 10: in height no piston contact (10 - |dy| is not above 0), and in either
//   coordinate no collision (dx*dx alone is at least 100, so d >= 10).
//
// [copies below 2^15] Copies exist for positions in [0, 512) only (false otherwise, and the
//   step is then exact throughout), so each is below 2^15, two differ within 16 bits, and
//   they compare as signed 16-bit numbers.
//
// [near as one comparison] |a - b| < L, for a limit L in copy units, as one unsigned 16-bit
//   test: a - b + (L - 1) lies below 2L - 1 exactly when a - b lies in [-(L - 1), L - 1];
//   the lane forms subtract 2L - 2 with saturation and test for zero. By [copies below
//   2^15], a - b + (L - 1) lies in [L - 2^15, L + 2^15 - 2]; for 1 <= L <= 2^15 a negative
//   one wraps to L + 2^15 or more, above 2L - 2, no positive one wraps, and 2L - 2 fits in
//   16 bits, so the test is exact. The step asks with L = Near; a wider limit, up to 2^15,
//   only makes more candidates, and one below Near could hide a contact ([near by the
//   copies]): nearness::NearLimitFits says which limits a caller may pass.
//
// [circle bound] Each difference of copies is within 1 of 64 times the true difference, so
//   |64 dx| >= a with a = |X - X'| - 1 (or 0), and likewise |64 dy| >= b. Where a^2 + b^2
//   reaches (10 * 64 + 2 RowSlack)^2 (physics::CircleBoundWithSlack), the true distance when
//   the copies were made is at least 10 + 2 RowSlack / 64, and [slack] keeps it above
//   10 + RowSlack / 256 since: the extended dx*dx + dy*dy, three roundings of 2^-64 each away,
//   is then still above 100, and the exact test would find no collision.
//
// [wide copies] Where a position lies outside the copies' range, the wide copies
//   (nearness::WideCopies) are the position truncated toward zero to whole pixels, with its
//   sign, in 16 bits, held to at most 2^15 - 1 in magnitude. Each that is not held is within
//   1 of its position, and holding two copies to a limit brings them no further apart, so
//   wide copies 12 or more apart in a coordinate mean positions more than 10 apart: no
//   collision and, in height, no contact, by the rounding argument of [near by the copies].
//   An infinite position or a NaN has none: its body is tested exactly against every other.
//
// [slack] The copies are made once in a step and held while contacts and collisions move
//   their bodies. Each body may travel a slack since its copy was made (physics.h: a pixel
//   for the piston's contacts, HeightSlack; a sixteenth for the pairs, RowSlack; in copy
//   units). The near rows take NearWithSlack, Near and both bodies' RowSlack, and the circle
//   test CircleBoundWithSlack, (640 + 2 RowSlack) squared, so a pair they rule out was more
//   than 10 + 2 RowSlack / 64 apart when its copies were made, in that coordinate or in
//   distance; the heights take NearHeightWithSlack, Near and the piston's HeightSlack, since
//   each particle is tested against the piston before it moves. Each body counts how far it
//   has travelled since: half an overlap at each contact and collision, the length of its
//   shift to a rounding or two (|dx/d| and |dy/d| are at most 1 to a last place). While a
//   body has travelled less than 7/8 of its slack (HeightTravel, RowTravel: room for those
//   roundings and the float sums) its copies still answer: a pair is more than 10 apart.
//   A body that reaches it is copied again, its rows or heights made again, as [renewed
//   copies] says, and starts counting from zero. A body that travelled is stale for
//   [inside by the copies]: phase 3 asks its fields.
//
// [inside by the copies] A copy X is floor(64 x), so X >= 64 left exactly when x >= left,
//   and X < 64 right implies x < right: a particle the copies place inside whole-number
//   limits is inside them.
//
// [renewed copies] A contact or a collision that takes a body to the slack's end
//   ([slack]) has its copies made again at once; where they cannot be (a position outside
//   the copies' range), every test left in that phase and the next is made exactly.
//
// [order free in phase 3] Each body's walls, move and gain concern that body alone, so the
//   kernels may move any subset of the bodies first and leave the rest to the exact path.
//
// ---------------------------------------------------------------------------------------
// Adding an instruction set:
//   1. A Path value for it and its name in simulation/paths.h's table (narrowest first):
//      the step's choice, murvel-lab's --path, the benchmarks and the tests all take it
//      from there.
//   2. Its detection in simulation/wide.cpp's ProcessorsWidest, every feature its target
//      attribute names.
//   3. A file simulation/kernels/<name>.cpp, named as its path, added to
//      simulation/CMakeLists.txt, its code inside `#if defined(__x86_64__)` with one target
//      attribute for all of it: the lane vocabularies of move_kernel.h and copy_kernels.h,
//      each followed by that file included with MURVEL_LANES set to the attribute, and a
//      Fill<Name>(KernelTable&), declared below, that sets every field of KernelTable by
//      name.
//   4. Its lane forms keep every item above; where a lane form differs from free_move.h's
//      scalar one (a mask for a carry, a signed comparison for an unsigned one), the comment
//      beside it says which item makes them agree.
//   5. wide::Use calls its Fill (simulation/wide.cpp's KernelsOf).
#pragma once

#include "simulation/body_fields.h"
#include "simulation/nearness.h"
#include "simulation/wide.h"

#include <cstdint>

#if !defined(__SSE2__)
#error "the step's baseline is SSE2: x86-64 always has it, and the 32-bit build asks for it"
#endif

namespace wide {

struct KernelTable {
    // Every position's copy (nearness::Copies); false if any lies outside their range.
    bool (*copyAll)(const fields::Table& t, nearness::Copies& c);
    // The near rows and heights take the nearness limit in copy units: the step's is
    // physics::NearWithSlack ([slack]); any other must be one that
    // nearness::NearLimitFits ([near as one comparison]).
    //
    // rows[p] = nearRow(c, p, p + 1, limit) for every particle but the last; returns the
    // rows that are not empty, bit p for row p.
    uint32_t (*allNearRows)(const nearness::Copies& c, nearness::Rows& rows, int limit);
    // The particles q >= from (bit q) whose copies are within `limit` of particle p's in
    // both coordinates: those that may be nearer than their size to p, with Near.
    uint32_t (*nearRow)(const nearness::Copies& c, int p, int from, int limit);
    // The particles q >= from whose height copy is within `limit` of y: with the piston's
    // copy and Near, those that may touch the piston.
    uint32_t (*nearHeight)(const nearness::Copies& c, uint16_t y, int from, int limit);
    // The free move of every particle lane that [velocity range], [tiny velocities] and
    // [binades] allow (those in `inside` are known to lie within the limits); returns the
    // particle lanes left alone, unchanged, for the exact path.
    uint32_t (*moveFreeParticles)(fields::Table& t, const Limits& limits, uint32_t inside);
};

// The kernels of the path in use.
extern KernelTable Kernels;

// Each instruction set's kernels, by name, into a table.
void FillBaseline(KernelTable& k);
#if defined(__x86_64__)
void FillAvx2(KernelTable& k);
void FillAvx512(KernelTable& k);
#endif

} // namespace wide
