// SPDX-License-Identifier: MIT
// Steps per second of the optimised step on each of its paths and of the plain
// transcription, from the same states of four kinds, since the step's filters cost and save
// differently in each:
//
// - moving: a mid-run gas (the starting layout, velocities for divisor 150 from seed
//   20261216, then 300 000 steps);
// - jammed: the gas packed wall to wall under the piston, 12 contacts and some 31
//   collisions a step (seed 7 at divisor 150 after 4 000 000 steps, bench/jammed.state,
//   written by `murvel-lab --seed 7 --steps 4000000 --save-state`);
// - cluster: all 24 particles within 12 pixels of each other, every pair near;
// - hot: a start at divisor 1e-3, speeds of hundreds of pixels a step, most positions
//   beyond the walls and outside the range of the fixed-point copies.
//
// Run the cases interleaved, so that the machine's swings touch all alike, and read the
// ratios within one run:
//
//   bench --benchmark_filter='Step' --benchmark_repetitions=10
//         --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
#include "bench/saved_state.h"
#include "lab/lab.h"
#include "simulation/bodies.h"
#include "simulation/body_fields.h"
#include "simulation/step.h"
#include "simulation/wide.h"
#include "tests/reference/reference_step.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

using Motion = Body[BodyCount + 1];

// Only the positions and velocities: the sprites stay the table's own, since the frame
// benchmarks, which may run between these, draw them.
void SetMotionFrom(const Motion& from) {
    for (int k = Piston; k <= BodyCount; ++k) {
        Bodies[k].x = from[k].x;
        Bodies[k].y = from[k].y;
        Bodies[k].vx = from[k].vx;
        Bodies[k].vy = from[k].vy;
    }
}

void Start(uint32_t seed, long double divisor) {
    VesselRect = WindowVessel;
    ResetLayout();
    SeedRandom(seed);
    DrawStartVelocities(divisor);
}

void MakeMoving() {
    Start(20261216, 150);
    for (int n = 0; n < 300000; ++n)
        SimulationStep();
}

void MakeJammed() {
    const lab::State s = SavedState("jammed.state");
    VesselRect = WindowVessel;
    for (int k = Piston; k <= BodyCount; ++k) {
        Bodies[k].x = s.motion.x[k];
        Bodies[k].y = s.motion.y[k];
        Bodies[k].vx = s.motion.vx[k];
        Bodies[k].vy = s.motion.vy[k];
    }
}

// Six columns and four rows two pixels apart, in the middle of the vessel, with the
// velocities of a start at divisor 150: at first every pair is near and most collide, and
// the cluster spreads over the stretch.
void MakeCluster() {
    Start(20261216, 150);
    for (int k = FirstParticle; k <= BodyCount; ++k) {
        const int i = k - FirstParticle;
        Bodies[k].x = 150 + 2 * (i % 6);
        Bodies[k].y = 150 + 2 * (i / 6);
    }
}

void MakeHot() {
    Start(20261216, 1e-3L);
}

struct Kind {
    const char* name;
    void (*make)();
    Motion motion;
    bool made;
};
Kind kinds[] = {{"moving", MakeMoving, {}, false},
                {"jammed", MakeJammed, {}, false},
                {"cluster", MakeCluster, {}, false},
                {"hot", MakeHot, {}, false}};

const Motion& StateOf(Kind& k) {
    if (!k.made) {
        k.make();
        std::memcpy(k.motion, Bodies, sizeof Bodies);
        k.made = true;
    }
    VesselRect = WindowVessel;
    return k.motion;
}

// Each iteration runs a stretch of steps from the state, so that both steps are timed on
// the same states however long the benchmark runs; the copy back is a few nanoseconds
// against the stretch. Time per iteration / Stretch = time per step.
constexpr int Stretch = 990; // 33 stretches of 30

template <void (*Step)()> void StepsFrom(benchmark::State& state, Kind* kind) {
    const Motion& from = StateOf(*kind);
    for (auto _ : state) {
        SetMotionFrom(from);
        for (int n = 0; n < Stretch; ++n)
            Step();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Stretch);
}

// The worker's way, on one path: the table read into the worker's form, 30 steps (a frame
// point), the table written back, as each stretch of the worker's does.
void WorkerFormSteps(benchmark::State& state, Kind* kind, wide::Path path) {
    if (path > wide::Widest()) {
        state.SkipWithError("this processor has no such path");
        return;
    }
    const Motion& from = StateOf(*kind);
    wide::Use(path);
    fields::Table t;
    const fields::Vessel vessel = fields::VesselOf(WindowVessel);
    for (auto _ : state) {
        SetMotionFrom(from);
        for (int n = 0; n < Stretch; n += 30) {
            fields::Load(t, Bodies);
            for (int k = 0; k < 30; ++k)
                fields::Step(t, vessel);
            fields::Store(t, Bodies);
        }
        benchmark::ClobberMemory();
    }
    wide::Use(wide::Widest());
    state.SetItemsProcessed(state.iterations() * Stretch);
}

// Every kind of state on every path, and the plain transcription on each.
const bool registered = [] {
    for (Kind& k : kinds) {
        for (const wide::NamedPath& named : wide::Paths)
            benchmark::RegisterBenchmark(
                (std::string("BM_WorkerStep/") + k.name + "/" + named.name).c_str(),
                [&k, p = named.path](benchmark::State& s) { WorkerFormSteps(s, &k, p); });
        benchmark::RegisterBenchmark(
            (std::string("BM_ReferenceStep/") + k.name).c_str(),
            [&k](benchmark::State& s) { StepsFrom<ReferenceStep>(s, &k); });
    }
    // The table-level step: the table read in and written back around every single step.
    benchmark::RegisterBenchmark("BM_SimulationStep/moving", [](benchmark::State& s) {
        StepsFrom<SimulationStep>(s, &kinds[0]);
    });
    return true;
}();

} // namespace

BENCHMARK_MAIN();
