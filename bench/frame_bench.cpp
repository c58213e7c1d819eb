// SPDX-License-Identifier: MIT
// The cost of one frame on the worker's path, against the cost of a step, from mid-run
// states: the starting layout, velocities for divisor 150, 300 000 steps, and then the
// states at the next 256 frame points, 30 steps apart. Only the positions are kept, so that
// copying a frame point in reads from the cache as the worker's frame does: the worker has
// just written the table when it composes.
#include "platform/vcl/graphics.h"
#include "platform/winapi.h"
#include "rendering/frame.h"
#include "rendering/sprites.h"
#include "simulation/bodies.h"
#include "simulation/step.h"
#include "worker/worker.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Positions {
    long double x, y;
};
struct Table {
    Positions at[BodyCount + 1];
};
constexpr int FramePoints = 256;
std::vector<Table> framePoints;

LRESULT CALLBACK QuietProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcA(hwnd, message, wparam, lparam);
}

void SetUpOnce() {
    if (!framePoints.empty())
        return;
    setenv("MURVEL_DISPLAY", "headless", 1);
    WNDCLASSA wc{};
    wc.lpfnWndProc = QuietProc;
    wc.lpszClassName = "FrameBench";
    RegisterClassA(&wc);
    MainWindow = CreateWindowExA(0, "FrameBench", "bench", WS_VISIBLE | WS_SYSMENU, 0, 0, 450, 350,
                                 nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    CreateBackBuffer();
    for (int k = 2; k <= 25; ++k)
        DrawSprite(k, 10);
    PistonWidth = 120;
    DrawSprite(1, PistonWidth);
    VesselRect = WindowVessel;
    BackBuffer->Width = 349;
    BackBuffer->Height = 325;
    BackBuffer->Canvas->Brush->Color = clBlack;
    ResetLayout();
    SeedRandom(20261216);
    DrawStartVelocities(150);
    for (int n = 0; n < 300000; ++n)
        SimulationStep();
    for (int f = 0; f < FramePoints; ++f) {
        for (int n = 0; n < 30; ++n)
            SimulationStep();
        Table& t = framePoints.emplace_back();
        for (int k = 1; k <= BodyCount; ++k)
            t.at[k] = {Bodies[k].x, Bodies[k].y};
    }
}

// Sprites keep their own pointers: only positions are copied in, as bytes, since a copy
// through the x87 unit costs more than a frame's share of the figure should.
void Load(const Table& t) {
    for (int k = 1; k <= BodyCount; ++k) {
        std::memcpy(&Bodies[k].x, &t.at[k].x, sizeof(long double));
        std::memcpy(&Bodies[k].y, &t.at[k].y, sizeof(long double));
    }
}

void BM_RenderFrame(benchmark::State& state) {
    SetUpOnce();
    size_t i = 0;
    RenderFrame();
    for (auto _ : state) {
        Load(framePoints[i++ % framePoints.size()]);
        RenderFrame();
    }
}
BENCHMARK(BM_RenderFrame);

// The worker's frame point: on average, over the frames it composes (once 10 ms have passed
// since the last) and the many it does not.
void BM_RenderWorkerFrame(benchmark::State& state) {
    SetUpOnce();
    size_t i = 0;
    RenderFrame();
    for (auto _ : state) {
        Load(framePoints[i++ % framePoints.size()]);
        RenderWorkerFrame();
    }
    ShowWorkerFrames();
}
BENCHMARK(BM_RenderWorkerFrame);

// What the copying in of a frame point costs by itself, to take from the figure above.
void BM_LoadFramePoint(benchmark::State& state) {
    SetUpOnce();
    size_t i = 0;
    for (auto _ : state) {
        Load(framePoints[i++ % framePoints.size()]);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LoadFramePoint);

// A frame that redraws everything: after the back buffer was drawn on by someone else.
void BM_RenderFrameInFull(benchmark::State& state) {
    SetUpOnce();
    size_t i = 0;
    for (auto _ : state) {
        Load(framePoints[i++ % framePoints.size()]);
        BackBuffer->Canvas->FillRect(Rect(0, 0, 1, 1));
        RenderFrame();
    }
}
BENCHMARK(BM_RenderFrameInFull);

} // namespace
