#include "simulation/step.h"

#include "simulation/bodies.h"
#include "simulation/extended_bits.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
// Which bodies may touch.
//
// Most particles are far from the piston and from each other in every step, and an exact
// test costs several loads of 80-bit values. So each step first copies the positions into
// 16-bit fixed point, and the exact test is made only where the copies say that two bodies
// may be nearer than their size.
//
// Why the copies never hide a contact or a collision: a copy X is the position times 2^6
// truncated toward zero, so it is within 2^-6 of the position. If two copies differ by
// Near or more, the positions differ by more than Near * 2^-6 - 2 * 2^-6 = 10, and then the
// extended difference, rounded monotonically, is at least 10. A difference of at least 10
// in height is no piston contact (10 - |dy| is not above 0), and in either coordinate is
// no collision (dx*dx alone is at least 100, so d >= 10).
//
// The copies hold positions from 0 up to 512 (the vessel and well around it), so that
// every difference of two copies fits 16 bits. Where a position is outside that range,
// or not a number, the step tests exactly.
constexpr int FixedBits = 6;
constexpr uint16_t Near = (10 << FixedBits) + 2;

struct Nearness {
    uint16_t pistonY;
    alignas(16) uint16_t x[ParticleCount];
    alignas(16) uint16_t y[ParticleCount];
};

// The fixed-point copy of v, read from its fields; false unless 0 <= v < 512.
inline bool ToFixed(const long double& v, uint16_t& out) {
    extended::Bits b = extended::Load(v);
    // v * 2^6 = significand * 2^(exponent - 16383 - 63 + 6); v < 2^9 has exponent <= 16391.
    int shift = 16383 + 63 - FixedBits - b.signAndExponent;
    bool inRange = shift >= 64 - 15;
    uint64_t magnitude = b.significand >> (shift & 63);
    out = static_cast<uint16_t>(shift < 64 ? magnitude : 0);
    // The sign bit in signAndExponent makes shift negative, so negative values fail too.
    return inRange;
}

inline bool CopyParticle(Nearness& n, int p) {
    return ToFixed(Particle(p).x, n.x[p]) & ToFixed(Particle(p).y, n.y[p]);
}

bool CopyAll(Nearness& n) {
    bool ok = ToFixed(Bodies[Piston].y, n.pistonY);
    for (int p = 0; p < ParticleCount; ++p)
        ok &= CopyParticle(n, p);
    return ok;
}

// |a - b| < Near, as one unsigned comparison: a - b + (Near - 1) wraps to below
// 2 * Near - 1 exactly when a - b lies in [-(Near - 1), Near - 1]. Copies below 2^15 keep
// a - b within 16 bits, so no other difference can wrap into that range.
inline bool IsNear(uint16_t a, uint16_t b) {
    return static_cast<uint16_t>(a - b + (Near - 1)) < 2 * Near - 1;
}

// The particles q >= from that may be nearer than their size to particle p, as a mask
// with two bits for each particle (bits 2q and 2q + 1).
uint64_t NearRow(const Nearness& n, int p, int from) {
#if defined(__SSE2__)
    // Eight particles at a time; the same comparison as IsNear, as a saturating subtraction
    // of the limit that leaves zero exactly for the near ones.
    const __m128i limit = _mm_set1_epi16(static_cast<short>(2 * Near - 2));
    const __m128i px = _mm_set1_epi16(static_cast<short>(n.x[p] + Near - 1));
    const __m128i py = _mm_set1_epi16(static_cast<short>(n.y[p] + Near - 1));
    uint64_t bits = 0;
    for (int q = from & ~7; q < ParticleCount; q += 8) {
        __m128i dx = _mm_sub_epi16(px, _mm_load_si128(reinterpret_cast<const __m128i*>(n.x + q)));
        __m128i dy = _mm_sub_epi16(py, _mm_load_si128(reinterpret_cast<const __m128i*>(n.y + q)));
        __m128i far = _mm_or_si128(_mm_subs_epu16(dx, limit), _mm_subs_epu16(dy, limit));
        __m128i near = _mm_cmpeq_epi16(far, _mm_setzero_si128());
        bits |= static_cast<uint64_t>(_mm_movemask_epi8(near)) << (2 * q);
    }
    return bits & (~uint64_t{0} << (2 * from));
#else
    uint64_t bits = 0;
    for (int q = from; q < ParticleCount; ++q)
        bits |= uint64_t{IsNear(n.x[p], n.x[q]) && IsNear(n.y[p], n.y[q])} * 3 << (2 * q);
    return bits;
#endif
}

// ---------------------------------------------------------------------------------------
// The phases.

// Phase 1: every particle against the piston, in table order, each seeing the piston as
// the ones before it left it. With copies, only particles near the piston's height are
// tested; a contact moves both, so their copies are renewed. Returns the copies if they
// still hold afterwards.
Nearness* PistonContacts(Nearness* n) {
    Body& P = Bodies[Piston];
    for (int p = 0; p < ParticleCount; ++p) {
        if (n && !IsNear(n->pistonY, n->y[p]))
            continue;
        if (PistonContact(P, Particle(p)) && n &&
            !(ToFixed(P.y, n->pistonY) & ToFixed(Particle(p).y, n->y[p])))
            n = nullptr;
    }
    return n;
}

// The exact test for every pair from (p, q) on, in the order of the step.
void ExactPairsFrom(int p, int q) {
    for (; p < ParticleCount - 1; ++p, q = p + 1)
        for (; q < ParticleCount; ++q)
            TestPair(Particle(p), Particle(q));
}

// Phase 2: every pair of particles, i < j in table order. A collision moves both
// particles, so their copies are renewed and the rest of the row is asked again.
void ParticleCollisions(Nearness* n) {
    if (!n)
        return ExactPairsFrom(0, 1);
    for (int p = 0; p < ParticleCount - 1; ++p) {
        uint64_t candidates = NearRow(*n, p, p + 1);
        while (candidates) {
            int q = __builtin_ctzll(candidates) / 2;
            candidates &= ~(uint64_t{3} << (2 * q));
            if (!TestPair(Particle(p), Particle(q)))
                continue;
            if (!(CopyParticle(*n, p) & CopyParticle(*n, q)))
                return ExactPairsFrom(p, q + 1);
            candidates = NearRow(*n, p, q + 1);
        }
    }
}

// The gain makes speeds grow without bound. A value past MagnitudeLimit is brought back to
// it, keeping its sign: from values within the limit one step grows no magnitude more than
// a few times (an elastic exchange keeps the pair's energy, the piston takes a tenth of
// each contact, a move adds a velocity to a position), far from the format's overflow
// near 2^16384, so nothing in a step becomes infinite or NaN. While every magnitude stays
// below the limit nothing changes.
inline void Limit(long double& v) {
    if (std::fabs(v) > MagnitudeLimit)
        v = v > 0 ? MagnitudeLimit : -MagnitudeLimit;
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
    int lead = 63 - __builtin_clzll(static_cast<uint64_t>(n));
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
    const u128 left = Key(OfPositive(v.left)), top = Key(OfPositive(v.top));
    const u128 right = Key(OfPositive(v.right - WallAllowance));
    const u128 bottom = Key(OfPositive(v.bottom - WallAllowance));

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

    static const Fields gainFields = Split(Load(Gain));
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
        WallsMotionAndGain(Bodies[__builtin_ctz(walled)], w);
}

// Phase 4: the piston alone is pulled downwards, y pointing down the picture.
void PistonAcceleration() {
    Bodies[Piston].vy = Bodies[Piston].vy + PistonPull;
    Limit(Bodies[Piston].vy);
}

} // namespace

void SimulationStep() {
    Nearness copies;
    Nearness* n = CopyAll(copies) ? &copies : nullptr;
    n = PistonContacts(n);
    ParticleCollisions(n);
    WallsMotionAndGain();
    PistonAcceleration();
}
