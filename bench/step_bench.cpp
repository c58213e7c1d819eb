// SPDX-License-Identifier: MIT
// Steps per second of the optimised step on each of its paths and of the plain
// transcription, from the same mid-run state: the starting layout, velocities for divisor
// 150, then 300 000 steps. Run the cases interleaved, so that the machine's swings touch all
// alike, and read the ratios within one run:
//
//   bench --benchmark_filter='Step' --benchmark_repetitions=10
//         --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
#include "simulation/bodies.h"
#include "simulation/body_fields.h"
#include "simulation/step.h"
#include "simulation/wide.h"
#include "tests/reference/reference_step.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

Body MidRun[BodyCount + 1];

// Only the positions and velocities: the sprites stay the table's own, since the frame
// benchmarks, which may run between these, draw them.
void SetMotionFrom(const Body (&from)[BodyCount + 1]) {
    for (int k = Piston; k <= BodyCount; ++k) {
        Bodies[k].x = from[k].x;
        Bodies[k].y = from[k].y;
        Bodies[k].vx = from[k].vx;
        Bodies[k].vy = from[k].vy;
    }
}

void MakeMidRunState() {
    static bool made = false;
    if (!made) {
        VesselRect = WindowVessel;
        ResetLayout();
        SeedRandom(20261216);
        DrawStartVelocities(150);
        for (int n = 0; n < 300000; ++n)
            SimulationStep();
        std::memcpy(MidRun, Bodies, sizeof Bodies);
        made = true;
    }
    SetMotionFrom(MidRun);
}

// Each iteration runs a stretch of steps from the mid-run state, so that both steps are
// timed on the same states however long the benchmark runs; the copy back is a few
// nanoseconds against the stretch. Time per iteration / Stretch = time per step.
constexpr int Stretch = 990; // 33 stretches of 30

template <void (*Step)()> void StepsFromMidRun(benchmark::State& state) {
    MakeMidRunState();
    for (auto _ : state) {
        SetMotionFrom(MidRun);
        for (int n = 0; n < Stretch; ++n)
            Step();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Stretch);
}

// The worker's way, on one path: the table read into the worker's form, 30 steps (a frame
// point), the table written back, as each stretch of the worker's does.
void WorkerFormSteps(benchmark::State& state, wide::Path path) {
    if (path > wide::Widest()) {
        state.SkipWithError("this processor has no such path");
        return;
    }
    MakeMidRunState();
    wide::Use(path);
    fields::Table t;
    for (auto _ : state) {
        SetMotionFrom(MidRun);
        for (int n = 0; n < Stretch; n += 30) {
            fields::Load(t, Bodies);
            for (int k = 0; k < 30; ++k)
                fields::Step(t);
            fields::Store(t, Bodies);
        }
        benchmark::ClobberMemory();
    }
    wide::Use(wide::Widest());
    state.SetItemsProcessed(state.iterations() * Stretch);
}
BENCHMARK_CAPTURE(WorkerFormSteps, avx512, wide::Path::Avx512)->Name("BM_WorkerStep/avx512");
BENCHMARK_CAPTURE(WorkerFormSteps, avx2, wide::Path::Avx2)->Name("BM_WorkerStep/avx2");
BENCHMARK_CAPTURE(WorkerFormSteps, baseline, wide::Path::Baseline)->Name("BM_WorkerStep/baseline");

// The table-level step: the table read in and written back around every single step.
void BM_SimulationStep(benchmark::State& state) {
    StepsFromMidRun<SimulationStep>(state);
}
BENCHMARK(BM_SimulationStep);

void BM_ReferenceStep(benchmark::State& state) {
    StepsFromMidRun<ReferenceStep>(state);
}
BENCHMARK(BM_ReferenceStep);

} // namespace

BENCHMARK_MAIN();
