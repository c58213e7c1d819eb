// SPDX-License-Identifier: MIT
// The body table, the vessel and the flags through which the window thread steers the
// worker; the starting layout, the speed divisor and the starting velocities.
#pragma once

#include "platform/winapi.h"

#include <atomic>
#include <cstdint>
#include <optional>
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
// The vessel the window opens with, 120 x 280 pixels at (100, 20), in which murvel-lab runs
// every state: said here once for both.
constexpr RECT WindowVessel{100, 20, 100 + 120, 20 + 280};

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

// Puts the piston and the 24 particles at their starting positions; velocities stay.
void ResetLayout();

// The number in the divisor box's text, or nothing when the text is no number (or one too
// large for the extended format). Zero and negative numbers are numbers; the caller
// ignores them.
std::optional<long double> ParseSpeedDivisor(std::string_view text);

// The piston starts slowly downwards; every particle gets random components of at most
// half the divisor's reciprocal, and never beyond MagnitudeLimit, so that even the smallest
// divisor gives finite velocities. SpeedDivisor must be greater than zero.
void DrawStartVelocities(long double SpeedDivisor);

// The process's one random generator: uniform on [0, 1) with 32-bit resolution.
void SeedRandomFromClock();
void SeedRandom(uint32_t seed);
long double RandomUniform();
