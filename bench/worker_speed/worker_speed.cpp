// The worker's steps per second in the whole program, frames shown and not, on whichever
// Win32 this is built for: the real one on Windows (or Wine), our subset on Linux (the
// headless display unless MURVEL_DISPLAY names another). Short stretches of each in turn,
// the best of each kept, so that another process's load spoils neither. It needs no
// benchmark library, so that the same source measures both programs side by side:
//
//   worker_speed [ROUNDS]     prints: hidden_steps_per_second visible_steps_per_second share
#include "bench/program_loop.h"
#include "platform/winapi.h"
#include "rendering/frame.h"
#include "shell/program.h"
#include "simulation/bodies.h"
#include "simulation/worker.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

using bench::Command;
using bench::RunLoopFor;

} // namespace

int main(int argc, char** argv) {
#ifndef _WIN32
    setenv("MURVEL_DISPLAY", "headless", 0);
#endif
    int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 12;
    if (!StartUp())
        return 1;
    RunLoopFor(0.2);
    Command(ButtonGo);
    RunLoopFor(0.3);
    double best[2] = {0, 0};
    for (int round = 0; round < rounds; ++round) {
        for (int visible = 0; visible < 2; ++visible) {
            SendMessageA(CheckVisible, BM_SETCHECK, visible ? BST_CHECKED : BST_UNCHECKED, 0);
            Command(CheckVisible);
            RunLoopFor(0.02);
            unsigned long long steps = WorkerSteps;
            auto t0 = Clock::now();
            RunLoopFor(0.25);
            double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
            best[visible] = std::max(best[visible], double(WorkerSteps - steps) / seconds);
        }
    }
    Command(ButtonGo);
    std::printf("hidden_steps_per_second %.0f visible_steps_per_second %.0f share %.1f%%\n",
                best[0], best[1], 100 * best[1] / best[0]);
    std::fflush(stdout);
    DestroyWindow(MainWindow);
    while (RunOneMessage()) {
    }
    return 0;
}
