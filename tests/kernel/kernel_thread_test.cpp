// SPDX-License-Identifier: MIT
// kernel32's threads: creation with an id, waits with and without a timeout, closing a
// handle while its thread runs, and the module handle.
#include "platform/win32_subset/handles.h"
#include "platform/winapi.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

// A thread that holds until the test lets it go, so a test decides when it ends.
struct Gate {
    std::promise<void> open;
    // Declared after open because its initialiser calls open.get_future(), and members are
    // initialised in the order they are declared.
    std::shared_future<void> opened = open.get_future().share();
    std::atomic<DWORD> seen_id{0};
    std::atomic<bool> finished{false};
};

DWORD WINAPI WaitAtGate(LPVOID p) {
    auto* g = static_cast<Gate*>(p);
    g->seen_id = GetCurrentThreadId();
    g->opened.wait();
    // This is the procedure's last touch of the Gate, so a test that sees it true may let the Gate
    // go out of scope while the thread is still returning.
    g->finished = true;
    return 7;
}

class Threads : public ::testing::Test {
  protected:
    // Taken when the fixture is built, before the test body, so TearDown compares with what was
    // there already and not with zero. A body that forgets a CloseHandle fails there.
    int handles_at_start = w32::HandleCount(w32::Kind::Thread);
    void TearDown() override { EXPECT_EQ(w32::HandleCount(w32::Kind::Thread), handles_at_start); }
};

TEST_F(Threads, RunsTheProcedureWithItsParameterAndReportsItsId) {
    Gate gate;
    DWORD id = 0;
    HANDLE h = CreateThread(nullptr, 0, WaitAtGate, &gate, 0, &id);
    ASSERT_NE(h, nullptr);
    // The gate must open before the wait without a timeout: WaitAtGate does not return until then,
    // and the test would hang.
    gate.open.set_value();
    EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(gate.finished);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(gate.seen_id.load(), id);
    EXPECT_NE(GetCurrentThreadId(), id);
    EXPECT_EQ(GetCurrentThreadId(), GetCurrentThreadId());
    EXPECT_TRUE(CloseHandle(h));
}

TEST_F(Threads, WaitTimesOutWhileTheThreadRunsAndSucceedsOnceItEnds) {
    Gate gate;
    HANDLE h = CreateThread(nullptr, 0, WaitAtGate, &gate, 0, nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForSingleObject(h, 30), WAIT_TIMEOUT);
    // Only a lower bound is checked, from a clock read before the wait, so a slow machine cannot
    // fail it.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(30));
    EXPECT_FALSE(gate.finished);
    gate.open.set_value();
    EXPECT_EQ(WaitForSingleObject(h, 10000), WAIT_OBJECT_0);
    // An ended thread stays signalled.
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(h));
}

TEST_F(Threads, ClosingTheHandleLeavesTheThreadRunning) {
    Gate gate;
    HANDLE h = CreateThread(nullptr, 0, WaitAtGate, &gate, 0, nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_FALSE(CloseHandle(h)) << "closed twice";
    // Clears whatever the refused second CloseHandle left, so the ERROR_INVALID_HANDLE below can
    // only come from the wait.
    SetLastError(0);
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(gate.finished);
    // The Gate is on this test's stack and the thread still uses it. With the handle closed there
    // is nothing left to wait on, so the loop below watches finished before the Gate goes away.
    gate.open.set_value();
    // The thread finishes on its own; nothing is left of it afterwards (ASan checks the leak).
    while (!gate.finished)
        std::this_thread::yield();
}

TEST_F(Threads, AHandleClosedWhileAnotherThreadWaitsOnItKeepsTheWaiterSafe) {
    Gate gate;
    HANDLE h = CreateThread(nullptr, 0, WaitAtGate, &gate, 0, nullptr);
    ASSERT_NE(h, nullptr);
    std::promise<DWORD> result;
    std::thread waiter([&] { result.set_value(WaitForSingleObject(h, INFINITE)); });
    // Give the waiter time to begin waiting; the outcome is the same if it has not yet.
    Sleep(20);
    // Closed while the gate is still shut, so the thread has not ended. A waiter already waiting
    // can see WAIT_OBJECT_0 once the gate opens, and one that comes later can find the handle
    // closed and get WAIT_FAILED; the check below takes both.
    CloseHandle(h);
    gate.open.set_value();
    const DWORD r = result.get_future().get();
    waiter.join();
    EXPECT_TRUE(r == WAIT_OBJECT_0 || r == WAIT_FAILED) << r;
}

TEST_F(Threads, AThreadThatEndsBeforeItsHandleIsClosedLeaksNothing) {
    std::atomic<int> runs{0};
    for (int i = 0; i < 20; ++i) {
        HANDLE h = CreateThread(
            nullptr, 0,
            [](LPVOID p) -> DWORD {
                ++*static_cast<std::atomic<int>*>(p);
                return 0;
            },
            &runs, 0, nullptr);
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
        // Gives the thread time to finish its exit before the close, the order of events this test
        // is about.
        Sleep(1);
        ASSERT_TRUE(CloseHandle(h));
    }
    EXPECT_EQ(runs, 20);
}

TEST_F(Threads, HandlesOfOtherKindsAreNotThreads) {
    HDC dc = CreateCompatibleDC(nullptr);
    // A DC's handle is live but of another kind, so the wait and the close must both refuse it by
    // kind.
    EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(dc), 0), WAIT_FAILED);
    EXPECT_FALSE(CloseHandle(reinterpret_cast<HANDLE>(dc)));
    EXPECT_TRUE(DeleteDC(dc)) << "CloseHandle must not have closed the DC";
    EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
    EXPECT_FALSE(CloseHandle(nullptr));
    EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
}

TEST(Kernel, SleepWaitsAtLeastTheTimeAsked) {
    const auto t0 = std::chrono::steady_clock::now();
    Sleep(25);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(25));
}

TEST(Kernel, TheModuleHandleIsOneFixedInstance) {
    HMODULE m = GetModuleHandleA(nullptr);
    EXPECT_NE(m, nullptr);
    EXPECT_EQ(GetModuleHandleA(nullptr), m);
    EXPECT_EQ(w32::HandleKind(w32::Raw(m)), w32::Kind::Instance);
    HMODULE from_thread = nullptr;
    // The join comes before from_thread is read, so the other thread's write is complete by then.
    std::thread([&] { from_thread = GetModuleHandleA(nullptr); }).join();
    EXPECT_EQ(from_thread, m);
    EXPECT_EQ(GetModuleHandleA("user32.dll"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST(Kernel, LastErrorBelongsToEachThread) {
    SetLastError(1234);
    DWORD other = 0;
    std::thread([&] {
        SetLastError(99);
        other = GetLastError();
    }).join();
    EXPECT_EQ(other, 99u);
    EXPECT_EQ(GetLastError(), 1234u);
}

} // namespace
