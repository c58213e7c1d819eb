// SPDX-License-Identifier: MIT
// The worker's steps per second in the whole program, frames shown and not, on whichever
// Win32 this is built for: the real one on Windows (or Wine), our subset on Linux (the
// headless display unless MURVEL_DISPLAY names another). Stretches of each in turn, on the
// same gas whatever the program, measured as bench::MeasureVisibleShare says. It needs no
// benchmark library, so that the same source measures both programs side by side:
//
//   worker_speed [ROUNDS]   prints the best stretch of each kind and the median share
#include "bench/program_loop.h"
#include "platform/winapi.h"
#include "rendering/frame.h"
#include "shell/program.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
#ifndef _WIN32
    setenv("MURVEL_DISPLAY", "headless", 0);
#endif
    int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 12;
    if (!StartUp())
        return 1;
    bench::RunLoopFor(0.2);
    const bench::VisibleShare r = bench::MeasureVisibleShare(rounds);
    std::printf("hidden_steps_per_second %.0f visible_steps_per_second %.0f share %.1f%%\n",
                r.hidden, r.visible, 100 * r.share);
    std::fflush(stdout);
    DestroyWindow(MainWindow);
    while (RunOneMessage()) {
    }
    return 0;
}
