// SPDX-License-Identifier: MIT
// Timers: WM_TIMER as Win32 makes it. A due timer is not a queued message but a state of the
// timer; the queue hands it out after everything else (posted messages, input, WM_PAINT),
// once per period however long the program kept it waiting, and the window thread sleeps
// only until the next timer is due.
#include "user32_internal.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace w32::user {
namespace {

struct Timer {
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    UINT elapse = 0;
    TIMERPROC proc = nullptr;
    DWORD due = 0;
};

// Window thread only, like the windows the timers belong to.
std::vector<Timer>& Timers() {
    static std::vector<Timer> timers;
    return timers;
}

// Win32 keeps a period between these two.
constexpr UINT kShortest = USER_TIMER_MINIMUM;
constexpr UINT kLongest = USER_TIMER_MAXIMUM;

bool Due(const Timer& t, DWORD now) {
    return int32_t(now - t.due) >= 0;
}

// A timer whose window has gone goes with it.
void DropDead() {
    auto& all = Timers();
    all.erase(std::remove_if(all.begin(), all.end(),
                             [](const Timer& t) { return t.hwnd && !Find(t.hwnd); }),
              all.end());
}

} // namespace

bool FetchTimer(MSG* out, HWND filter, UINT lo, UINT hi, bool remove) {
    if (!(lo == 0 && hi == 0) && (WM_TIMER < lo || WM_TIMER > hi))
        return false;
    DropDead();
    const DWORD now = Tick();
    for (Timer& t : Timers()) {
        if (!Due(t, now) || (filter && t.hwnd != filter))
            continue;
        *out = MSG{t.hwnd, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc), now, CursorPos()};
        if (remove)
            t.due = now + t.elapse;
        return true;
    }
    return false;
}

int NextTimerWait() {
    DropDead();
    const DWORD now = Tick();
    int wait = -1;
    for (const Timer& t : Timers()) {
        int left = Due(t, now) ? 0 : int(t.due - now);
        wait = wait < 0 ? left : std::min(wait, left);
    }
    return wait;
}

bool IsTimerProc(HWND hwnd, UINT_PTR id, TIMERPROC proc) {
    for (const Timer& t : Timers())
        if (t.hwnd == hwnd && t.id == id && t.proc == proc)
            return true;
    return false;
}

} // namespace w32::user

using namespace w32;
using namespace w32::user;

UINT_PTR WINAPI SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    if (!OnWindowThread() || (hwnd && !Find(hwnd)))
        return 0;
    elapse = std::clamp(elapse, kShortest, kLongest);
    auto& all = Timers();
    if (!hwnd) {
        // A timer without a window gets an identifier of the system's choosing.
        static UINT_PTR next = 1;
        do
            id = next++;
        while (std::any_of(all.begin(), all.end(),
                           [&](const Timer& t) { return !t.hwnd && t.id == id; }));
    }
    const DWORD due = Tick() + elapse;
    for (Timer& t : all)
        if (t.hwnd == hwnd && t.id == id) {
            // Setting an existing timer again starts its period afresh.
            t.elapse = elapse;
            t.proc = proc;
            t.due = due;
            return hwnd ? 1 : id;
        }
    all.push_back(Timer{hwnd, id, elapse, proc, due});
    return hwnd ? 1 : id;
}

BOOL WINAPI KillTimer(HWND hwnd, UINT_PTR id) {
    if (!OnWindowThread())
        return FALSE;
    auto& all = Timers();
    auto it = std::find_if(all.begin(), all.end(),
                           [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    if (it == all.end())
        return FALSE;
    all.erase(it);
    return TRUE;
}

int w32::user::SoonerWait(int a, int b) {
    if (a < 0)
        return b;
    if (b < 0)
        return a;
    return std::min(a, b);
}
