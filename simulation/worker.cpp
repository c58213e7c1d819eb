// SPDX-License-Identifier: MIT
#include "simulation/worker.h"

#include "simulation/bodies.h"
#include "simulation/body_fields.h"
#include "simulation/step.h"

#include "platform/cpu.h"
#include "platform/vcl/graphics.h"
#include "rendering/back_buffer.h"
#include "rendering/frame.h"
#include "rendering/sprites.h"

#include <atomic>
#include <chrono>
#include <thread>

DWORD WorkerThreadId = 0;
std::atomic<unsigned long long> WorkerSteps{0};
std::atomic<unsigned long long> WorkerFrames{0};

namespace {

// The hold is two flags in Dekker's manner rather than a lock: the worker announces that
// it is busy and then looks whether the window thread wants it held; the window thread
// announces that it wants and then looks whether the worker is busy. Sequentially
// consistent stores and loads make at least one of them see the other, so they are never
// both inside. The worker pays one such store and load for each stretch of up to 30 steps
// and its frame, not for every step.
std::atomic<bool> WorkerBusy{false};
std::atomic<bool> HoldWanted{false};

// Waits while `flag` reads `value`, yielding the processor. Not std::atomic's own wait:
// where the standard library has no futex to build it on (MinGW-w64's libstdc++ on Windows),
// that wait looks at the value outside the lock that its notify never takes, so a notify
// in between is lost and the waiter sleeps for ever. Every wait here lasts at most one
// stretch of 30 steps or one frame of the window thread's.
void WaitWhile(const std::atomic<bool>& flag, bool value) {
    while (flag.load() == value)
        std::this_thread::yield();
}

void CountOneMore(std::atomic<unsigned long long>& counter) {
    counter.store(counter.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

// Enters a stretch of steps; waits first while the window thread holds the worker.
void EnterStretch() {
    for (;;) {
        WorkerBusy.store(true);
        if (!HoldWanted.load())
            return;
        WorkerBusy.store(false);
        WaitWhile(HoldWanted, true);
    }
}

void LeaveStretch() {
    WorkerBusy.store(false);
}

// The worker's frames come tens of thousands of times a second, and a screen shows some
// sixty: the worker's frame points compose a frame (and copy it to the window) once
// RefreshInterval has passed since the last frame composed, asking the clock only every
// FramesPerClockLook frame points. Every other frame would be drawn over before anyone
// could see it: each composed frame is exactly what RenderFrame makes of the table at
// that moment, and the worker composes one whenever it stops with frame points left
// uncomposed (ShowWorkerFrames). A frame point with frames switched off forgets them, as
// the window then keeps the last frame composed.
constexpr std::chrono::milliseconds RefreshInterval{10};
constexpr int FramesPerClockLook = 16;

struct FramePacing {
    std::chrono::steady_clock::time_point composedAt{};
    int sinceClockLook = FramesPerClockLook - 1;
    bool uncomposed = false;
};
FramePacing pacing;

void LastAct() {
    DestroyBackBuffer();
}

void ComposeNow() {
    RenderFrame();
    pacing.composedAt = std::chrono::steady_clock::now();
    pacing.uncomposed = false;
}

} // namespace

void RenderWorkerFrame() {
    pacing.uncomposed = true;
    if (++pacing.sinceClockLook < FramesPerClockLook)
        return;
    pacing.sinceClockLook = 0;
    if (std::chrono::steady_clock::now() - pacing.composedAt >= RefreshInterval)
        ComposeNow();
}

void SkipWorkerFrame() {
    pacing.uncomposed = false;
}

void ShowWorkerFrames() {
    if (pacing.uncomposed)
        ComposeNow();
    // The first frame point after the worker starts again looks at the clock.
    pacing.sinceClockLook = FramesPerClockLook - 1;
}

void HoldWorker() {
    HoldWanted.store(true);
    WaitWhile(WorkerBusy, true);
}

void ReleaseWorker() {
    HoldWanted.store(false);
}

DWORD WINAPI WorkerProc(LPVOID) {
    cpu::SetExtendedPrecision();
    // The bodies in the worker's own form between the moments the table can be seen: it is
    // read in at the start of every stretch, since the window thread may have changed the
    // table while it held the worker, and written back before every frame and before the
    // stretch ends, so that a frame, the hold and the rest always find the exact values.
    fields::Table table;
    fields::Vessel vessel{};
    while (WorkerAlive) {
        Sleep(10);
        int counter = 0;
        // Stretches run from one frame point to the next, until Running is found clear;
        // Running is looked at before every step. The stretch that finds it clear shows what
        // the frames left unshown before the worker rests.
        for (bool running = Running; running;) {
            EnterStretch();
            bool framePoint = false;
            int steps = 0;
            while ((running = Running)) {
                if (steps++ == 0) {
                    fields::Load(table, Bodies);
                    vessel = fields::VesselOf(VesselRect);
                }
                ++counter;
                fields::Step(table, vessel);
                CountOneMore(WorkerSteps);
                if (counter == 30) {
                    counter = 0;
                    framePoint = true;
                    break;
                }
            }
            if (steps)
                fields::Store(table, Bodies);
            if (framePoint && ShowFrames) {
                RenderWorkerFrame();
                CountOneMore(WorkerFrames);
            } else if (framePoint) {
                SkipWorkerFrame();
            }
            if (!running)
                ShowWorkerFrames();
            LeaveStretch();
        }
    }
    LastAct();
    return 0;
}

void EndWithoutWorker() {
    LastAct();
}

void ForgetWorker() {
    pacing = FramePacing{};
    WorkerBusy = false;
    HoldWanted = false;
    WorkerThreadId = 0;
}
