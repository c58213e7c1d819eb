// SPDX-License-Identifier: MIT
// The body table, the vessel and the flags through which the window thread steers the
// worker; the starting layout, the speed divisor and the starting velocities.
#pragma once

#include "platform/winapi.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <random>
#include <string_view>

class TBitmap;

// One simulated body: the position of its sprite's top-left corner in back-buffer pixels
// and its velocity in pixels per step, all in the 80-bit extended format.
struct Body {
    long double x;
    long double y;
    TBitmap* sprite;
    long double vx;
    long double vy;
};

// Body 1 is the piston, bodies 2 to 25 the particles of the gas.
constexpr int Piston = 1;
constexpr int FirstParticle = 2;
constexpr int BodyCount = 25;

// The bodies are numbered 1 to 25 everywhere in the program, so the table is addressed by
// those numbers: Bodies[1] is the piston and slot 0 is never used.
extern Body Bodies[BodyCount + 1];

// The vessel in back-buffer pixels; right and bottom lie just outside, as in every RECT.
extern RECT VesselRect;

// Written by the window thread only; the worker reads each afresh at every test.
extern std::atomic<bool> WorkerAlive;
extern std::atomic<bool> Running;
extern std::atomic<bool> ShowFrames;

// The decimal separator of the user's locale, read once at start-up by
// ReadLocaleDecimalSeparator; '.' until then. Tests set it directly.
extern char DecimalSeparator;
void ReadLocaleDecimalSeparator();

// The body table, the vessel, the flags, the separator and the random generator as a new
// process starts them: for the tests that start the program many times in one process.
void ForgetBodies();

// A generator of starting velocities: uniform on [0, 1) with 32-bit resolution. The program
// has one (SeedRandom, RandomUniform); whoever makes starts of its own, on threads of its own,
// owns one each.
class Random {
  public:
    Random() = default;
    explicit Random(uint32_t seed) : generator_(seed) {}
    void Seed(uint32_t seed) { generator_.seed(seed); }
    long double Uniform() {
        // 32 random bits over 2^32: exact in the extended format, and never 1.
        return static_cast<long double>(generator_()) / 4294967296.0L;
    }

  private:
    std::mt19937 generator_;
};

// Puts the piston and the 24 particles of `table` at their starting positions in `vessel`;
// velocities stay. ResetLayout() does it to the program's table in VesselRect.
void ResetLayout(Body (&table)[BodyCount + 1], const RECT& vessel);
void ResetLayout();

// The number in the divisor box's text, or nothing when the text is no number (or one too
// large for the extended format). Zero and negative numbers are numbers; the caller
// ignores them.
std::optional<long double> ParseSpeedDivisor(std::string_view text);

// The piston starts slowly downwards; every particle gets random components of at most
// half the divisor's reciprocal, and never beyond MagnitudeLimit, so that even the smallest
// divisor gives finite velocities. SpeedDivisor must be greater than zero. The first form
// draws into `table` from `random`; the second into the program's table from its generator.
void DrawStartVelocities(Body (&table)[BodyCount + 1], long double SpeedDivisor, Random& random);
void DrawStartVelocities(long double SpeedDivisor);

// The process's one random generator: uniform on [0, 1) with 32-bit resolution.
void SeedRandomFromClock();
void SeedRandom(uint32_t seed);
long double RandomUniform();
