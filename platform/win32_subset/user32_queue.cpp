// SPDX-License-Identifier: MIT
// The window thread's queue: posted messages (from any thread), WM_QUIT, input from the
// display, generated WM_PAINT and due timers, handed out in that order, as Win32 does.
// Keyboard input gets its window as it is taken, by the focus of that moment.
#include "platform/win32_subset/display.h"
#include "user32_internal.h"

#include <atomic>
#include <chrono>
#include <mutex>

namespace w32::user {
namespace {

struct Queue {
    std::mutex lock;
    std::deque<MSG> posted;
    bool quit = false;
    int quit_code = 0;
};

Queue& Q() {
    static Queue q;
    return q;
}

// Posted messages carry the cursor position of their moment; other threads post too.
std::atomic<uint64_t> g_cursor{0};

bool InRange(UINT message, UINT lo, UINT hi) {
    return (lo == 0 && hi == 0) || (message >= lo && message <= hi);
}

bool Matches(const MSG& m, HWND filter, UINT lo, UINT hi) {
    return (!filter || m.hwnd == filter) && InRange(m.message, lo, hi);
}

// The next message by Win32's order, or false when there is none.
bool Fetch(MSG* out, HWND filter, UINT lo, UINT hi, bool remove) {
    {
        Queue& q = Q();
        std::lock_guard<std::mutex> g(q.lock);
        for (auto it = q.posted.begin(); it != q.posted.end();) {
            // A window destroyed after the post takes its messages with it.
            if (it->hwnd && HandleKind(Raw(it->hwnd)) != Kind::Window) {
                it = q.posted.erase(it);
                continue;
            }
            if (Matches(*it, filter, lo, hi)) {
                *out = *it;
                if (remove)
                    q.posted.erase(it);
                return true;
            }
            ++it;
        }
        // WM_QUIT passes every filter and waits only for the posted messages before it.
        if (q.quit) {
            *out = MSG{nullptr, WM_QUIT, WPARAM(q.quit_code), 0, Tick(), CursorPos()};
            if (remove)
                q.quit = false;
            return true;
        }
    }
    PumpDisplay();
    auto& input = Input().queue;
    for (auto it = input.begin(); it != input.end();) {
        MSG m;
        if (!Addressed(*it, &m)) {
            it = input.erase(it);
            continue;
        }
        if (Matches(m, filter, lo, hi)) {
            *out = m;
            if (remove) {
                std::string typed = std::move(it->typed);
                input.erase(it);
                Retrieved(*out, std::move(typed));
            }
            return true;
        }
        ++it;
    }
    if (InRange(WM_PAINT, lo, hi))
        if (HWND h = PaintCandidate(filter)) {
            *out = MSG{h, WM_PAINT, 0, 0, Tick(), CursorPos()};
            return true;
        }
    return FetchTimer(out, filter, lo, hi, remove);
}

} // namespace

DWORD Tick() {
    using namespace std::chrono;
    static const steady_clock::time_point start = steady_clock::now();
    return DWORD(duration_cast<milliseconds>(steady_clock::now() - start).count());
}

POINT CursorPos() {
    uint64_t v = g_cursor.load(std::memory_order_relaxed);
    return POINT{LONG(int32_t(uint32_t(v))), LONG(int32_t(uint32_t(v >> 32)))};
}

void SetCursorPos(POINT p) {
    g_cursor.store(uint64_t(uint32_t(p.x)) | (uint64_t(uint32_t(p.y)) << 32),
                   std::memory_order_relaxed);
}

} // namespace w32::user

using namespace w32;
using namespace w32::user;

BOOL WINAPI PostMessageA(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (hwnd && HandleKind(Raw(hwnd)) != Kind::Window)
        return FALSE;
    {
        Queue& q = Q();
        std::lock_guard<std::mutex> g(q.lock);
        q.posted.push_back(MSG{hwnd, message, wparam, lparam, Tick(), CursorPos()});
    }
    display::Wake();
    return TRUE;
}

VOID WINAPI PostQuitMessage(int exit_code) {
    {
        Queue& q = Q();
        std::lock_guard<std::mutex> g(q.lock);
        q.quit = true;
        q.quit_code = exit_code;
    }
    display::Wake();
}

BOOL WINAPI GetMessageA(LPMSG msg, HWND hwnd, UINT filter_min, UINT filter_max) {
    if (!msg || !OnWindowThread() || (hwnd && !Find(hwnd)))
        return -1;
    for (;;) {
        if (Fetch(msg, hwnd, filter_min, filter_max, true)) {
            PresentIfDue();
            return msg->message == WM_QUIT ? FALSE : TRUE;
        }
        // Nothing to do: show what was drawn if it is due, then sleep until a post, an
        // event or a worker's frame wakes the thread, or until the present is due.
        PresentIfDue();
        display::Wait(SoonerWait(PresentDelay(), NextTimerWait()));
    }
}

BOOL WINAPI PeekMessageA(LPMSG msg, HWND hwnd, UINT filter_min, UINT filter_max, UINT remove) {
    if (!msg || !OnWindowThread() || (hwnd && !Find(hwnd)))
        return FALSE;
    if (Fetch(msg, hwnd, filter_min, filter_max, (remove & PM_REMOVE) != 0)) {
        PresentIfDue();
        return TRUE;
    }
    PresentIfDue();
    return FALSE;
}

LRESULT WINAPI DispatchMessageA(const MSG* msg) {
    if (!msg || !OnWindowThread())
        return 0;
    if (msg->message == WM_TIMER && msg->lParam) {
        auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        if (IsTimerProc(msg->hwnd, msg->wParam, proc))
            proc(msg->hwnd, WM_TIMER, msg->wParam, Tick());
        return 0;
    }
    if (!msg->hwnd)
        return 0;
    return Send(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}
