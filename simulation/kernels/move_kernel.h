// SPDX-License-Identifier: MIT
// The free move of phase 3 on vectors of particle lanes, written once over a small
// vocabulary of lane operations: free_move.h's functions lane by lane. Each vector
// instruction set's file defines the vocabulary (a struct L of static functions) and
// MURVEL_LANES, its target attribute, and includes this file inside its own namespace
// (kernel.h's checklist). No include guard, for that reason.
//
// What L gives, with W 64-bit lanes to a vector V and a mask M of lanes:
//   Load(p), Set(v), Zero(); Add, Sub, And, Or, Xor (a, b); ShiftRightBy(a, n) and
//   ShiftLeftBy(a, n), each lane by its own count; ShiftRight<n>(a), ShiftLeft<n>(a);
//   MulLow32(a, b), the products of the low 32 bits of each lane;
//   Equal, AboveU, AtMostU, GreaterS (a, b): masks of the lanes where a = b, a > b and
//     a <= b unsigned, a > b signed; TopBit(a): the lanes whose top bit is set;
//   Both, Either (m, n); ButNot(m, n), the lanes of n not in m; All(m); Bits(m);
//     FromBits(bits);
//   Choose(a, b, m): b where m is set, a elsewhere; AddWhere(a, m, b); AddOneWhere(a, m);
//   InvertWhere(a, m); StoreWhere(p, m, old, v): v where m is set, old elsewhere.

template <class L> struct FreeMoveOf {
    using V = typename L::V;
    using M = typename L::M;

    // (se, s) between lo and hi as free_move::Between compares them ([fields order]). The
    // words hold 16 bits, so they compare as signed.
    MURVEL_LANES static M Between(V se, V s, extended::Bits lo, extended::Bits hi) {
        const V loE = L::Set(lo.signAndExponent), hiE = L::Set(hi.signAndExponent);
        const M aboveLo =
            L::Either(L::GreaterS(se, loE),
                      L::Both(L::Equal(se, loE), L::AtMostU(L::Set(lo.significand), s)));
        const M belowHi =
            L::Either(L::GreaterS(hiE, se),
                      L::Both(L::Equal(se, hiE), L::AtMostU(s, L::Set(hi.significand))));
        return L::Both(aboveLo, belowHi);
    }

    // [rounding by the carry] free_move::RoundsUp lane by lane: low above one half, or one
    // half with high odd. With its top bit flipped, low compares as signed as low - 2^63,
    // which must be above 0, or above -1 where high is odd.
    MURVEL_LANES static M RoundsUp(V low, V high) {
        const V odd = L::Sub(L::Zero(), L::And(high, L::Set(1)));
        return L::GreaterS(L::Xor(low, L::Set(uint64_t{1} << 63)), odd);
    }

    // [velocity range] [binades] free_move::AddWithinBinade lane by lane; `within` gets the
    // lanes whose sum stayed in the position's binade, the only ones whose result is kept.
    MURVEL_LANES static V AddWithinBinade(V as, V ae, V bs, V bse, M& within) {
        const V d = L::Sub(ae, L::And(bse, L::Set(0x7fff))); // 2 to 62
        const V whole = L::ShiftRightBy(bs, d),
                fraction = L::ShiftLeftBy(bs, L::Sub(L::Set(64), d));
        // Where b is negative (its word is above 0x7fff exactly where the sign bit is set),
        // the two's complement of whole and fraction: both inverted, one added to the
        // fraction, and its carry (where the fraction is zero) to the whole part.
        const M negative = L::GreaterS(bse, L::Set(0x7fff));
        const V low = L::AddOneWhere(L::InvertWhere(fraction, negative), negative);
        const M carry = L::Both(negative, L::Equal(fraction, L::Zero()));
        V high = L::AddOneWhere(L::Add(as, L::InvertWhere(whole, negative)), carry);
        high = L::AddOneWhere(high, RoundsUp(low, high));
        within = L::TopBit(high);
        return high;
    }

    // [gain below 1.5] free_move::MultiplyWithinBinade lane by lane, with the 128-bit
    // product s * mu from four 32-bit products; `within` gets the lanes whose product
    // stayed in the binade: the sum carries out of 64 bits only where s lies within 2^45
    // of 2^64, and then leaves the top bit clear.
    MURVEL_LANES static V MultiplyWithinBinade(V as, extended::Bits m, M& within) {
        const uint64_t mu = m.significand - (uint64_t{1} << 63);
        const V muLow = L::Set(mu & 0xffffffffu), muHigh = L::Set(mu >> 32);
        const V aHigh32 = L::template ShiftRight<32>(as);
        const V p0 = L::MulLow32(as, muLow), p1 = L::MulLow32(as, muHigh);
        const V p2 = L::MulLow32(aHigh32, muLow), p3 = L::MulLow32(aHigh32, muHigh);
        const V mid = L::Add(p1, p2);
        const M midCarry = L::AboveU(p1, mid);
        const V wLow = L::Add(p0, L::template ShiftLeft<32>(mid));
        const M lowCarry = L::AboveU(p0, wLow);
        V wHigh = L::Add(p3, L::template ShiftRight<32>(mid));
        wHigh = L::AddWhere(wHigh, midCarry, L::Set(uint64_t{1} << 32));
        wHigh = L::AddOneWhere(wHigh, lowCarry);
        const V above = L::Or(L::template ShiftLeft<1>(wHigh), L::template ShiftRight<63>(wLow));
        const V below = L::template ShiftLeft<1>(wLow);
        const V whole = L::Add(as, above);
        const V product = L::AddOneWhere(whole, RoundsUp(below, whole));
        within = L::TopBit(product);
        return product;
    }

    // [tiny velocities] free_move::Moves lane by lane. Both exponents lie below 2^15, so
    // their difference compares as signed.
    MURVEL_LANES static M Moves(V pe, V vs, V vse, M& stays, M& zero) {
        const V none = L::Zero();
        const V ve = L::And(vse, L::Set(0x7fff));
        const M zeroExponent = L::Equal(ve, none);
        zero = L::Both(zeroExponent, L::Equal(vs, none));
        const M normal = L::ButNot(zeroExponent, L::TopBit(vs));
        const V d = L::Sub(pe, ve);
        stays = L::Either(zero, L::Both(normal, L::GreaterS(d, L::Set(65))));
        const M close = L::AtMostU(L::Sub(d, L::Set(2)), L::Set(60));
        return L::Either(stays, L::Both(normal, close));
    }

    // W particles from lane `first`, of which those in `known` (bit 0 for `first`) are
    // known to lie inside the limits; returns the lanes it moved, one bit each. Lanes
    // outside the limits or leaving their binades keep their values ([binades]).
    MURVEL_LANES static uint32_t Move(fields::Table& t, int first, const Limits& limits,
                                      uint32_t known) {
        using fields::X, fields::Y, fields::VX, fields::VY;
        auto* sig = t.significand;
        auto* se = t.signAndExponent;
        const V xs = L::Load(sig[X] + first), xe = L::Load(se[X] + first);
        const V ys = L::Load(sig[Y] + first), ye = L::Load(se[Y] + first);
        const V vxs = L::Load(sig[VX] + first), vxe = L::Load(se[VX] + first);
        const V vys = L::Load(sig[VY] + first), vye = L::Load(se[VY] + first);
        // The lanes the copies place inside the limits ([inside by the copies]), and where
        // they do not, the fields.
        M inside = L::FromBits(known);
        if (!L::All(inside))
            inside = L::Either(inside, L::Both(Between(xe, xs, limits.left, limits.right),
                                               Between(ye, ys, limits.top, limits.bottom)));
        // Nearly always every lane has two normal velocities 2 to 62 binades below its
        // position (free_move::MoveFreeLane's common case, [velocity range]): then no
        // stand-ins are needed.
        const V exponent = L::Set(0x7fff), range = L::Set(60), two = L::Set(2);
        const M common =
            L::Both(L::Both(L::AtMostU(L::Sub(L::Sub(xe, L::And(vxe, exponent)), two), range),
                            L::AtMostU(L::Sub(L::Sub(ye, L::And(vye, exponent)), two), range)),
                    L::TopBit(L::And(vxs, vys)));
        M xWithin, yWithin, vxWithin, vyWithin;
        if (L::All(L::Both(inside, common))) {
            const V nxs = AddWithinBinade(xs, xe, vxs, vxe, xWithin);
            const V nys = AddWithinBinade(ys, ye, vys, vye, yWithin);
            const V nvxs = MultiplyWithinBinade(vxs, limits.gain, vxWithin);
            const V nvys = MultiplyWithinBinade(vys, limits.gain, vyWithin);
            const M moved = L::Both(L::Both(xWithin, yWithin), L::Both(vxWithin, vyWithin));
            L::StoreWhere(sig[X] + first, moved, xs, nxs);
            L::StoreWhere(sig[VX] + first, moved, vxs, nvxs);
            L::StoreWhere(sig[Y] + first, moved, ys, nys);
            L::StoreWhere(sig[VY] + first, moved, vys, nvys);
            return L::Bits(moved);
        }
        // [stand-ins for zero] Where the position stays, the sum is made with a stand-in
        // velocity of the position's binade less two, and where the velocity is zero, the
        // product with a stand-in too; their results are not kept.
        M xStays, yStays, vxZero, vyZero;
        inside = L::Both(inside, L::Both(Moves(xe, vxs, vxe, xStays, vxZero),
                                         Moves(ye, vys, vye, yStays, vyZero)));
        const V half = L::Set(uint64_t{1} << 63);
        const V ax = L::Choose(vxs, half, xStays), axe = L::Choose(vxe, L::Sub(xe, two), xStays);
        const V ay = L::Choose(vys, half, yStays), aye = L::Choose(vye, L::Sub(ye, two), yStays);
        const V nxs = AddWithinBinade(xs, xe, ax, axe, xWithin);
        const V nys = AddWithinBinade(ys, ye, ay, aye, yWithin);
        const V nvxs = MultiplyWithinBinade(L::Choose(vxs, half, vxZero), limits.gain, vxWithin);
        const V nvys = MultiplyWithinBinade(L::Choose(vys, half, vyZero), limits.gain, vyWithin);
        const M moved = L::Both(
            L::Both(inside, L::Both(L::Either(xWithin, xStays), L::Either(yWithin, yStays))),
            L::Both(L::Either(vxWithin, vxZero), L::Either(vyWithin, vyZero)));
        L::StoreWhere(sig[X] + first, L::ButNot(xStays, moved), xs, nxs);
        L::StoreWhere(sig[VX] + first, L::ButNot(vxZero, moved), vxs, nvxs);
        L::StoreWhere(sig[Y] + first, L::ButNot(yStays, moved), ys, nys);
        L::StoreWhere(sig[VY] + first, L::ButNot(vyZero, moved), vys, nvys);
        return L::Bits(moved);
    }

    // Every particle lane; returns those left alone, for the exact path.
    MURVEL_LANES static uint32_t MoveAll(fields::Table& t, const Limits& limits, uint32_t inside) {
        constexpr int W = L::W;
        static_assert(fields::Particles % W == 0);
        uint32_t moved = 0;
        for (int first = 0; first < fields::Particles; first += W)
            moved |= Move(t, first, limits, (inside >> first) & ((uint32_t{1} << W) - 1)) << first;
        return ~moved & ((uint32_t{1} << fields::Particles) - 1);
    }
};
