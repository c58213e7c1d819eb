// Steps per second of the optimised step and of the plain transcription, from the same
// mid-run state: the starting layout, velocities for divisor 150, then 300 000 steps.
#include "simulation/bodies.h"
#include "simulation/step.h"
#include "tests/reference/reference_step.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

Body MidRun[BodyCount + 1];

void MakeMidRunState() {
    static bool made = false;
    if (!made) {
        VesselRect = RECT{100, 20, 220, 300};
        ResetLayout();
        SeedRandom(20261216);
        DrawStartVelocities(150);
        for (int n = 0; n < 300000; ++n)
            SimulationStep();
        std::memcpy(MidRun, Bodies, sizeof Bodies);
        made = true;
    }
    std::memcpy(Bodies, MidRun, sizeof Bodies);
}

// Each iteration runs a stretch of steps from the mid-run state, so that both steps are
// timed on the same states however long the benchmark runs; the copy back is a few
// nanoseconds against the stretch. Time per iteration / Stretch = time per step.
constexpr int Stretch = 1000;

template <void (*Step)()> void StepsFromMidRun(benchmark::State& state) {
    MakeMidRunState();
    for (auto _ : state) {
        std::memcpy(Bodies, MidRun, sizeof Bodies);
        for (int n = 0; n < Stretch; ++n)
            Step();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Stretch);
}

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
