// SPDX-License-Identifier: MIT
// What a new process would start with again: the program's state as it is before StartUp,
// for the test programs that start the program many times in one process (on the headless
// display and on the real Win32 alike).
#pragma once

#include "platform/winapi.h"
#include "rendering/frame.h"
#include "shell/program.h"
#include "simulation/bodies.h"
#include "simulation/worker.h"

inline void ForgetProgram() {
    UnregisterClassA(WindowClassName, GetModuleHandleA(nullptr));
    MainWindow = nullptr;
    ButtonReset = ButtonGo = CheckVisible = EditDivisor = nullptr;
    Closing = false;
    ClientRect = RECT{0, 0, 0, 0};
    WorkerAlive = Running = ShowFrames = false;
    for (Body& b : Bodies)
        b = Body{};
}
