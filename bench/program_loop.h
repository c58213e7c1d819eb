// Driving the whole program from a benchmark: its message loop for a while, and a command
// as its buttons send it.
#pragma once

#include "platform/winapi.h"
#include "rendering/frame.h"
#include "shell/program.h"

#include <atomic>
#include <chrono>
#include <thread>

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

} // namespace bench
