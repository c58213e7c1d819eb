// SPDX-License-Identifier: MIT
// The simulation's own thread: it idles while the run is paused, steps back to back while
// it runs, has a frame composed every 30 steps while frames are shown, and ends when told.
#pragma once

#include "platform/winapi.h"

#include <atomic>

// The thread's entry point. It ignores its argument. The start-up hands WorkerThreadId to
// CreateThread, which stores the worker's identifier there; the program keeps it for that
// call's sake and looks at it nowhere else.
DWORD WINAPI WorkerProc(LPVOID);
extern DWORD WorkerThreadId;

// How many steps and frames the worker has made since the process started. Written by the
// worker alone (plain stores, no locked instruction on its path), read by tests and
// benchmarks on any thread.
extern std::atomic<unsigned long long> WorkerSteps;
extern std::atomic<unsigned long long> WorkerFrames;

// Keeps the window thread's own work on the bodies and the back buffer (a frame on paint
// or reset, new starting velocities, a resize) apart from the worker's steps and frames.
// HoldWorker returns once the worker is between steps and frames, and the worker does not
// step or draw again until ReleaseWorker. Window thread only; not to be nested.
//
// With Running clear, a held worker is at rest: it has finished its last step and frame
// and will not step again before Running is set.
void HoldWorker();
void ReleaseWorker();

// The worker's frame points: at one with frames shown (RenderWorkerFrame) a frame is
// composed by RenderFrame at most once every 10 milliseconds, a screen's refresh interval,
// of the table as it is then; at one with frames switched off (SkipWorkerFrame) none is,
// and none is owed. ShowWorkerFrames composes one at once if frame points are owed; the
// worker calls it when it stops, so that the window then shows exactly its last frame
// point. Worker thread only, between steps, like RenderFrame.
void RenderWorkerFrame();
void SkipWorkerFrame();
void ShowWorkerFrames();

// The worker's last act: it destroys the back buffer (rendering/back_buffer.h), whose
// owner it is. The worker does it as it ends; where start-up fails before any worker runs,
// start-up calls EndWithoutWorker, so the one owner frees the buffer either way.
void EndWithoutWorker();

// The worker module as a new process starts it: no frame owed, the clock looked at by the
// next frame point, the hold released, no thread identifier. The step and frame counters
// run on (tests read differences of them). Not while a worker runs.
void ForgetWorker();

struct WorkerHold {
    WorkerHold() { HoldWorker(); }
    ~WorkerHold() { ReleaseWorker(); }
    WorkerHold(const WorkerHold&) = delete;
    WorkerHold& operator=(const WorkerHold&) = delete;
};
