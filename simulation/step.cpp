// SPDX-License-Identifier: MIT
#include "simulation/step.h"

#include "simulation/bodies.h"
#include "simulation/body_fields.h"
#include "simulation/extended_bits.h"
#include "simulation/free_move.h"
#include "simulation/kernels/kernel.h"
#include "simulation/nearness.h"
#include "simulation/physics.h"
#include "simulation/wide.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace {
using fields::Particles, fields::PistonLane;
using physics::ContactThreshold, physics::HalfShare, physics::OverlapDivisor;
using physics::Gain, physics::PistonPull, physics::PistonShare, physics::Rebound;
using physics::ParticleSize, physics::WallAllowance;
} // namespace

const long double MagnitudeLimit = 0x1p13300L;

namespace {
// MagnitudeLimit is 2^MagnitudeLimitExponent, a power of two: the exponent alone tells a value
// below it.
constexpr int MagnitudeLimitExponent = 13300;
constexpr long double PowerOfTwo(int n) {
    long double v = 1;
    for (; n > 0; --n)
        v *= 2;
    return v;
}
static_assert(PowerOfTwo(MagnitudeLimitExponent) == 0x1p13300L);
} // namespace

namespace {

using fields::Table;
using fields::X, fields::Y, fields::VX, fields::VY;

// One body's values, loaded from the fields for the x87 unit's exact arithmetic.
struct Exact {
    long double x, y, vx, vy;
};

// Inlined always: the exact walls take every body that the wide path leaves them (all of a
// hot gas) through it, and a call there costs a tenth of that path.
//
// The walls of a hot gas take nearly every body's four values by the scaled load; told so,
// the compiler keeps that way straight rather than as a branch away and back for each.
[[gnu::always_inline]] inline long double TakeValue(const Table& t, fields::Value v, int lane) {
    const uint64_t significand = t.significand[v][lane], se = t.signAndExponent[v][lane];
    if (__builtin_expect(fields::Scalable(significand, se), 1))
        return fields::Scaled(significand, se);
    return fields::Get(t, v, lane);
}

[[gnu::always_inline]] inline Exact Take(const Table& t, int lane) {
    return {TakeValue(t, X, lane), TakeValue(t, Y, lane), TakeValue(t, VX, lane),
            TakeValue(t, VY, lane)};
}

[[gnu::always_inline]] inline void Put(Table& t, int lane, const Exact& b) {
    fields::Set(t, X, lane, b.x);
    fields::Set(t, Y, lane, b.y);
    fields::Set(t, VX, lane, b.vx);
    fields::Set(t, VY, lane, b.vy);
}

// The bodies' values in the x87 unit's form for phases 1 and 2. A contact or a collision
// reads and writes them here, each body's loaded from the fields once in a step, on its
// first test, and written back once, after the last collision: a jammed gas, whose bodies
// are in several contacts and collisions every step, would otherwise pay a load and a store
// between the fields and the x87 unit for every value of every test.
struct Exacts {
    Exact b[fields::Lanes];
    // The lanes whose positions, and whose velocities, are loaded; the lanes changed.
    uint32_t positions = 0, velocities = 0, changed = 0;
    // The lanes whose copies no longer say where they are: those that travelled since; and
    // how far each of them has, at most ([slack]). A lane that is not stale has travelled
    // nothing, whatever its entry says, so that the step clears no array of its own.
    uint32_t stale = 0;
    float travel[fields::Lanes];
};

// The body in `lane` moved by `shift`: how far it has travelled since its copy was made.
inline float Travelled(Exacts& e, int lane, long double shift) {
    const float before = (e.stale >> lane) & 1 ? e.travel[lane] : 0.0f;
    e.stale |= uint32_t{1} << lane;
    return e.travel[lane] = static_cast<float>(before + shift);
}

// The body's copy made again: it has travelled nothing since.
inline void Copied(Exacts& e, int lane) {
    e.stale &= ~(uint32_t{1} << lane);
}

// A value copied from its fields as it lies, with two integer stores. Loading it through the
// x87 unit and storing it here would cost an 80-bit store, one of the slowest instructions
// of a jammed step, for each of the hundred values it loads; the load that reads these two
// stores back waits for them, but that wait overlaps the rest of the step.
[[gnu::always_inline]] inline void CopyIn(long double& to, const Table& t, fields::Value v,
                                          int lane) {
    const uint16_t se = static_cast<uint16_t>(t.signAndExponent[v][lane]);
    std::memcpy(&to, &t.significand[v][lane], 8);
    std::memcpy(reinterpret_cast<unsigned char*>(&to) + 8, &se, 2);
}

inline Exact& Positions(Exacts& e, const Table& t, int lane) {
    if (!((e.positions >> lane) & 1)) {
        CopyIn(e.b[lane].x, t, X, lane);
        CopyIn(e.b[lane].y, t, Y, lane);
        e.positions |= uint32_t{1} << lane;
    }
    return e.b[lane];
}

inline Exact& Whole(Exacts& e, const Table& t, int lane) {
    Exact& b = Positions(e, t, lane);
    if (!((e.velocities >> lane) & 1)) {
        CopyIn(b.vx, t, VX, lane);
        CopyIn(b.vy, t, VY, lane);
        e.velocities |= uint32_t{1} << lane;
    }
    return b;
}

// The changed bodies back into the fields, for phase 3.
void WriteBack(Table& t, const Exacts& e) {
    for (uint32_t m = e.changed; m; m &= m - 1)
        Put(t, cpu::LowestBit(m), e.b[cpu::LowestBit(m)]);
}

// ---------------------------------------------------------------------------------------
// The exact physics of a contact and of a collision.

// A particle that touches the piston rebounds with nine tenths of its vertical speed and
// hands a tenth of its vertical velocity to the piston; the overlap is split between the
// two. The piston spans the vessel, so only heights are compared, and the piston always
// goes up and the particle down, whichever lies higher. True if they touched.
//
// The piston's height and vertical velocity are (Py, Pvy), held by the caller through a
// phase of contacts, each of which reads what the one before it left; its fields are loaded.
template <class O>
[[gnu::always_inline]] inline bool PistonContact(Exacts& e, const Table& t, long double& Py,
                                                 long double& Pvy, int p, O& o,
                                                 long double& shift) {
    Exact& Q = Positions(e, t, p);
    long double overlap = ParticleSize - std::fabs(Py - Q.y);
    if (!(overlap > ContactThreshold))
        return false;
    Whole(e, t, p);
    const long double before = Q.vy;
    Pvy = Pvy + Q.vy * PistonShare;
    Q.vy = (-Q.vy) * Rebound;
    o.Contact(before, Q.vy);
    shift = overlap * HalfShare;
    Py = Py - shift;
    Q.y = Q.y + shift;
    e.changed |= (uint32_t{1} << PistonLane) | (uint32_t{1} << p);
    return true;
}

template <class O>
inline bool PistonContact(Exacts& e, const Table& t, int p, O& o, long double& shift) {
    Exact& P = Whole(e, t, PistonLane);
    return PistonContact(e, t, P.y, P.vy, p, o, shift);
}

// Two particles closer than their size collide elastically as equal masses: they swap the
// parts of their velocities along the line through their positions, and each moves half
// the overlap apart along that line. Returns how far each moves, half the overlap.
[[gnu::always_inline]] inline long double Collide(Exact& I, Exact& J, long double dx,
                                                  long double dy, long double d) {
    // The values are computed exactly as the physics reads, each from the same operands,
    // but in an order that keeps fewer of them alive at once: the x87 unit holds eight, and
    // each one more goes to memory and back as a slow 80-bit store and load, which in a
    // jammed gas cost more than the arithmetic. So the unit vector and the shifts first, the
    // positions moved, and then the velocities from A, B and C alone.
    const long double ux = dx / d, uy = dy / d;
    const long double A = (dx * dy) / (d * d);
    const long double s = (ParticleSize - d) / OverlapDivisor;
    const long double Sx = ux * s, Sy = uy * s;
    I.x = I.x + Sx;
    I.y = I.y + Sy;
    J.x = J.x - Sx;
    J.y = J.y - Sy;
    const long double B = ux * ux, C = uy * uy;
    const long double ivx = I.vx, ivy = I.vy, jvx = J.vx, jvy = J.vy;
    const long double Ex = A * ivy + B * ivx - A * jvy - B * jvx;
    const long double Ey = A * ivx + C * ivy - A * jvx - C * jvy;
    I.vx = ivx - Ex;
    I.vy = ivy - Ey;
    J.vx = jvx + Ex;
    J.vy = jvy + Ey;
    return s;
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
template <class O>
inline bool TestPair(Exacts& e, const Table& t, int i, int j, O& o, long double& shift) {
    Exact& I = Positions(e, t, i);
    Exact& J = Positions(e, t, j);
    long double dx = I.x - J.x;
    long double dy = I.y - J.y;
    long double ss = dx * dx + dy * dy;
    if (!(ss < physics::SquaredSize))
        return false;
    long double d = std::sqrt(ss);
    if (!(d < ParticleSize && d * d != 0))
        return false;
    Whole(e, t, i);
    Whole(e, t, j);
    shift = Collide(I, J, dx, dy, d);
    o.Collision();
    e.changed |= (uint32_t{1} << i) | (uint32_t{1} << j);
    return true;
}

// ---------------------------------------------------------------------------------------
// The phases.

using nearness::Copies;

// The copy of a value the x87 unit holds; false where it has none ([renewed copies]).
inline bool CopyOf(const long double& v, uint16_t& out) {
    return nearness::ToFixed(extended::Load(v), out);
}

using nearness::WideCopies;

// The wide copies of a body from the values held, after a contact or a collision.
inline void RenewWide(WideCopies& w, const Exacts& e, int lane) {
    nearness::RenewWide(w, lane, extended::Load(e.b[lane].x), extended::Load(e.b[lane].y));
}

// Every body's wide copies ([wide copies]), from the values held where there are any, else
// from the fields: for the rest of the contacts and collisions once the copies are lost.
void MakeWide(const Exacts& e, const Table& t, WideCopies& w) {
    nearness::WideFromFields(t, w);
    for (uint32_t m = e.positions; m; m &= m - 1)
        RenewWide(w, e, cpu::LowestBit(m));
}

// The contacts of the particles from `from` on, in order, on the wide copies: only the
// particles near the piston's height are tested, and after a contact the rest is asked
// again.
template <class O>
void WidePistonContacts(Exacts& e, const Table& t, WideCopies& w, int from, O& o) {
    long double shift;
    uint32_t candidates = nearness::WideRow(w, PistonLane, from, true);
    while (candidates) {
        const int p = cpu::LowestBit(candidates);
        candidates &= candidates - 1;
        if (!PistonContact(e, t, p, o, shift))
            continue;
        RenewWide(w, e, PistonLane);
        RenewWide(w, e, p);
        candidates = nearness::WideRow(w, PistonLane, p + 1, true);
    }
}

// Phase 1: every particle against the piston, in table order, each seeing the piston as
// the ones before it left it. With copies, only particles near the piston's height are
// tested. A contact moves both a little, which the slack of the copies allows for
// ([slack]); one that takes either to the slack's end has their copies renewed and the rest
// asked again ([renewed copies]). Without them, or once they are lost, the wide copies do the same
// ([wide copies]): `w` holds them from then on. Returns the copies if they still hold
// afterwards.
template <class O>
Copies* PistonContacts(Exacts& e, const Table& t, Copies* c, WideCopies& w, O& o) {
    if (!c) {
        WidePistonContacts(e, t, w, 0, o);
        return nullptr;
    }
    uint32_t candidates = wide::Kernels.nearHeight(*c, c->pistonY, 0, physics::NearHeightWithSlack);
    if (!candidates)
        return c;
    // The piston's height and vertical velocity are held through the contacts where the x87
    // unit keeps them, and put back wherever anything else reads them.
    Exact& P = Whole(e, t, PistonLane);
    long double Py = P.y, Pvy = P.vy;
    while (candidates) {
        int p = cpu::LowestBit(candidates);
        candidates &= candidates - 1;
        long double shift;
        if (!PistonContact(e, t, Py, Pvy, p, o, shift))
            continue;
        // The particles after p have not moved, and while the piston has travelled less than
        // its slack the candidates still hold ([slack]); p itself is done with, and its copy
        // is made again only if the rows of the pairs could not allow for its travel.
        const bool renewPiston = !(Travelled(e, PistonLane, shift) < physics::HeightTravel),
                   renewParticle = !(Travelled(e, p, shift) < physics::RowTravel);
        if (!(renewPiston | renewParticle))
            continue;
        bool copied = true;
        if (renewParticle) {
            Copied(e, p);
            copied = CopyOf(e.b[p].y, c->y[p]);
        }
        if (renewPiston) {
            Copied(e, PistonLane);
            copied &= nearness::ToFixed(extended::Load(Py), c->pistonY);
        }
        if (!copied) {
            P.y = Py;
            P.vy = Pvy;
            MakeWide(e, t, w);
            WidePistonContacts(e, t, w, p + 1, o);
            return nullptr;
        }
        if (renewPiston)
            candidates =
                wide::Kernels.nearHeight(*c, c->pistonY, p + 1, physics::NearHeightWithSlack);
    }
    P.y = Py;
    P.vy = Pvy;
    return c;
}

// Every pair from (p, q) on, in the order of the step, on the wide copies. The rows of the
// pairs whose copies are near are made first, and a collision of p and q renews the rows
// that hold either, as ParticleCollisions does with the copies.
template <class O>
void WidePairsFrom(Exacts& e, const Table& t, WideCopies& w, int p, int q, O& o) {
    if (p >= Particles - 1)
        return;
    long double shift;
    nearness::Rows rows;
    rows[p] = nearness::WideRow(w, p, q, false);
    uint32_t busy = uint32_t{rows[p] != 0} << p;
    for (int r = p + 1; r < Particles - 1; ++r) {
        rows[r] = nearness::WideRow(w, r, r + 1, false);
        busy |= uint32_t{rows[r] != 0} << r;
    }
    while (busy) {
        p = cpu::LowestBit(busy);
        busy &= busy - 1;
        uint32_t candidates = rows[p];
        while (candidates) {
            q = cpu::LowestBit(candidates);
            candidates &= candidates - 1;
            if (!TestPair(e, t, p, q, o, shift))
                continue;
            RenewWide(w, e, p);
            RenewWide(w, e, q);
            candidates = nearness::WideRow(w, p, q + 1, false);
            // The particles after p near q: q's bit in each row between p and q, and row q.
            const uint32_t column = nearness::WideRow(w, q, p + 1, false), bit = uint32_t{1} << q;
            for (int r = p + 1; r < q; ++r) {
                rows[r] = (rows[r] & ~bit) | (((column >> r) & 1) << q);
                busy = (busy & ~(uint32_t{1} << r)) | (uint32_t{rows[r] != 0} << r);
            }
            if (q < Particles - 1) {
                rows[q] = column & ~((bit << 1) - 1);
                busy = (busy & ~bit) | (uint32_t{rows[q] != 0} << q);
            }
        }
    }
}

// Phase 2: every pair of particles, i < j in table order. The rows of pairs that may be
// near are made at once, on the widest path, with the set of rows that hold any pair; in
// most steps only one or two do, or none. A collision of p and q moves both; while the
// slack allows for it the rows hold ([slack]), which in a jammed gas, with its thirty
// collisions a step, spares the chain of collisions a wait for each new row. One that takes
// either to the slack's end has their copies renewed and the rows they are in made again:
// the rest of row p, row q, and q's place in the rows between them; a row after q holds
// neither. Returns the copies if
// they still hold afterwards; without them, or once they are lost, the pairs are told
// apart on the wide copies, `w`.
template <class O>
Copies* ParticleCollisions(Exacts& e, const Table& t, Copies* c, WideCopies& w, O& o) {
    if (!c) {
        WidePairsFrom(e, t, w, 0, 1, o);
        return nullptr;
    }
    nearness::Rows rows;
    uint32_t busy = wide::Kernels.allNearRows(*c, rows, physics::NearWithSlack);
    while (busy) {
        const int p = cpu::LowestBit(busy);
        busy &= busy - 1;
        uint32_t candidates = rows[p];
        while (candidates) {
            const int q = cpu::LowestBit(candidates);
            candidates &= candidates - 1;
            long double shift;
            if (!nearness::MayCollide(*c, p, q) || !TestPair(e, t, p, q, o, shift))
                continue;
            // Where both have travelled less than the slack since their copies were made, the
            // rows still hold ([slack]); otherwise both are copied again and their rows made
            // again.
            if ((Travelled(e, p, shift) < physics::RowTravel) &
                (Travelled(e, q, shift) < physics::RowTravel))
                continue;
            Copied(e, p);
            Copied(e, q);
            const bool first = CopyOf(e.b[p].x, c->x[p]) & CopyOf(e.b[p].y, c->y[p]),
                       second = CopyOf(e.b[q].x, c->x[q]) & CopyOf(e.b[q].y, c->y[q]);
            if (!(first & second)) {
                MakeWide(e, t, w);
                WidePairsFrom(e, t, w, p, q + 1, o);
                return nullptr;
            }
            candidates = wide::Kernels.nearRow(*c, p, q + 1, physics::NearWithSlack);
            // The particles after p near q: q's bit in each row between p and q, and row q.
            const uint32_t column = wide::Kernels.nearRow(*c, q, p + 1, physics::NearWithSlack),
                           bit = uint32_t{1} << q;
            for (int r = p + 1; r < q; ++r) {
                rows[r] = (rows[r] & ~bit) | (((column >> r) & 1) << q);
                busy = (busy & ~(uint32_t{1} << r)) | (uint32_t{rows[r] != 0} << r);
            }
            rows[q] = column & ~((bit << 1) - 1);
            busy = (busy & ~bit) | (uint32_t{rows[q] != 0} << q);
        }
    }
    return c;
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

// a where `pick`, else b, the register copied whole: one conditional move of the x87 unit
// (fcmov, which every x86-64 and every i686 has), since the compilers turn the plain choice
// of two long doubles into a branch.
[[gnu::always_inline]] inline long double Choose(bool pick, long double a, long double b) {
    long double out;
    asm("testl %2, %2\n\tfcmovne %1, %0" : "=t"(out) : "u"(a), "r"(int{pick}), "0"(b) : "cc");
    return out;
}

// Phase 3 for one body, as the physics reads: each wall reflects without loss, a body
// beyond a limit being mirrored in it and that component of its velocity reversed. The
// walls are tested before the move, each on the result of the one before, so a body far
// beyond one wall can be mirrored twice. The limits leave 10 pixels on the right and at
// the bottom for every body, the piston too. Then the body moves, every velocity grows by
// one part in a million, and the values are kept within the limit. The walls' limits are
// the vessel's (fields::Vessel).

// The four walls are written out one by one, alike on purpose: each is one rule of the
// physics, in the order it is applied, for the x87 unit's exact path. Where nobody listens,
// each wall's mirror image and reversed velocity are computed whether the wall acts or not,
// and the wall's test only chooses between them and the values as they were: the same
// values, without a branch. In a hot gas the walls act in about half the tests, at random,
// and as branches they were mispredicted in most steps of nearly every body.
template <class O>
[[gnu::always_inline]] inline void WallsMotionAndGain(Exact& b, const fields::Vessel& w, O& o) {
    long double x = b.x, y = b.y, vx = b.vx, vy = b.vy;
    if constexpr (std::is_same_v<O, fields::NoEvents>) {
        // The limits are whole numbers (fields::VesselOf), loaded as such. A velocity
        // reversed twice is the velocity itself, so it is reversed once where one of its
        // two walls acted.
        const long double L = w.left, R = w.right, T = w.top, B = w.bottom;
        const bool left = x < L;
        x = Choose(left, (L - x) + L, x);
        const bool right = x > R;
        x = Choose(right, (R - x) + R, x);
        vx = Choose(left != right, -vx, vx);
        const bool top = y < T;
        y = Choose(top, (T - y) + T, y);
        const bool bottom = y > B;
        y = Choose(bottom, (B - y) + B, y);
        vy = Choose(top != bottom, -vy, vy);
    } else {
        if (x < w.L) {
            x = (w.L - x) + w.L;
            vx = -vx;
            o.Reflection(0, vx);
        }
        if (x > w.R10) {
            x = (w.R10 - x) + w.R10;
            vx = -vx;
            o.Reflection(1, vx);
        }
        if (y < w.T) {
            y = (w.T - y) + w.T;
            vy = -vy;
            o.Reflection(2, vy);
        }
        if (y > w.B10) {
            y = (w.B10 - y) + w.B10;
            vy = -vy;
            o.Reflection(3, vy);
        }
    }
    b.x = x + vx;
    b.y = y + vy;
    b.vx = vx * Gain;
    b.vy = vy * Gain;
}

// Keeps a lane's four values within MagnitudeLimit. Below the limit's binade every value is
// within it, and the exponents tell at once: only a value in that binade or above, or not a
// number, is loaded and goes through Limit.
inline void KeepWithinLimit(Table& t, int lane) {
    uint64_t highest = 0;
    for (int v = 0; v < fields::Values; ++v)
        highest = std::max<uint64_t>(highest, t.signAndExponent[v][lane] & 0x7fff);
    if (highest < 16383 + MagnitudeLimitExponent)
        return;
    Exact b = Take(t, lane);
    Limit(b.x);
    Limit(b.y);
    Limit(b.vx);
    Limit(b.vy);
    Put(t, lane, b);
}

// A body's four values as the x87 unit stores them, ten bytes each: bytes, not long
// doubles, so that the compiler reads them back as integers and makes no copy of them
// through the x87 unit.
struct Stored {
    alignas(16) unsigned char bytes[fields::Values][16];
};

// One value stored with one 80-bit store, straight from the x87 unit.
[[gnu::always_inline]] inline void StoreValue(unsigned char* to, long double v) {
    struct Ten {
        unsigned char b[10];
    };
    asm("fstpt %0" : "=m"(*reinterpret_cast<Ten*>(to)) : "t"(v) : "st");
}

[[gnu::always_inline]] inline void Store(Stored& s, const Exact& b) {
    StoreValue(s.bytes[X], b.x);
    StoreValue(s.bytes[Y], b.y);
    StoreValue(s.bytes[VX], b.vx);
    StoreValue(s.bytes[VY], b.vy);
}

// Phase 3 on the exact path for the bodies in `lanes`, from their values in the x87 unit's
// form where the contacts and collisions left them there (they are the fields' values,
// written back). All of them are moved first and written back to the fields afterwards:
// the fields are read from the x87 unit's 80-bit stores, which the processor cannot hand
// on to the loads of their parts, so a load right after its store waits for the store to
// reach the cache; by the time the last body is moved the first ones' stores are there.
// The values are kept within MagnitudeLimit after they are written: their exponents tell at
// once that all are within it, in nearly every step.
template <class O>
[[gnu::always_inline]] inline void
WallsMotionAndGain(Table& t, uint32_t lanes, const fields::Vessel& w, const Exacts& e, O& o) {
    Stored moved[fields::Lanes];
    for (uint32_t m = lanes; m; m &= m - 1) {
        const int lane = cpu::LowestBit(m);
        Exact b = ((e.positions & e.velocities) >> lane) & 1 ? e.b[lane] : Take(t, lane);
        // The piston's own reflections are no part of the gas's events. Where nobody
        // listens there is one call, so that the walls stay inlined as they are without
        // events.
        if constexpr (std::is_same_v<O, fields::NoEvents>) {
            WallsMotionAndGain(b, w, o);
        } else {
            fields::NoEvents none;
            if (lane == PistonLane)
                WallsMotionAndGain(b, w, none);
            else
                WallsMotionAndGain(b, w, o);
        }
        Store(moved[lane], b);
    }
    uint64_t highest = 0;
    for (uint32_t m = lanes; m; m &= m - 1) {
        const int lane = cpu::LowestBit(m);
        for (int v = 0; v < fields::Values; ++v) {
            std::memcpy(&t.significand[v][lane], moved[lane].bytes[v], 8);
            uint16_t se;
            std::memcpy(&se, moved[lane].bytes[v] + 8, 2);
            t.signAndExponent[v][lane] = se;
            highest = std::max<uint64_t>(highest, se & 0x7fff);
        }
    }
    if (highest >= 16383 + MagnitudeLimitExponent) [[unlikely]]
        for (uint32_t m = lanes; m; m &= m - 1)
            KeepWithinLimit(t, cpu::LowestBit(m));
}

// The particle lanes that the free move may take, or more, from the exponents alone: a
// position within the limits has an exponent between theirs and is positive, and a velocity
// the free move takes ([velocity range], [tiny velocities]) is zero or at least two binades
// below its position.
inline uint32_t MayMoveFreely(const Table& t, const wide::Limits& l) {
    uint32_t may = 0;
    for (int lane = 0; lane < Particles; ++lane) {
        const uint64_t xe = t.signAndExponent[X][lane], ye = t.signAndExponent[Y][lane];
        const uint64_t vxe = t.signAndExponent[VX][lane] & 0x7fff,
                       vye = t.signAndExponent[VY][lane] & 0x7fff;
        const bool in = (xe >= l.left.signAndExponent) & (xe <= l.right.signAndExponent) &
                        (ye >= l.top.signAndExponent) & (ye <= l.bottom.signAndExponent);
        may |= static_cast<uint32_t>(in & (vxe + 2 <= xe) & (vye + 2 <= ye)) << lane;
    }
    return may;
}

// The fields of a positive whole number as an extended value.
extended::Bits OfPositive(int n) {
    int lead = cpu::HighestBit(static_cast<uint64_t>(n));
    return {static_cast<uint64_t>(n) << (63 - lead), static_cast<uint16_t>(16383 + lead)};
}

// Phase 3 for all bodies. Each body's walls, move and gain concern that body alone, so the
// order among bodies is free ([order free in phase 3]). Nearly every body, in nearly every step, is
// inside all four limits, so no wall acts: it only moves and gains, and that is done on the fields
// (see free_move.h), vectors of particles at a time where the processor has them. For positive
// limits, inside is decided on the fields ([fields order]): a value whose fields order between
// theirs is a positive number between them, and a negative, zero, tiny, infinite or NaN one never
// is. Every other body goes through the walls as written above. The limits, both as values and
// as fields, come with the vessel (fields::VesselOf).

template <class O>
void WallsMotionAndGain(Table& t, const Copies* c, const fields::Vessel& v, const Exacts& e, O& o) {
    if (!v.byFields) {
        WallsMotionAndGain(t, (uint32_t{1} << (PistonLane + 1)) - 1, v, e, o);
        return;
    }
    // The copies answer for most particles whether they are inside, more cheaply than the
    // fields ([inside by the copies]). Without them the gas is hot or far out, and in most
    // steps no particle, or one or two, may move freely: those few are moved one by one
    // rather than all lanes asked.
    uint32_t walled;
    if (c) {
        // A body that travelled since its copy was made is asked of its fields instead.
        walled = wide::Kernels.moveFreeParticles(
            t, v.limits, nearness::InsideLimits(*c, v.left, v.top, v.right, v.bottom) & ~e.stale);
    } else if (const uint32_t may = MayMoveFreely(t, v.limits); __builtin_popcount(may) > 4) {
        walled = wide::Kernels.moveFreeParticles(t, v.limits, 0);
    } else {
        walled = ((uint32_t{1} << Particles) - 1) & ~may;
        for (uint32_t m = may; m; m &= m - 1) {
            const int lane = cpu::LowestBit(m);
            walled |= free_move::MoveFreeLanes(t, v.limits, lane, lane + 1);
        }
    }
    walled |= uint32_t{!free_move::MovePistonLane(t, v.limits)} << PistonLane;
    WallsMotionAndGain(t, walled, v, e, o);
}

// Phase 4: the piston alone is pulled downwards, y pointing down the picture.
void PistonAcceleration(Table& t) {
    // Where the piston's speed lies 2 to 62 binades above the pull, vy + pull is
    // sign(vy) (|vy| +- pull), and the sum stays in vy's binade in all but a few steps: the
    // free move's integer addition ([velocity range], [binades]; rounding to nearest is
    // symmetric in the sign).
    static const extended::Bits pull = extended::Load(PistonPull);
    const uint64_t s = t.significand[VY][PistonLane], se = t.signAndExponent[VY][PistonLane];
    const uint64_t e = se & 0x7fff;
    uint64_t sum;
    if (e - pull.exponent() - 2 <= 60 && (s >> 63) &&
        free_move::AddWithinBinade(s, e, pull.significand, pull.signAndExponent ^ (se & 0x8000),
                                   sum)) {
        t.significand[VY][PistonLane] = sum;
        return;
    }
    long double vy = fields::Get(t, VY, PistonLane) + PistonPull;
    Limit(vy);
    fields::Set(t, VY, PistonLane, vy);
}

} // namespace

namespace fields {

void Load(Table& t, const Body (&table)[BodyCount + 1]) {
    std::memset(&t, 0, sizeof t);
    for (int k = Piston; k <= BodyCount; ++k) {
        const Body& b = table[k];
        const int lane = LaneOf(k);
        const long double* values[Values] = {&b.x, &b.y, &b.vx, &b.vy};
        for (int v = 0; v < Values; ++v) {
            extended::Bits bits = extended::Load(*values[v]);
            t.significand[v][lane] = bits.significand;
            t.signAndExponent[v][lane] = bits.signAndExponent;
        }
    }
}

void Store(const Table& t, Body (&table)[BodyCount + 1]) {
    for (int k = Piston; k <= BodyCount; ++k) {
        Body& b = table[k];
        const int lane = LaneOf(k);
        long double* values[Values] = {&b.x, &b.y, &b.vx, &b.vy};
        for (int v = 0; v < Values; ++v) {
            unsigned char* bytes = reinterpret_cast<unsigned char*>(values[v]);
            const uint16_t se = static_cast<uint16_t>(t.signAndExponent[v][lane]);
            std::memcpy(bytes, &t.significand[v][lane], 8);
            std::memcpy(bytes + 8, &se, 2);
        }
    }
}

Vessel VesselOf(const RECT& r) {
    Vessel v;
    v.left = r.left;
    v.top = r.top;
    v.right = r.right - WallAllowance;
    v.bottom = r.bottom - WallAllowance;
    v.L = v.left;
    v.T = v.top;
    v.R10 = v.right;
    v.B10 = v.bottom;
    v.byFields = v.left > 0 && v.top > 0 && v.right > 0 && v.bottom > 0;
    v.limits = v.byFields ? wide::Limits{OfPositive(v.left), OfPositive(v.top), OfPositive(v.right),
                                         OfPositive(v.bottom), extended::Load(Gain)}
                          : wide::Limits{};
    return v;
}

namespace {

// The step with its events told to `o`; with NoEvents, whose calls are empty, it compiles to
// the step without them.
template <class O>
[[gnu::always_inline]] inline void StepWith(Table& t, const Vessel& vessel, O& o) {
    Copies copies;
    Copies* c = wide::Kernels.copyAll(t, copies) ? &copies : nullptr;
    Exacts e;
    WideCopies w;
    if (!c)
        MakeWide(e, t, w);
    c = PistonContacts(e, t, c, w, o);
    c = ParticleCollisions(e, t, c, w, o);
    WriteBack(t, e);
    o.BeforeGain(t);
    WallsMotionAndGain(t, c, vessel, e, o);
    PistonAcceleration(t);
}

} // namespace

void Step(Table& t, const Vessel& vessel) {
    NoEvents none;
    StepWith(t, vessel, none);
}

void Step(Table& t, const Vessel& vessel, Events& events) {
    StepWith(t, vessel, events);
}

// The gain multiplies every velocity component by Gain, so it adds (Gain^2 - 1) / 2 of
// each particle's squared speed as the walls leave it (a reflection keeps the speed).
// Gain^2 - 1 is taken as (Gain - 1) (2 + (Gain - 1)): Gain - 1 is exact, and the product
// is within a rounding or two of the true value, where Gain * Gain - 1 would lose 19 bits.
void Events::Gain() {
    static const long double excess = (physics::Gain - 1) * (2 + (physics::Gain - 1));
    static const long double half = excess / 2, square = 1 + excess;
    gain += squares * half;
    squares *= square;
}

void Events::BeforeGain(const Table& t) {
    if (!anchored) {
        long double sum = 0;
        for (int lane = 0; lane < Particles; ++lane) {
            const long double vx = Get(t, VX, lane), vy = Get(t, VY, lane);
            sum += vx * vx + vy * vy;
        }
        Anchor(sum);
    }
    Gain();
}

} // namespace fields

void SimulationStep() {
    fields::Table t;
    fields::Load(t, Bodies);
    fields::Step(t, fields::VesselOf(VesselRect));
    fields::Store(t, Bodies);
}
