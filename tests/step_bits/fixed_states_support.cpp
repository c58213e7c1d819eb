// SPDX-License-Identifier: MIT
#include "tests/step_bits/fixed_states_support.h"

#include "simulation/bodies.h"
#include "simulation/step.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <random>

namespace step_bits {

namespace {

// The generators are seeded with fixed numbers, and every value is made from their 64-bit
// outputs by exact conversions and extended arithmetic, so both builds make the same states.
using Rng = std::mt19937_64;

// One generator output is used per call. Dividing it by 2^64 gives a fraction from 0 up to but not
// including 1, so an output of 2^63 between 100 and 210 gives 155.
long double Uniform(Rng& r, long double lo, long double hi) {
    return lo + (hi - lo) * (static_cast<long double>(r()) / 0x1p64L);
}

// The remainder lies in 0 to n - 1, so n must be positive: zero would divide by zero, and a
// negative n would turn into a huge unsigned divisor.
int Below(Rng& r, int n) {
    return static_cast<int>(r() % static_cast<uint64_t>(n));
}

// The piston as the program keeps it: at the left wall, moving only up and down.
void PlacePiston(Rng& r, long double lo, long double hi) {
    Bodies[Piston].x = 100;
    Bodies[Piston].y = Uniform(r, lo, hi);
    Bodies[Piston].vx = 0;
}

// The order of the draws is part of each state: swapping two of them, or adding one, changes every
// value drawn after it. The piston gets at most a tenth of the particles' speed, and its vx is
// left as the caller set it.
void Velocities(Rng& r, long double speed) {
    for (int k = FirstParticle; k <= BodyCount; ++k) {
        Bodies[k].vx = Uniform(r, -speed, speed);
        Bodies[k].vy = Uniform(r, -speed, speed);
    }
    Bodies[Piston].vy = Uniform(r, -speed, speed) / 10;
}

void Scattered(Rng& r, long double speed) {
    PlacePiston(r, 20, 290);
    for (int k = FirstParticle; k <= BodyCount; ++k) {
        Bodies[k].x = Uniform(r, 100, 210);
        Bodies[k].y = Uniform(r, 20, 290);
    }
    Velocities(r, speed);
}

// The program's own start: the starting layout and the velocities that Go draws.
void ProgramStart(Rng& r, long double divisor) {
    // Seeding has to come before the velocities are drawn, or they would depend on what the
    // program's generator was last used for. The seed is the low 32 bits of one output of r, so
    // the states of a kind start differently.
    ResetLayout();
    SeedRandom(static_cast<uint32_t>(r()));
    DrawStartVelocities(divisor);
}

// `make` is a plain function pointer, so the lambdas in the table can capture nothing and take all
// their variation from the generator passed in.
struct Kind {
    const char* name;
    uint64_t seed;
    int steps;
    void (*make)(Rng&);
};

// Long runs from the program's start, and shorter ones from states that press on each
// branch of the step: collisions, piston contacts, walls, speeds of every size.
const Kind kinds[] = {
    {"the program's start, divisor 150", 150, 20000, [](Rng& r) { ProgramStart(r, 150); }},
    {"the program's start, divisor 3", 3, 20000, [](Rng& r) { ProgramStart(r, 3); }},
    {"slow gas", 11, 3000, [](Rng& r) { Scattered(r, 0.05L); }},
    {"hot gas", 12, 3000, [](Rng& r) { Scattered(r, Uniform(r, 5, 60)); }},
    {"dense cluster", 13, 3000,
     [](Rng& r) {
         // The half-width w decides how crowded the cluster is. At w = 2 no two particles are more
         // than about 5.7 apart, so every pair is closer than the collision distance of 10.
         long double cx = Uniform(r, 110, 190), cy = Uniform(r, 40, 260), w = Uniform(r, 2, 30);
         PlacePiston(r, cy - 12, cy + 12);
         for (int k = FirstParticle; k <= BodyCount; ++k) {
             Bodies[k].x = cx + Uniform(r, -w, w);
             Bodies[k].y = cy + Uniform(r, -w, w);
         }
         Velocities(r, 0.5L);
     }},
    {"particles against the piston from both sides", 14, 3000,
     [](Rng& r) {
         PlacePiston(r, 60, 240);
         for (int k = FirstParticle; k <= BodyCount; ++k) {
             Bodies[k].x = Uniform(r, 100, 210);
             // A third at whole distances, exactly 10 among them, the rest anywhere within.
             Bodies[k].y =
                 Bodies[Piston].y + (Below(r, 3) == 0 ? Below(r, 21) - 10 : Uniform(r, -10, 10));
         }
         Velocities(r, 0.2L);
     }},
    {"pairs exactly 10 apart", 15, 3000,
     [](Rng& r) {
         // Whole-number origins keep the grid's coordinates exact, so neighbours in a row or
         // column differ by exactly 10. Six go in a row: body 8 has (8 - 2) % 6 = 0 and (8 - 2) /
         // 6 = 1, which starts the second row.
         long double x0 = 100 + Below(r, 40), y0 = 30 + Below(r, 100);
         // The piston also sits at the exact distance, 10 above the first row.
         Bodies[Piston] = Body{100, y0 - 10, nullptr, 0, 0};
         for (int k = FirstParticle; k <= BodyCount; ++k)
             Bodies[k] = Body{x0 + 10 * ((k - 2) % 6), y0 + 10 * ((k - 2) / 6), nullptr, 0, 0};
         // Mostly at rest, a few nudged, so that exact distances of 10 persist a while.
         for (int n = 0; n < 3; ++n)
             Bodies[FirstParticle + Below(r, 24)].vx = Uniform(r, -0.01L, 0.01L);
     }},
    {"on and beyond the walls", 16, 3000,
     [](Rng& r) {
         const long double spots[] = {100, 210, 20, 290,   99.999999L, 210.000001L,
                                      -20, 400, 0,  -1e4L, 3e4L};
         Bodies[Piston].x = 100;
         Bodies[Piston].vx = 0;
         // Indexes 2 to 5 pick 20, 290, 99.999999 or 210.000001.
         Bodies[Piston].y = spots[2 + Below(r, 4)];
         for (int k = FirstParticle; k <= BodyCount; ++k) {
             // The 11 here and in the next line is the length of `spots` and has to change with
             // it. Both coordinates draw from the one list, so a limit meant for x also turns up
             // as a y.
             Bodies[k].x = Below(r, 2) ? spots[Below(r, 11)] : Uniform(r, 90, 220);
             Bodies[k].y = Below(r, 2) ? spots[Below(r, 11)] : Uniform(r, 10, 300);
         }
         Velocities(r, 3);
     }},
    {"far outside the vessel", 17, 2000,
     [](Rng& r) {
         PlacePiston(r, 20, 290);
         for (int k = FirstParticle; k <= BodyCount; ++k) {
             Bodies[k].x = Uniform(r, -3e4L, 3e4L);
             Bodies[k].y = Uniform(r, -3e4L, 3e4L);
         }
         Velocities(r, 2e4L);
     }},
    {"velocities of every scale", 18, 2000,
     [](Rng& r) {
         Scattered(r, 1);
         // Zeros of both signs, numbers too small to be normal, and every scale from 1
         // down to far below the positions' last bit.
         const long double odd[] = {0.0L, -0.0L, 0x1p-16400L, -0x1p-16440L};
         for (int k = Piston; k <= BodyCount; ++k)
             for (long double* v : {&Bodies[k].vx, &Bodies[k].vy}) {
                 // The piston moves only vertically, so its vx stays 0. One of the tiny values
                 // below would give it a sideways speed.
                 if (k == Piston && v == &Bodies[k].vx)
                     continue;
                 if (Below(r, 6) == 0) {
                     *v = odd[Below(r, 4)];
                     continue;
                 }
                 // One draw per statement: the order of operands is the compiler's own.
                 int scale = Below(r, 80);
                 *v = std::ldexp(*v, -scale);
             }
     }},
    {"near the format's limit", 19, 1000, [](Rng& r) { Scattered(r, MagnitudeLimit * 0.999L); }},
};

constexpr int StatesPerKind = 2;
constexpr size_t HeaderBytes = 12;
constexpr size_t ValueBytes = 10;
// With 25 bodies this is 12 + 25 * 4 * 10 = 1012 bytes. Locate relies on every checkpoint having
// this one size.
constexpr size_t CheckpointBytes = HeaderBytes + BodyCount * 4 * ValueBytes;

// The first steps are kept one by one, so an early difference is seen before it spreads. A run of
// 3000 steps gives 16 checkpoints: 0 to 3, then the twelve multiples of 250.
bool IsCheckpoint(int step, int last) {
    return step <= 3 || step % 250 == 0 || step == last;
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Nothing is checked here: four bytes must exist from `at` on, which Parse and Locate establish
// before calling.
uint32_t Get32(const std::vector<uint8_t>& in, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t{in[at + i]} << (8 * i);
    return v;
}

// The order x, y, vx, vy must match the names in Locate, which finds a field by its position
// alone.
void PutBodies(std::vector<uint8_t>& out) {
    for (int k = Piston; k <= BodyCount; ++k)
        for (const long double* v : {&Bodies[k].x, &Bodies[k].y, &Bodies[k].vx, &Bodies[k].vy}) {
            const auto* bytes = reinterpret_cast<const uint8_t*>(v);
            out.insert(out.end(), bytes, bytes + ValueBytes);
        }
}

constexpr char Magic[8] = {'M', 'V', 'S', 'T', 'E', 'P', '0', '1'};

} // namespace

// The run takes over the global table and vessel and leaves them in the last state stepped, so
// nothing else may use them meanwhile.
std::vector<uint8_t> Checkpoints() {
    std::vector<uint8_t> out;
    VesselRect = WindowVessel;
    for (uint32_t kind = 0; kind < std::size(kinds); ++kind) {
        // Each kind has a generator of its own, so changing the draws of one kind leaves the
        // others' states alone. The states within a kind share it and follow one another in its
        // sequence.
        Rng r(kinds[kind].seed);
        for (uint32_t state = 0; state < StatesPerKind; ++state) {
            // Makers don't set every field, so the table is cleared to keep anything of the
            // previous state out of the next.
            for (Body& b : Bodies)
                b = Body{};
            kinds[kind].make(r);
            // Step 0 records the state before any stepping, so a difference there comes from
            // making the state and not from SimulationStep.
            for (int step = 0; step <= kinds[kind].steps; ++step) {
                if (step > 0)
                    SimulationStep();
                if (!IsCheckpoint(step, kinds[kind].steps))
                    continue;
                Put32(out, kind);
                Put32(out, state);
                Put32(out, static_cast<uint32_t>(step));
                PutBodies(out);
            }
        }
    }
    return out;
}

// Offset 285, for example, is 273 bytes past the first header, so it falls in field 27: body 27 /
// 4 + 1 = 7, name 27 % 4 = 3, which is vy. The result then covers the ten bytes from 282.
Place Locate(const std::vector<uint8_t>& checkpoints, size_t offset) {
    size_t start = offset / CheckpointBytes * CheckpointBytes;
    if (start + CheckpointBytes > checkpoints.size())
        return {"beyond the last whole checkpoint", offset, 1};
    uint32_t kind = Get32(checkpoints, start), state = Get32(checkpoints, start + 4);
    uint32_t step = Get32(checkpoints, start + 8);
    // The kind is read from the bytes, so it is checked against the table before it is used as an
    // index.
    std::string where = (kind < std::size(kinds) ? kinds[kind].name : "an unknown kind") +
                        std::string(", state ") + std::to_string(state) + ", after " +
                        std::to_string(step) + " steps";
    size_t within = offset - start;
    if (within < HeaderBytes)
        return {where + ", in the checkpoint's own numbers", start, HeaderBytes};
    size_t field = (within - HeaderBytes) / ValueBytes;
    const char* names[] = {"x", "y", "vx", "vy"};
    return {where + ", body " + std::to_string(field / 4 + 1) + " " + names[field % 4],
            start + HeaderBytes + field * ValueBytes, ValueBytes};
}

Record MakeRecord() {
    return {sizeof(long double), sizeof(void*), Checkpoints()};
}

std::vector<uint8_t> Serialize(const Record& record) {
    std::vector<uint8_t> out(std::begin(Magic), std::end(Magic));
    Put32(out, record.longDoubleBytes);
    Put32(out, record.pointerBytes);
    out.insert(out.end(), record.checkpoints.begin(), record.checkpoints.end());
    return out;
}

// The length is tested first, so the comparison and both reads stay within the bytes. A bare
// 16-byte header still parses, with empty checkpoints; comparing their size is left to the caller.
std::optional<Record> Parse(const std::vector<uint8_t>& bytes) {
    if (bytes.size() < sizeof Magic + 8 || std::memcmp(bytes.data(), Magic, sizeof Magic) != 0)
        return std::nullopt;
    Record record{Get32(bytes, sizeof Magic), Get32(bytes, sizeof Magic + 4), {}};
    record.checkpoints.assign(bytes.begin() + sizeof Magic + 8, bytes.end());
    return record;
}

} // namespace step_bits
