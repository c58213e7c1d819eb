// SPDX-License-Identifier: MIT
// murvel-lab's run beside the worker's steps: the same mid-run state as BM_WorkerStep (the
// starting layout, velocities for divisor 150 from seed 20261216, then 300 000 steps), the
// same 990 steps per iteration, on the same path, with the lab's row at the start of each
// stretch: a row every 990 steps, as often as --every 1000 samples, or more. Read the ratio
// to BM_WorkerStep within one interleaved run:
//
//   bench --benchmark_filter='WorkerStep|LabRun' --benchmark_repetitions=10
//         --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
#include "lab/lab.h"

#include "simulation/bodies.h"
#include "simulation/step.h"
#include "simulation/wide.h"

#include <benchmark/benchmark.h>

namespace {

const lab::State& MidRun() {
    static const lab::State state = [] {
        lab::SetVessel();
        lab::State s = lab::StartOf(20261216, "150", 150);
        Body saved[BodyCount + 1];
        std::copy(Bodies, Bodies + BodyCount + 1, saved);
        for (int k = Piston; k <= BodyCount; ++k) {
            Bodies[k].x = s.motion.x[k];
            Bodies[k].y = s.motion.y[k];
            Bodies[k].vx = s.motion.vx[k];
            Bodies[k].vy = s.motion.vy[k];
        }
        for (int n = 0; n < 300000; ++n)
            SimulationStep();
        for (int k = Piston; k <= BodyCount; ++k) {
            s.motion.x[k] = Bodies[k].x;
            s.motion.y[k] = Bodies[k].y;
            s.motion.vx[k] = Bodies[k].vx;
            s.motion.vy[k] = Bodies[k].vy;
        }
        std::copy(saved, saved + BodyCount + 1, Bodies);
        s.step = 300000;
        return s;
    }();
    return state;
}

void LabRun(benchmark::State& state, wide::Path path) {
    if (path > wide::Widest()) {
        state.SkipWithError("this processor has no such path");
        return;
    }
    lab::RunOrder order;
    order.start = MidRun();
    order.steps = 990;
    order.every = 1000;
    wide::Use(path);
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> progress{0};
    for (auto _ : state) {
        lab::RunResult result;
        lab::Run(order, result, stop, progress);
        benchmark::DoNotOptimize(result.rows.data());
    }
    wide::Use(wide::Widest());
    state.SetItemsProcessed(state.iterations() * order.steps);
}
// One row by itself: the readouts of a state and their text. Its time over that of 1000
// steps is what sampling every 1000 steps costs.
void BM_LabSample(benchmark::State& state) {
    const lab::State& s = MidRun();
    for (auto _ : state) {
        const lab::Readouts r = lab::ReadOut(s.motion, 0);
        std::string row;
        for (long double v : {r.pistonHeight, r.pistonVelocity, r.gasHeight, r.temperature,
                              r.speedMean, r.speedRms, r.speedMax})
            row += lab::Number(v) + ",";
        benchmark::DoNotOptimize(row.data());
    }
}
BENCHMARK(BM_LabSample);

// A run of 20 000 steps from the same state, a row every 1000, with the standard columns or
// with every column (the step's events counted at every step) and both histograms of 10
// bins: the price of the readouts. Compare the two within one interleaved run:
//
//   bench --benchmark_filter=LabColumns --benchmark_repetitions=10
//         --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
void LabColumns(benchmark::State& state, bool all) {
    lab::RunOrder order;
    order.start = MidRun();
    order.steps = 20000;
    order.every = 1000;
    if (all) {
        order.columns = lab::ReadColumns("all").columns;
        order.bins = 10;
    }
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> progress{0};
    for (auto _ : state) {
        lab::RunResult result;
        lab::Run(order, result, stop, progress);
        benchmark::DoNotOptimize(result.rows.data());
    }
    state.SetItemsProcessed(state.iterations() * order.steps);
}
BENCHMARK_CAPTURE(LabColumns, standard, false)->Name("BM_LabColumns/standard");
BENCHMARK_CAPTURE(LabColumns, all, true)->Name("BM_LabColumns/all");

const bool registered = [] {
    for (const wide::NamedPath& named : wide::Paths)
        benchmark::RegisterBenchmark((std::string("BM_LabRun/") + named.name).c_str(),
                                     [p = named.path](benchmark::State& s) { LabRun(s, p); });
    return true;
}();

} // namespace
