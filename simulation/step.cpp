#include "simulation/step.h"

#include "simulation/bodies.h"

#include <algorithm>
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

// Most particles are far from the piston and from each other in every step, and an exact
// test costs several loads and stores of 80-bit values. So each step first copies the
// positions into 32-bit fixed point, and the exact test is made only where the copies say
// that two bodies may be nearer than their size.
//
// Why the copies never hide a contact or a collision: a copy X is the position times 2^16
// truncated toward zero, so it is within 2^-16 of the position. If two copies differ by
// Near or more, the positions differ by more than Near * 2^-16 - 2 * 2^-16 = 10, and then
// the extended difference, rounded monotonically, is at least 10. A difference of at
// least 10 in height is no piston contact (10 - |dy| is not above 0), and in either
// coordinate is no collision (dx*dx alone is at least 100, so d >= 10).
//
// The copies hold positions of magnitude below 2^14, so that every difference of two
// fits 32 bits. Where a position is larger, or not a number, the step tests exactly.
constexpr int FixedBits = 16;
constexpr uint32_t Near = (10u << FixedBits) + 2;

struct Nearness {
    int32_t pistonY;
    alignas(16) int32_t x[ParticleCount];
    alignas(16) int32_t y[ParticleCount];
};

// The fixed-point copy of v, read from its fields: sign, 15-bit exponent, 64-bit
// significand with its explicit leading bit. False when |v| >= 2^14 or v is no number.
inline bool ToFixed(const long double& v, int32_t& out) {
    uint64_t significand;
    uint16_t signAndExponent;
    std::memcpy(&significand, &v, sizeof significand);
    std::memcpy(&signAndExponent, reinterpret_cast<const unsigned char*>(&v) + 8,
                sizeof signAndExponent);
    // v * 2^16 = significand * 2^(exponent - 16383 - 63 + 16)
    int shift = 16383 + 63 - FixedBits - (signAndExponent & 0x7fff);
    if (shift < 64 - 30)
        return false;
    int32_t magnitude = shift >= 64 ? 0 : static_cast<int32_t>(significand >> shift);
    out = (signAndExponent & 0x8000) ? -magnitude : magnitude;
    return true;
}

inline bool CopyParticle(Nearness& n, int p) {
    return ToFixed(Particle(p).x, n.x[p]) && ToFixed(Particle(p).y, n.y[p]);
}

bool CopyAll(Nearness& n) {
    bool ok = ToFixed(Bodies[Piston].y, n.pistonY);
    for (int p = 0; p < ParticleCount; ++p)
        ok &= CopyParticle(n, p);
    return ok;
}

// |a - b| < Near, as one unsigned comparison: a - b + (Near - 1) wraps below 2*Near - 1
// exactly when a - b lies in [-(Near - 1), Near - 1]. Copies below 2^30 in magnitude keep
// a - b within 32 bits, so no other difference can wrap into that range.
inline bool IsNear(int32_t a, int32_t b) {
    return static_cast<uint32_t>(a) - static_cast<uint32_t>(b) + (Near - 1) < 2 * Near - 1;
}

// The particles q >= from that may be nearer than their size to particle p, as bits.
uint32_t NearRow(const Nearness& n, int p, int from) {
#if defined(__SSE2__)
    // Four particles at a time; the same comparison as IsNear, with the sign bit flipped so
    // that the signed compare of SSE2 orders the values as unsigned.
    const __m128i sign = _mm_set1_epi32(INT32_MIN);
    const __m128i limit = _mm_set1_epi32(static_cast<int32_t>((2 * Near - 1) ^ 0x80000000u));
    const __m128i px =
        _mm_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(n.x[p]) + Near - 1));
    const __m128i py =
        _mm_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(n.y[p]) + Near - 1));
    uint32_t bits = 0;
    for (int q = from & ~3; q < ParticleCount; q += 4) {
        __m128i dx = _mm_sub_epi32(px, _mm_load_si128(reinterpret_cast<const __m128i*>(n.x + q)));
        __m128i dy = _mm_sub_epi32(py, _mm_load_si128(reinterpret_cast<const __m128i*>(n.y + q)));
        __m128i nearX = _mm_cmplt_epi32(_mm_xor_si128(dx, sign), limit);
        __m128i nearY = _mm_cmplt_epi32(_mm_xor_si128(dy, sign), limit);
        int four = _mm_movemask_ps(_mm_castsi128_ps(_mm_and_si128(nearX, nearY)));
        bits |= static_cast<uint32_t>(four) << q;
    }
    return bits & (~0u << from);
#else
    uint32_t bits = 0;
    for (int q = from; q < ParticleCount; ++q)
        bits |= uint32_t{IsNear(n.x[p], n.x[q]) && IsNear(n.y[p], n.y[q])} << q;
    return bits;
#endif
}

// Every particle against the piston, in table order, each seeing the piston as the ones
// before it left it. With copies, only particles near the piston's height are tested; a
// contact moves both, so their copies are renewed. False if the copies stopped holding.
bool PistonContacts(Nearness* n) {
    Body& P = Bodies[Piston];
    for (int p = 0; p < ParticleCount; ++p) {
        if (n && !IsNear(n->pistonY, n->y[p]))
            continue;
        if (PistonContact(P, Particle(p)) && n &&
            !(ToFixed(P.y, n->pistonY) && ToFixed(Particle(p).y, n->y[p]))) {
            n = nullptr;
        }
    }
    return n != nullptr;
}

// The exact test for every pair from (p, q) on, in the order of the step.
void ExactPairsFrom(int p, int q) {
    for (; p < ParticleCount - 1; ++p, q = p + 1)
        for (; q < ParticleCount; ++q)
            TestPair(Particle(p), Particle(q));
}

// Every pair of particles, i < j in table order. A collision moves both particles, so
// their copies are renewed and the rest of the row is asked again.
void ParticleCollisions(Nearness& n) {
    for (int p = 0; p < ParticleCount - 1; ++p) {
        uint32_t candidates = NearRow(n, p, p + 1);
        while (candidates) {
            int q = __builtin_ctz(candidates);
            candidates &= candidates - 1;
            if (!TestPair(Particle(p), Particle(q)))
                continue;
            if (!CopyParticle(n, p) || !CopyParticle(n, q))
                return ExactPairsFrom(p, q + 1);
            candidates = NearRow(n, p, q + 1);
        }
    }
}

// Each wall reflects without loss: a body beyond a limit is mirrored in it and that
// component of its velocity reverses. The walls are tested before the move, each on the
// result of the one before, so a body far beyond one wall can be mirrored twice. The
// limits leave 10 pixels on the right and at the bottom for every body, the piston too.
// Then every velocity grows by one part in a million.
void WallsMotionAndGain() {
    const long double L = VesselRect.left;
    const long double T = VesselRect.top;
    const long double R10 = VesselRect.right - WallAllowance;
    const long double B10 = VesselRect.bottom - WallAllowance;
    for (int k = Piston; k <= BodyCount; ++k) {
        Body& b = Bodies[k];
        long double x = b.x, y = b.y, vx = b.vx, vy = b.vy;
        if (x < L) {
            x = (L - x) + L;
            vx = -vx;
        }
        if (x > R10) {
            x = (R10 - x) + R10;
            vx = -vx;
        }
        if (y < T) {
            y = (T - y) + T;
            vy = -vy;
        }
        if (y > B10) {
            y = (B10 - y) + B10;
            vy = -vy;
        }
        b.x = x + vx;
        b.y = y + vy;
        b.vx = vx * Gain;
        b.vy = vy * Gain;
    }
}

// The piston alone is pulled downwards, y pointing down the picture.
void PistonAcceleration() {
    Bodies[Piston].vy = Bodies[Piston].vy + PistonPull;
}

// The gain makes speeds grow without bound. A value past MagnitudeLimit is brought back to
// it, keeping its sign; from values within the limit one step grows no magnitude more than
// a few times (an elastic exchange keeps the gas's energy, the piston takes a tenth of
// each contact), far from the format's overflow near 2^16384, so nothing in a step
// becomes infinite or NaN. While every magnitude stays below the limit nothing changes.
//
// The test reads the exponent fields: a magnitude of 2^13300 or more has a biased exponent
// of at least 16383 + 13300, and only then is the value itself compared.
constexpr unsigned LimitExponent = 16383 + 13300;

inline unsigned ExponentOf(const long double& v) {
    uint16_t e;
    std::memcpy(&e, reinterpret_cast<const unsigned char*>(&v) + 8, sizeof e);
    return e & 0x7fffu;
}

inline void Limit(long double& v) {
    if (std::fabs(v) > MagnitudeLimit)
        v = v > 0 ? MagnitudeLimit : -MagnitudeLimit;
}

void KeepInRange() {
    unsigned top = 0;
    for (int k = Piston; k <= BodyCount; ++k) {
        const Body& b = Bodies[k];
        unsigned e = std::max(std::max(ExponentOf(b.x), ExponentOf(b.y)),
                              std::max(ExponentOf(b.vx), ExponentOf(b.vy)));
        top = std::max(top, e);
    }
    if (top < LimitExponent)
        return;
    for (int k = Piston; k <= BodyCount; ++k) {
        Body& b = Bodies[k];
        Limit(b.x);
        Limit(b.y);
        Limit(b.vx);
        Limit(b.vy);
    }
}

} // namespace

void SimulationStep() {
    Nearness n;
    if (PistonContacts(CopyAll(n) ? &n : nullptr))
        ParticleCollisions(n);
    else
        ExactPairsFrom(0, 1);
    WallsMotionAndGain();
    PistonAcceleration();
    KeepInRange();
}
