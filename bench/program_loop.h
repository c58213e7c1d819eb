// SPDX-License-Identifier: MIT
// Driving the whole program from a benchmark: its message loop for a while, and a command
// as its buttons send it.
#pragma once

#include "platform/winapi.h"
#include "rendering/frame.h"
#include "shell/program.h"
#include "simulation/bodies.h"
#include "worker/worker.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace bench {

// Handles messages as the program's loop does for `seconds`, blocking in GetMessageA as the
// loop does: a helper thread posts a message to wake the loop when the time is up.
inline void RunLoopFor(double seconds) {
    std::atomic<bool> up{false};
    std::thread alarm([&] {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        up = true;
        PostMessageA(MainWindow, WM_NULL, 0, 0);
    });
    while (!up && RunOneMessage()) {
    }
    alarm.join();
}

inline void Command(HWND control) {
    SendMessageA(MainWindow, WM_COMMAND, MAKEWPARAM(0, BN_CLICKED),
                 reinterpret_cast<LPARAM>(control));
}

// The program seeds its generator from the clock, and about one gas in twelve comes to rest
// under the piston within a few million steps, where a step costs several times as much:
// the worker's speed is measured on one gas, the step benchmarks' own, which stays in
// motion for at least 80 million steps at divisor 150.
constexpr uint32_t RunSeed = 20261216;

// The worker's steps per second with frames hidden and shown, from a run started with Go
// on the gas of RunSeed. `hidden` and `visible` are the best stretch of each kind, which no
// other process's load can raise; `share` is the median, over the shown stretches, of each against
// the mean of the hidden stretches on either side of it, which a steady change of the machine's
// speed or of the gas touches alike.
struct VisibleShare {
    double hidden = 0, visible = 0;
    double share = 0;
};

inline VisibleShare MeasureVisibleShare(int rounds, double seconds = 0.25) {
    SeedRandom(RunSeed);
    Command(ButtonGo);
    // The gas's first second, still close to its starting grid, steps at its own pace.
    RunLoopFor(1.0);
    auto stretch = [&](bool visible) {
        SendMessageA(CheckVisible, BM_SETCHECK, visible ? BST_CHECKED : BST_UNCHECKED, 0);
        Command(CheckVisible);
        RunLoopFor(0.02);
        const unsigned long long steps = WorkerSteps;
        const auto t0 = std::chrono::steady_clock::now();
        RunLoopFor(seconds);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - t0;
        return double(WorkerSteps - steps) / took.count();
    };
    std::vector<double> hidden{stretch(false)}, visible, shares;
    for (int round = 0; round < rounds; ++round) {
        visible.push_back(stretch(true));
        hidden.push_back(stretch(false));
        shares.push_back(visible.back() / ((hidden[hidden.size() - 2] + hidden.back()) / 2));
    }
    Command(ButtonGo);
    VisibleShare r;
    r.hidden = *std::max_element(hidden.begin(), hidden.end());
    r.visible = *std::max_element(visible.begin(), visible.end());
    std::sort(shares.begin(), shares.end());
    const size_t n = shares.size();
    r.share = n % 2 ? shares[n / 2] : (shares[n / 2 - 1] + shares[n / 2]) / 2;
    return r;
}

} // namespace bench
