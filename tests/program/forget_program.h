// SPDX-License-Identifier: MIT
// What a new process would start with again: the program's state as it is before StartUp,
// for the test programs that start the program many times in one process (on the headless
// display and on the real Win32 alike). Each module that keeps state forgets its own.
#pragma once

#include "rendering/frame.h"
#include "rendering/sprites.h"
#include "shell/program.h"
#include "simulation/bodies.h"
#include "worker/worker.h"

inline void ForgetProgram() {
    ForgetShell();
    ForgetWorker();
    ForgetFrames();
    ForgetSprites();
    ForgetBodies();
}
