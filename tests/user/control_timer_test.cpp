// SPDX-License-Identifier: MIT
// Timers: WM_TIMER from GetMessageA once a period has passed, KillTimer, timers that end
// with their window, and timer procedures called by DispatchMessageA.
#include "user_support.h"

#include <chrono>

using namespace user_test;

namespace {

class Timers : public WindowTest {};

std::vector<UINT_PTR>& Fired() {
    static std::vector<UINT_PTR> fired;
    return fired;
}

VOID CALLBACK Record(HWND, UINT message, UINT_PTR id, DWORD) {
    if (message == WM_TIMER)
        Fired().push_back(id);
}

// The first WM_TIMER GetMessageA gives; what else it gives is dispatched.
MSG NextTimer() {
    MSG m{};
    while (GetMessageA(&m, nullptr, 0, 0) > 0) {
        if (m.message == WM_TIMER)
            return m;
        DispatchMessageA(&m);
    }
    return m;
}

TEST_F(Timers, GetMessageWaitsForTheTimerAndGivesItsIdentifierNotBeforeItsPeriod) {
    HWND w = MakeTop();
    Pump();
    auto start = std::chrono::steady_clock::now();
    ASSERT_NE(SetTimer(w, 42, 40, nullptr), 0u);
    MSG m = NextTimer();
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(m.hwnd, w);
    EXPECT_EQ(m.wParam, 42u);
    EXPECT_EQ(m.lParam, 0);
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count(), 39);
    // Still set: it comes again.
    EXPECT_EQ(NextTimer().wParam, 42u);
    EXPECT_TRUE(KillTimer(w, 42));
    EXPECT_FALSE(KillTimer(w, 42));
}

TEST_F(Timers, AKilledTimerOrOneOfADestroyedWindowNeverFires) {
    HWND a = MakeTop(), b = MakeTop();
    Pump();
    SetTimer(a, 1, 10, nullptr);
    SetTimer(b, 2, 10, nullptr);
    SetTimer(a, 3, 30, nullptr);
    KillTimer(a, 1);
    DestroyWindow(b);
    EXPECT_EQ(SetTimer(b, 4, 10, nullptr), 0u); // no such window any more
    MSG m = NextTimer();
    EXPECT_EQ(m.hwnd, a);
    EXPECT_EQ(m.wParam, 3u);
    KillTimer(a, 3);
    MSG left;
    EXPECT_FALSE(PeekMessageA(&left, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
}

TEST_F(Timers, AProcedureTimerWithoutAWindowIsCalledThroughDispatch) {
    Fired().clear();
    MakeTop();
    UINT_PTR id = SetTimer(nullptr, 0, 10, &Record);
    ASSERT_NE(id, 0u);
    MSG m = NextTimer();
    EXPECT_EQ(m.hwnd, nullptr);
    EXPECT_EQ(m.wParam, id);
    DispatchMessageA(&m);
    EXPECT_EQ(Fired(), std::vector<UINT_PTR>{id});
    // A forged message naming the procedure with another identifier calls nothing.
    MSG forged = m;
    forged.wParam = id + 100;
    DispatchMessageA(&forged);
    EXPECT_EQ(Fired().size(), 1u);
    EXPECT_TRUE(KillTimer(nullptr, id));
}

} // namespace
