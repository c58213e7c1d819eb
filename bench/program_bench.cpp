// SPDX-License-Identifier: MIT
// The whole program, on the headless display unless MURVEL_DISPLAY names another (the SDL
// display on an X server, to see what showing the frames costs): the worker's speed with
// frames shown and not, the processor time of a paused program, the time from Go to the first
// frame, and the time a close takes while the worker runs.
#include "bench/program_loop.h"
#include "platform/winapi.h"
#include "rendering/frame.h"
#include "shell/program.h"
#include "simulation/bodies.h"
#include "worker/worker.h"

#include "platform/display/headless.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

using bench::Command;
using bench::RunLoopFor;

bool Start() {
    setenv("MURVEL_DISPLAY", "headless", 0);
    if (!StartUp())
        return false;
    RunLoopFor(0.2);
    return true;
}

void Close() {
    DestroyWindow(MainWindow);
    while (RunOneMessage()) {
    }
    UnregisterClassA(WindowClassName, GetModuleHandleA(nullptr));
    Closing = false;
}

double CpuSeconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Steps per second of the running worker, frames shown and not, as
// bench::MeasureVisibleShare measures them.
void BM_WorkerStepsPerSecond(benchmark::State& state) {
    if (!Start())
        return state.SkipWithError("no main window");
    bench::VisibleShare r;
    for (auto _ : state)
        r = bench::MeasureVisibleShare(12);
    state.counters["hidden_steps_per_second"] = r.hidden;
    state.counters["visible_steps_per_second"] = r.visible;
    state.counters["visible_share_percent"] = 100 * r.share;
    Close();
}
BENCHMARK(BM_WorkerStepsPerSecond)->Iterations(1)->Unit(benchmark::kMillisecond);

// The share of one core that the whole paused program uses.
void BM_PausedProcessorShare(benchmark::State& state) {
    if (!Start())
        return state.SkipWithError("no main window");
    double share = 0;
    for (auto _ : state) {
        double cpu = CpuSeconds();
        auto t0 = Clock::now();
        RunLoopFor(3.0);
        share = (CpuSeconds() - cpu) / Seconds(Clock::now() - t0);
    }
    state.counters["core_share_percent"] = 100 * share;
    Close();
}
BENCHMARK(BM_PausedProcessorShare)->Iterations(1)->Unit(benchmark::kMillisecond);

// From the Go command to the first frame in the window, over 40 starts.
void BM_GoToFirstFrame(benchmark::State& state) {
    if (!Start())
        return state.SkipWithError("no main window");
    double worst = 0, total = 0;
    int n = 0;
    for (auto _ : state) {
        for (int i = 0; i < 40; ++i) {
            RunLoopFor(0.013 * (i % 7 + 1) / 7); // lands anywhere in the worker's idle sleep
            unsigned long long frames = WorkerFrames;
            auto t0 = Clock::now();
            Command(ButtonGo);
            while (WorkerFrames == frames)
                std::this_thread::yield();
            double ms = 1000 * Seconds(Clock::now() - t0);
            worst = std::max(worst, ms);
            total += ms;
            ++n;
            Command(ButtonGo);
        }
    }
    state.counters["mean_ms"] = total / n;
    state.counters["worst_ms"] = worst;
    Close();
}
BENCHMARK(BM_GoToFirstFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

// A left click at client (x, y) of the main window as the display in use would report it:
// through the headless display's injection, or as SDL events in SDL's own queue (SDL_PushEvent
// may be called from any thread). `sdl_window` is the SDL id of the main window.
void InjectClick(bool sdl, Uint32 sdl_window, int x, int y) {
    if (!sdl) {
        headless::Click(MainWindow, x, y);
        return;
    }
    for (Uint32 type : {Uint32(SDL_MOUSEBUTTONDOWN), Uint32(SDL_MOUSEBUTTONUP)}) {
        SDL_Event e;
        std::memset(&e, 0, sizeof e);
        e.button.type = type;
        e.button.timestamp = SDL_GetTicks();
        e.button.windowID = sdl_window;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = x;
        e.button.y = y;
        SDL_PushEvent(&e);
    }
}

// From a click on the Visible box to the window procedure's answer (ShowFrames flipping),
// while the worker runs flat out with frames on: 40 clicks at uneven times.
void BM_ClickWhileRunning(benchmark::State& state) {
    if (!Start())
        return state.SkipWithError("no main window");
    const char* name = std::getenv("MURVEL_DISPLAY");
    const bool sdl = name && std::string(name) == "sdl";
    Uint32 sdl_window = 0;
    for (Uint32 id = 1; sdl && id < 64 && !sdl_window; ++id)
        if (SDL_Window* w = SDL_GetWindowFromID(id);
            w && SDL_GetWindowTitle(w) && std::string(SDL_GetWindowTitle(w)) == WindowCaption)
            sdl_window = id;
    if (sdl && !sdl_window)
        return state.SkipWithError("no SDL window");
    Command(ButtonGo);
    RunLoopFor(0.2);
    double worst = 0, total = 0;
    int n = 0;
    for (auto _ : state) {
        std::atomic<bool> finished{false};
        std::thread clicker([&] {
            for (int i = 0; i < 40; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20 + 7 * (i % 5)));
                const bool was = ShowFrames;
                auto t0 = Clock::now();
                InjectClick(sdl, sdl_window, 20, 122);
                while (ShowFrames == was && Clock::now() - t0 < std::chrono::seconds(1))
                    std::this_thread::yield();
                double ms = 1000 * Seconds(Clock::now() - t0);
                worst = std::max(worst, ms);
                total += ms;
                ++n;
            }
            finished = true;
            PostMessageA(MainWindow, WM_NULL, 0, 0);
        });
        while (!finished && RunOneMessage()) {
        }
        clicker.join();
    }
    state.counters["mean_ms"] = total / n;
    state.counters["worst_ms"] = worst;
    Command(ButtonGo);
    Close();
}
BENCHMARK(BM_ClickWhileRunning)->Iterations(1)->Unit(benchmark::kMillisecond);

// How long the main window's destruction takes while the worker runs flat out (its own
// 100 ms sleep included).
void BM_CloseWhileRunning(benchmark::State& state) {
    double worst = 0;
    for (auto _ : state) {
        for (int i = 0; i < 5; ++i) {
            if (!Start())
                return state.SkipWithError("no main window");
            Command(ButtonGo);
            RunLoopFor(0.2);
            auto t0 = Clock::now();
            SendMessageA(MainWindow, WM_CLOSE, 0, 0);
            worst = std::max(worst, 1000 * Seconds(Clock::now() - t0));
            while (RunOneMessage()) {
            }
            UnregisterClassA(WindowClassName, GetModuleHandleA(nullptr));
            Closing = false;
        }
    }
    state.counters["worst_ms"] = worst;
}
BENCHMARK(BM_CloseWhileRunning)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
