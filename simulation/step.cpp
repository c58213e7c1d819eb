#include "simulation/step.h"

#include "simulation/bodies.h"
#include "simulation/extended_bits.h"
#include "simulation/nearness.h"
#include "simulation/wide.h"

#include <cmath>
#include <cstdint>
#include <cstring>

// The constants of the physics. The 32-bit ones are exact in every format; the others are
// the nearest extended values, written with the L suffix so that no double rounding
// intervenes.
namespace {
constexpr float ParticleSize = 10.0f;
constexpr float ContactThreshold = 0.0f;
constexpr float HalfShare = 0.5f;
constexpr float OverlapDivisor = 2.0f;
constexpr long double PistonShare = 0.1L;
constexpr long double Rebound = 0.9L;
constexpr long double Gain = 1.000001L;
constexpr long double PistonPull = 5e-8L;
constexpr int WallAllowance = 10;

constexpr int ParticleCount = BodyCount - FirstParticle + 1;
} // namespace

const long double MagnitudeLimit = 0x1p13300L;

namespace {

inline Body& Particle(int p) {
    return Bodies[FirstParticle + p];
}

// ---------------------------------------------------------------------------------------
// The exact physics of a contact and of a collision.

// A particle that touches the piston rebounds with nine tenths of its vertical speed and
// hands a tenth of its vertical velocity to the piston; the overlap is split between the
// two. The piston spans the vessel, so only heights are compared, and the piston always
// goes up and the particle down, whichever lies higher. True if they touched.
inline bool PistonContact(Body& P, Body& Q) {
    long double overlap = ParticleSize - std::fabs(P.y - Q.y);
    if (!(overlap > ContactThreshold))
        return false;
    P.vy = P.vy + Q.vy * PistonShare;
    Q.vy = (-Q.vy) * Rebound;
    P.y = P.y - overlap * HalfShare;
    Q.y = Q.y + overlap * HalfShare;
    return true;
}

// Two particles closer than their size collide elastically as equal masses: they swap the
// parts of their velocities along the line through their positions, and each moves half
// the overlap apart along that line.
void Collide(Body& I, Body& J, long double dx, long double dy, long double d) {
    long double A = (dx * dy) / (d * d);
    long double B = (dx / d) * (dx / d);
    long double C = (dy / d) * (dy / d);
    long double Ex = A * I.vy + B * I.vx - A * J.vy - B * J.vx;
    long double Ey = A * I.vx + C * I.vy - A * J.vx - C * J.vy;
    I.vx = I.vx - Ex;
    I.vy = I.vy - Ey;
    J.vx = J.vx + Ex;
    J.vy = J.vy + Ey;
    long double s = (ParticleSize - d) / OverlapDivisor;
    long double Sx = (dx / d) * s;
    long double Sy = (dy / d) * s;
    I.x = I.x + Sx;
    I.y = I.y + Sy;
    J.x = J.x - Sx;
    J.y = J.y - Sy;
}

// The exact test of one pair; true if they collided.
//
// Skipping the square root when dx*dx + dy*dy is not below 100 changes nothing: the
// extended square root is correctly rounded and monotonic and sqrt(100) is exactly 10, so
// such a pair has d >= 10 and does not collide (a NaN sum fails both tests alike).
//
// A pair at exactly the same position has no line through it, nor has one whose distance
// is too small for its square to be told from zero: both would divide by zero and spread
// NaN through the gas, so such a pair is left alone.
inline bool TestPair(Body& I, Body& J) {
    long double dx = I.x - J.x;
    long double dy = I.y - J.y;
    long double ss = dx * dx + dy * dy;
    if (!(ss < 100.0L))
        return false;
    long double d = std::sqrt(ss);
    if (!(d < ParticleSize && d * d != 0))
        return false;
    Collide(I, J, dx, dy, d);
    return true;
}

// ---------------------------------------------------------------------------------------
// The phases.

using nearness::Copies;

// Phase 1: every particle against the piston, in table order, each seeing the piston as
// the ones before it left it. With copies, only particles near the piston's height are
// tested; a contact moves both, so their copies are renewed and the rest is asked again.
// Returns the copies if they still hold afterwards.
Copies* PistonContacts(Copies* c) {
    Body& P = Bodies[Piston];
    if (!c) {
        for (int p = 0; p < ParticleCount; ++p)
            PistonContact(P, Particle(p));
        return nullptr;
    }
    uint32_t candidates = nearness::NearHeight(*c, c->pistonY, 0);
    while (candidates) {
        int p = cpu::LowestBit(candidates);
        candidates &= candidates - 1;
        if (!PistonContact(P, Particle(p)))
            continue;
        const bool piston = nearness::ToFixed(P.y, c->pistonY);
        const bool particle = nearness::ToFixed(Particle(p).y, c->y[p]);
        if (!(piston & particle)) {
            for (++p; p < ParticleCount; ++p)
                PistonContact(P, Particle(p));
            return nullptr;
        }
        candidates = nearness::NearHeight(*c, c->pistonY, p + 1);
    }
    return c;
}

// The exact test for every pair from (p, q) on, in the order of the step.
void ExactPairsFrom(int p, int q) {
    for (; p < ParticleCount - 1; ++p, q = p + 1)
        for (; q < ParticleCount; ++q)
            TestPair(Particle(p), Particle(q));
}

// Phase 2: every pair of particles, i < j in table order. A collision moves both
// particles, so their copies are renewed and the rest of the row is asked again.
void ParticleCollisions(Copies* c) {
    if (!c)
        return ExactPairsFrom(0, 1);
    for (int p = 0; p < ParticleCount - 1; ++p) {
        uint32_t candidates = nearness::NearRow(*c, p, p + 1);
        while (candidates) {
            int q = cpu::LowestBit(candidates);
            candidates &= candidates - 1;
            if (!TestPair(Particle(p), Particle(q)))
                continue;
            const bool first = nearness::CopyParticle(*c, p),
                       second = nearness::CopyParticle(*c, q);
            if (!(first & second))
                return ExactPairsFrom(p, q + 1);
            candidates = nearness::NearRow(*c, p, q + 1);
        }
    }
}

// The gain makes speeds grow without bound. A value past MagnitudeLimit is brought back to
// it, keeping its sign: from values within the limit one step grows no magnitude more than
// a few times (an elastic exchange keeps the pair's energy, the piston takes a tenth of
// each contact, a move adds a velocity to a position), far from the format's overflow
// near 2^16384, so nothing in a step becomes infinite or NaN. While every magnitude stays
// below the limit nothing changes.
//
// The starting velocities are held within the limit too, so the step never sees anything
// else from the program. Should a state come from elsewhere with an infinity in it, a
// contact or a collision turns it into NaN (infinity minus infinity), which no comparison
// with the limit would catch; the test is written so that a NaN fails it as well, and the
// value is brought within the limit like every other (see WithinMagnitudeLimit). For a
// value within the limit the test holds, exactly, and the value is not touched.
inline void Limit(long double& v) {
    if (!(std::fabs(v) <= MagnitudeLimit))
        v = WithinMagnitudeLimit(v);
}

// Phase 3 for one body, as the physics reads: each wall reflects without loss, a body
// beyond a limit being mirrored in it and that component of its velocity reversed. The
// walls are tested before the move, each on the result of the one before, so a body far
// beyond one wall can be mirrored twice. The limits leave 10 pixels on the right and at
// the bottom for every body, the piston too. Then the body moves, every velocity grows by
// one part in a million, and the values are kept within the limit.
struct Walls {
    long double L, T, R10, B10;
};

void WallsMotionAndGain(Body& b, const Walls& w) {
    long double x = b.x, y = b.y, vx = b.vx, vy = b.vy;
    if (x < w.L) {
        x = (w.L - x) + w.L;
        vx = -vx;
    }
    if (x > w.R10) {
        x = (w.R10 - x) + w.R10;
        vx = -vx;
    }
    if (y < w.T) {
        y = (w.T - y) + w.T;
        vy = -vy;
    }
    if (y > w.B10) {
        y = (w.B10 - y) + w.B10;
        vy = -vy;
    }
    b.x = x + vx;
    b.y = y + vy;
    b.vx = vx * Gain;
    b.vy = vy * Gain;
    Limit(b.x);
    Limit(b.y);
    Limit(b.vx);
    Limit(b.vy);
}

// The fields of a positive whole number as an extended value.
extended::Bits OfPositive(int n) {
    int lead = cpu::HighestBit(static_cast<uint64_t>(n));
    return {static_cast<uint64_t>(n) << (63 - lead), static_cast<uint16_t>(16383 + lead)};
}

// Bringing a value into the x87 unit from its fields, without the slow 80-bit load: the
// significand, less 2^63 so that it fits a signed 64-bit integer, is loaded exactly as an
// integer, 2^63 is added back (exact: the sum has 64 significant bits), and a multiplication
// by a double power of two puts the exponent and the sign in place (exact: the product is
// the value itself). This holds for every normal value whose scale 2^(exponent - 16383 -
// 63) is a normal double, and for zero with a scale of +-1 (the sum is then +0).
struct Fields {
    int64_t significand; // less 2^63
    double scale;
};

inline bool Loadable(extended::Bits b) {
    unsigned e = static_cast<unsigned>(b.exponent() - (16383 + 63 - 1022));
    return (e <= 2045 && (b.significand >> 63)) || b.zero();
}

inline Fields Split(extended::Bits b) {
    unsigned e = b.exponent();
    uint64_t scaleExponent = e ? e - (16383 + 63 - 1023) : 1023;
    uint64_t bits = (uint64_t{b.negative()} << 63) | (scaleExponent << 52);
    Fields f;
    std::memcpy(&f.scale, &bits, sizeof f.scale);
    f.significand = static_cast<int64_t>(b.significand ^ (uint64_t{1} << 63));
    return f;
}

inline long double Join(const Fields& f) {
    return (static_cast<long double>(f.significand) + 0x1p63f) * f.scale;
}

// Phase 3 for all bodies. Each body's walls, move and gain concern that body alone, so the
// order among bodies is free. Nearly every body, in nearly every step, is inside all four
// limits, so no wall acts: it only moves and gains. Inside is decided on the fields: for
// positive limits, a value whose fields order between theirs is a positive number between
// them, and a negative, zero, tiny, infinite or NaN one never is. Those bodies are split
// into fields first and then moved in one tight x87 loop that keeps the gain in a register
// (see Split and Join); their values are all below 2^1087, so neither the move nor the gain
// can bring them near the magnitude limit. Every other body goes through the walls as
// written above.
void WallsMotionAndGain() {
    using namespace extended;
    const RECT& v = VesselRect;
    const Walls w{static_cast<long double>(v.left), static_cast<long double>(v.top),
                  static_cast<long double>(v.right - WallAllowance),
                  static_cast<long double>(v.bottom - WallAllowance)};
    const bool byFields =
        v.left > 0 && v.top > 0 && v.right - WallAllowance > 0 && v.bottom - WallAllowance > 0;
    if (!byFields) {
        for (int k = Piston; k <= BodyCount; ++k)
            WallsMotionAndGain(Bodies[k], w);
        return;
    }
    static const Bits gainBits = Load(Gain);
    if (wide::Available()) {
        // The particles eight at a time, from the fields; the piston as written.
        wide::Limits limits{OfPositive(v.left), OfPositive(v.top),
                            OfPositive(v.right - WallAllowance),
                            OfPositive(v.bottom - WallAllowance), gainBits};
        uint32_t walled = wide::MoveFreeParticles(limits) | uint32_t{1} << Piston;
        for (; walled; walled &= walled - 1)
            WallsMotionAndGain(Bodies[cpu::LowestBit(walled)], w);
        return;
    }

    const KeyValue left = Key(OfPositive(v.left)), top = Key(OfPositive(v.top));
    const KeyValue right = Key(OfPositive(v.right - WallAllowance));
    const KeyValue bottom = Key(OfPositive(v.bottom - WallAllowance));

    struct Moving {
        Body* body;
        Fields x, y, vx, vy;
    } moving[BodyCount];
    int count = 0;
    uint32_t walled = 0;
    for (int k = Piston; k <= BodyCount; ++k) {
        Body& b = Bodies[k];
        Bits x = Load(b.x), y = Load(b.y), vx = Load(b.vx), vy = Load(b.vy);
        // Inside, x and y are positive normal numbers below 2^31, so loadable.
        bool inside = Key(x) >= left && Key(x) <= right && Key(y) >= top && Key(y) <= bottom;
        if (inside && Loadable(vx) && Loadable(vy))
            moving[count++] = {&b, Split(x), Split(y), Split(vx), Split(vy)};
        else
            walled |= uint32_t{1} << k;
    }

    static const Fields gainFields = Split(gainBits);
    const long double gain = Join(gainFields);
    for (int i = 0; i < count; ++i) {
        const Moving& m = moving[i];
        long double vx = Join(m.vx), vy = Join(m.vy);
        m.body->x = Join(m.x) + vx;
        m.body->y = Join(m.y) + vy;
        m.body->vx = vx * gain;
        m.body->vy = vy * gain;
    }

    for (; walled; walled &= walled - 1)
        WallsMotionAndGain(Bodies[cpu::LowestBit(walled)], w);
}

// Phase 4: the piston alone is pulled downwards, y pointing down the picture.
void PistonAcceleration() {
    Bodies[Piston].vy = Bodies[Piston].vy + PistonPull;
    Limit(Bodies[Piston].vy);
}

} // namespace

void SimulationStep() {
    Copies copies;
    Copies* c = nearness::CopyAll(copies) ? &copies : nullptr;
    c = PistonContacts(c);
    ParticleCollisions(c);
    WallsMotionAndGain();
    PistonAcceleration();
}
