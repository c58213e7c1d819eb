// SPDX-License-Identifier: MIT
// The bodies in the worker's own form: every 80-bit value split into its two fields, one
// array of each field across the bodies. The step reads and writes them as integers and
// vectors, and loads a value into the x87 unit only where it must compute with it exactly;
// in the table each use is a slow 80-bit load or store.
//
// The worker copies the table in when it starts a stretch of steps and writes the exact
// values back before every frame and whenever it stops (SimulationWorker), so nothing
// outside it ever sees a difference between the two forms.
#pragma once

#include "simulation/bodies.h"
#include "simulation/extended_bits.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace wide {

// The limits of phase 3 as fields (positive whole numbers), and the gain (in [1, 2)).
struct Limits {
    extended::Bits left, top, right, bottom, gain;
};

} // namespace wide

namespace fields {

// Lanes 0 to 23 are the particles, bodies 2 to 25 in table order, so that eight or four of
// them fill a vector; the piston comes after them. The lanes after the piston hold zeros:
// a zero position lies outside every vessel the step moves by fields, so no path moves them.
constexpr int Particles = BodyCount - FirstParticle + 1;
constexpr int PistonLane = Particles;
constexpr int Lanes = 32;

enum Value { X, Y, VX, VY };
constexpr int Values = 4;

// Aligned for the vectors, which load and store it unaligned all the same: a Windows stack
// promises 16 bytes only, and the compilers do not always realign it.
struct Table {
    alignas(64) uint64_t significand[Values][Lanes];
    // The sign and the exponent in the low 16 bits of each word, the rest zero.
    alignas(64) uint64_t signAndExponent[Values][Lanes];
};

constexpr int LaneOf(int body) {
    return body == Piston ? PistonLane : body - FirstParticle;
}

inline extended::Bits BitsAt(const Table& t, Value v, int lane) {
    return {t.significand[v][lane], static_cast<uint16_t>(t.signAndExponent[v][lane])};
}

// A normal value whose scale is a normal double comes in without an 80-bit load from two
// separate stores, which the processor cannot forward: the significand less 2^63 is loaded
// exactly as an integer, 2^63 added back (exact: 64 significant bits), and the product with
// a power of two puts exponent and sign in place (exact: it is the value). Scalable tells
// such a value by its fields, and Scaled loads it.
inline bool Scalable(uint64_t significand, uint64_t se) {
    return (se & 0x7fff) - (16383 + 63 - 1022) <= 2045 && (significand >> 63);
}

inline long double Scaled(uint64_t significand, uint64_t se) {
    const uint64_t scale = ((se >> 15) << 63) | (((se & 0x7fff) - (16383 + 63 - 1023)) << 52);
    double s;
    std::memcpy(&s, &scale, sizeof s);
    return (static_cast<long double>(static_cast<int64_t>(significand ^ (uint64_t{1} << 63))) +
            0x1p63f) *
           s;
}

inline long double Get(const Table& t, Value v, int lane) {
    const uint64_t significand = t.significand[v][lane], se = t.signAndExponent[v][lane];
    if (Scalable(significand, se))
        return Scaled(significand, se);
    long double out = 0;
    std::memcpy(&out, &significand, 8);
    const uint16_t word = static_cast<uint16_t>(se);
    std::memcpy(reinterpret_cast<unsigned char*>(&out) + 8, &word, 2);
    return out;
}

inline void Set(Table& t, Value v, int lane, long double value) {
    extended::Bits b = extended::Load(value);
    t.significand[v][lane] = b.significand;
    t.signAndExponent[v][lane] = b.signAndExponent;
}

// Every position and velocity of the table, to the last bit; sprites stay in the table.
void Load(Table& t, const Body (&table)[BodyCount + 1]);
// The values written back into the table, to the last bit; the padding bytes after each
// 80-bit value and the sprites are left as they are.
void Store(const Table& t, Body (&table)[BodyCount + 1]);

// What the step needs of the vessel, made from its rectangle by the caller, once for as many
// steps as the vessel stays the same: the walls for the exact path, and, where every limit
// is a positive whole number, the same limits as fields for the free move.
struct Vessel {
    // The walls' limits: 10 pixels short of the right and bottom sides for every body.
    int left, top, right, bottom;
    long double L, T, R10, B10;
    bool byFields;
    wide::Limits limits;
};
Vessel VesselOf(const RECT& vessel);

// One step of the physics on the caller's table in the caller's vessel, exactly as
// SimulationStep makes it on the program's table. It reads and writes nothing else, so
// any number of threads step tables of their own at once.
void Step(Table& t, const Vessel& vessel);

// What the particles did in steps, counted by the step itself where it decides each event,
// on every path alike: the vectors only ever move bodies that meet nothing.
//   contacts, collisions, reflections: piston contacts, pair collisions, wall reflections;
//   pistonImpulse: the upward momentum (mass 1) the particles hand over at contacts,
//     their vy after less their vy before (y pointing down). The piston itself takes a
//     tenth of each particle's vy: it has no mass of its own, so this is the momentum the
//     gas gives the piston's side, not the piston's change of velocity;
//   wallImpulse[w]: the outward momentum given to wall w (left, right, top, floor), 2 |v|
//     for a particle moving out (a particle beyond a limit moving in is turned out, and
//     counts negative);
//   gain: the kinetic energy the gain adds to the particles, (Gain^2 - 1) (vx^2 + vy^2) / 2
//     summed over them and over the steps;
//   contactLoss: the kinetic energy the particles lose at contacts, (vy^2 - vy'^2) / 2.
// A value brought back within MagnitudeLimit loses what the gain would have added; the sums
// do not see that, nor anything of the piston's own motion.
// The sums are in the extended format, in the order the step makes the events.
struct Events {
    uint64_t contacts = 0, collisions = 0, reflections = 0;
    long double pistonImpulse = 0, wallImpulse[4] = {}, gain = 0, contactLoss = 0;
    // The particles' sum of vx^2 + vy^2 as the step goes, taken from the table at the first
    // gain and from then on kept by the events: a contact changes it by its vy's, an
    // elastic collision of equal masses keeps it, a reflection keeps it, the gain multiplies
    // it by Gain^2. So the gain's energy costs a multiplication a step, not 24 squares.
    long double squares = 0;
    bool anchored = false;

    void Contact(long double before, long double after) {
        ++contacts;
        pistonImpulse += after - before;
        const long double change = after * after - before * before;
        contactLoss -= change / 2;
        squares += change;
    }
    void Collision() { ++collisions; }
    // `after` is the component as the reflection leaves it, the negative of the one before.
    void Reflection(int wall, long double after) {
        ++reflections;
        wallImpulse[wall] += wall % 2 == 0 ? 2 * after : -2 * after;
    }
    // The sum of squares from the particles themselves, in lane order; then the gain.
    void Anchor(long double sumOfSquares) {
        squares = sumOfSquares;
        anchored = true;
    }
    void Gain();
    void BeforeGain(const Table& t);
};

// Nobody listening: every call is empty, and the step with it is the step without events.
struct NoEvents {
    void Contact(long double, long double) {}
    void Collision() {}
    void Reflection(int, long double) {}
    void BeforeGain(const Table&) {}
};

// The step, its events added to `events`.
void Step(Table& t, const Vessel& vessel, Events& events);

} // namespace fields
