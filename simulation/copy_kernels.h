// SPDX-License-Identifier: MIT
// The fixed-point copies and the near rows, written once over a small vocabulary of lane
// operations. Each instruction set's file defines the vocabulary (a struct L of static
// functions) and MURVEL_LANES, its target attribute, and includes this file inside its own
// namespace, so that each compiles the one kernel for itself (kernel.h's checklist).
//
// What L gives, with W64 64-bit lanes to a vector, and W32 32-bit lanes to a vector V32:
//   Load64(p), Set64(v): W64 words; Sub64(a, b);
//   ShiftRight64(s, n): each lane by its own count, 0 for a count of 64 or more;
//   a mask M of lanes: AtLeast64(a, n), the lanes where a >= n as signed numbers (the
//     counts are small); AllLanes(); Both(m, n); AllSet(m);
//   StoreLow16(p, v): each lane's low 16 bits, W64 of them;
//   PairsOf(x, y): W32 particles' copies, x in the low half of each 32-bit lane, y above;
//   Set16(v), Add16(a, b), Sub16(a, b), SubSat16(a, b): 16-bit lanes, the last unsigned
//     with saturation; Set32(v); Store32(p, v): W32 words;
//   ZeroLanes32(v): bit i set where 32-bit lane i is zero.
// The entry points are CopyAllOf and AllNearRowsOf. No include guard: each instruction
// set's file includes it once, after simulation/nearness.h and <utility>.

template <class L> MURVEL_LANES bool CopyAllOf(const fields::Table& t, nearness::Copies& c) {
    using namespace nearness;
    constexpr int W = L::W64;
    static_assert(Particles % W == 0);
    auto ok = L::AllLanes();
    uint16_t* out[] = {c.x, c.y};
    for (int v = 0; v < 2; ++v)
        for (int first = 0; first < Particles; first += W) {
            // ToFixed lane by lane: the shift that brings the value to 2^-6 units, and the
            // shifted significand; [copies below 2^15] where the shift is LeastShift or more.
            const auto s = L::Load64(t.significand[v] + first);
            const auto shift =
                L::Sub64(L::Set64(FixedShiftBase), L::Load64(t.signAndExponent[v] + first));
            ok = L::Both(ok, L::AtLeast64(shift, LeastShift));
            L::StoreLow16(out[v] + first, L::ShiftRight64(s, shift));
        }
    const bool piston = ToFixed(fields::BitsAt(t, fields::Y, fields::PistonLane), c.pistonY);
    return L::AllSet(ok) & piston;
}

// Rows F * W to (F + 1) * W - 1 (and none past the last but one particle) from the vectors
// F + K, the only ones that hold particles after them.
template <class L, int F, int... K>
MURVEL_LANES inline uint32_t NearRowsBlock(const typename L::V32* pairs, const uint32_t* plus,
                                           typename L::V32 limit, nearness::Rows& rows,
                                           std::integer_sequence<int, K...>) {
    using namespace nearness;
    constexpr int W = L::W32;
    constexpr uint32_t particles = (uint32_t{1} << Particles) - 1;
    uint32_t busy = 0;
    for (int p = F * W; p < (F + 1) * W && p < Particles - 1; ++p) {
        const auto v = L::Set32(plus[p]);
        uint32_t close = 0;
        ((close |= L::ZeroLanes32(L::SubSat16(L::Sub16(v, pairs[F + K]), limit)) << (W * (F + K))),
         ...);
        rows[p] = close & particles & (~uint32_t{1} << p);
        busy |= uint32_t{rows[p] != 0} << p;
    }
    return busy;
}

template <class L, int N, int... F>
MURVEL_LANES inline uint32_t NearRowsBlocks(const typename L::V32* pairs, const uint32_t* plus,
                                            typename L::V32 limit, nearness::Rows& rows,
                                            std::integer_sequence<int, F...>) {
    return (
        NearRowsBlock<L, F>(pairs, plus, limit, rows, std::make_integer_sequence<int, N - F>{}) |
        ...);
}

// Every particle's two copies in one 32-bit lane, so that one subtraction and one
// saturating subtraction test both coordinates ([near as one comparison]): a lane is zero
// exactly when the particle is near in both. Row p needs only the particles after p, so
// the later rows use fewer vectors.
template <class L>
MURVEL_LANES uint32_t AllNearRowsOf(const nearness::Copies& c, nearness::Rows& rows) {
    using namespace nearness;
    constexpr int W = L::W32, N = (Particles + W - 1) / W;
    static_assert(N * W <= Room);
    typename L::V32 pairs[N];
    alignas(64) uint32_t plus[N * W];
    const auto nearer = L::Set16(physics::NearWithSlack - 1);
    for (int k = 0; k < N; ++k) {
        pairs[k] = L::PairsOf(c.x + W * k, c.y + W * k);
        L::Store32(plus + W * k, L::Add16(pairs[k], nearer));
    }
    return NearRowsBlocks<L, N>(pairs, plus, L::Set16(2 * physics::NearWithSlack - 2), rows,
                                std::make_integer_sequence<int, N>{});
}
