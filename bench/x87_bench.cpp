// SPDX-License-Identifier: MIT
// What the x87 unit's exact arithmetic costs on this processor, below any step: the floor
// under the jammed gas's step, whose thirty-odd collisions each read and write eight 80-bit
// values that the unit's eight registers cannot hold between them.
//
// - BM_X87Store80, BM_X87Load80: one 80-bit store or load, eight independent ones at a time;
// - BM_X87Divide, BM_X87SquareRoot: one division or square root, four independent chains;
// - BM_JammedCollisionsAlone: the collisions of bench/jammed.state alone, nothing else of a
//   step, as plainly as they can be written: the pairs that collide in its first step, in
//   order, each tested and collided on an array of the bodies' values. A step of that state
//   cannot take less than this, whatever it saves elsewhere.
//
//   bench --benchmark_filter='X87|Alone'
#include "bench/saved_state.h"
#include "lab/lab.h"
#include "simulation/bodies.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <utility>
#include <vector>

namespace {

void BM_X87Store80(benchmark::State& state) {
    volatile long double out[8];
    long double v = 1.25L;
    for (auto _ : state) {
        benchmark::DoNotOptimize(v);
        for (volatile long double& o : out)
            o = v;
    }
    state.SetItemsProcessed(state.iterations() * 8);
}
BENCHMARK(BM_X87Store80);

void BM_X87Load80(benchmark::State& state) {
    long double in[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (auto _ : state) {
        benchmark::ClobberMemory();
        long double a = in[0], b = in[1], c = in[2], d = in[3];
        a = a + in[4];
        b = b + in[5];
        c = c + in[6];
        d = d + in[7];
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        benchmark::DoNotOptimize(c);
        benchmark::DoNotOptimize(d);
    }
    state.SetItemsProcessed(state.iterations() * 8);
}
BENCHMARK(BM_X87Load80);

template <class Op> void FourChains(benchmark::State& state, Op op) {
    long double a = 1.1L, b = 1.2L, c = 1.3L, d = 1.4L;
    for (auto _ : state) {
        a = op(a);
        b = op(b);
        c = op(c);
        d = op(d);
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        benchmark::DoNotOptimize(c);
        benchmark::DoNotOptimize(d);
    }
    state.SetItemsProcessed(state.iterations() * 4);
}
void BM_X87Divide(benchmark::State& state) {
    FourChains(state, [](long double v) { return v / 1.0000001L; });
}
BENCHMARK(BM_X87Divide);
void BM_X87SquareRoot(benchmark::State& state) {
    FourChains(state, [](long double v) { return std::sqrt(v) + 1; });
}
BENCHMARK(BM_X87SquareRoot);

struct Values {
    long double x, y, vx, vy;
};

void BM_JammedCollisionsAlone(benchmark::State& state) {
    const lab::State s = SavedState("jammed.state");
    Values start[BodyCount + 1];
    for (int k = Piston; k <= BodyCount; ++k)
        start[k] = {s.motion.x[k], s.motion.y[k], s.motion.vx[k], s.motion.vy[k]};
    std::vector<std::pair<int, int>> pairs;
    for (int i = FirstParticle; i <= BodyCount; ++i)
        for (int j = i + 1; j <= BodyCount; ++j) {
            const long double dx = start[i].x - start[j].x, dy = start[i].y - start[j].y;
            if (dx * dx + dy * dy < 100)
                pairs.emplace_back(i, j);
        }
    uint64_t collisions = 0;
    for (auto _ : state) {
        Values b[BodyCount + 1];
        for (int k = 0; k <= BodyCount; ++k)
            b[k] = start[k];
        benchmark::ClobberMemory();
        for (const auto& [i, j] : pairs) {
            Values& I = b[i];
            Values& J = b[j];
            const long double dx = I.x - J.x, dy = I.y - J.y, ss = dx * dx + dy * dy;
            if (!(ss < 100))
                continue;
            const long double d = std::sqrt(ss);
            if (!(d < 10 && d * d != 0))
                continue;
            const long double ux = dx / d, uy = dy / d, A = (dx * dy) / (d * d);
            const long double shift = (10 - d) / 2, Sx = ux * shift, Sy = uy * shift;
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
            ++collisions;
        }
        benchmark::ClobberMemory();
    }
    // Items are collisions: the time per item is the time of one.
    state.SetItemsProcessed(static_cast<int64_t>(collisions));
    state.counters["collisions_a_step"] =
        static_cast<double>(collisions) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_JammedCollisionsAlone);

} // namespace
