// SPDX-License-Identifier: MIT
// What the window-system tests share: the headless display, a window procedure that keeps a
// log of what it was sent, and a fixture that leaves no window behind.
#pragma once

#include "platform/display/headless.h"
#include "platform/winapi.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace user_test {

struct Sent {
    HWND hwnd;
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
};

// Every message a LoggingProc window is sent, in order.
inline std::vector<Sent>& Log() {
    static std::vector<Sent> log;
    return log;
}

// Lets a test answer a message itself; return true when handled, with the result in *out.
using Hook = std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)>;
inline Hook& CurrentHook() {
    static Hook hook;
    return hook;
}

inline LRESULT CALLBACK LoggingProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    Log().push_back(Sent{hwnd, message, wparam, lparam});
    LRESULT result = 0;
    if (CurrentHook() && CurrentHook()(hwnd, message, wparam, lparam, &result))
        return result;
    return DefWindowProcA(hwnd, message, wparam, lparam);
}

// The messages one window was sent, in order.
inline std::vector<UINT> MessagesOf(HWND hwnd) {
    std::vector<UINT> out;
    for (const Sent& s : Log())
        if (s.hwnd == hwnd)
            out.push_back(s.message);
    return out;
}

inline int CountOf(HWND hwnd, UINT message) {
    int n = 0;
    for (const Sent& s : Log())
        n += s.hwnd == hwnd && s.message == message;
    return n;
}

// The class "UserTest" (button-face background unless told otherwise), and windows of it
// destroyed again after each test.
class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("MURVEL_DISPLAY", "headless", 1);
        Log().clear();
        CurrentHook() = nullptr;
        Register(HBRUSH(UINT_PTR(COLOR_BTNFACE + 1)), 0);
    }
    void TearDown() override {
        CurrentHook() = nullptr;
        for (HWND h : made_)
            if (IsWindow(h))
                DestroyWindow(h);
        Drain();
        UnregisterClassA("UserTest", nullptr);
    }
    void Register(HBRUSH background, UINT style) {
        UnregisterClassA("UserTest", nullptr);
        WNDCLASSA wc{};
        wc.style = style;
        wc.lpfnWndProc = &LoggingProc;
        wc.hbrBackground = background;
        wc.lpszClassName = "UserTest";
        ASSERT_NE(RegisterClassA(&wc), 0);
    }
    // A 450 x 350 captioned window, like the program's main window.
    HWND MakeTop(DWORD style = WS_VISIBLE | WS_SYSMENU | WS_MINIMIZEBOX, int x = 10, int y = 20) {
        HWND h = CreateWindowExA(0, "UserTest", "Test", style, x, y, 450, 350, nullptr, nullptr,
                                 nullptr, nullptr);
        made_.push_back(h);
        return h;
    }
    HWND MakeChild(HWND parent, LPCSTR cls, int x, int y, int w, int h,
                   DWORD style = WS_CHILD | WS_VISIBLE) {
        return CreateWindowExA(0, cls, "child", style, x, y, w, h, parent, nullptr, nullptr,
                               nullptr);
    }
    // Dispatches until the queue has nothing left, WM_PAINT included; the count dispatched.
    int Pump(int limit = 1000) {
        MSG m;
        int n = 0;
        while (n < limit && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == WM_QUIT) {
                quit_seen_ = true;
                quit_code_ = int(m.wParam);
                continue;
            }
            TranslateMessage(&m);
            DispatchMessageA(&m);
            ++n;
        }
        return n;
    }
    void Drain() {
        MSG m;
        for (int i = 0; i < 1000 && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE); ++i)
            DispatchMessageA(&m);
    }
    std::vector<HWND> made_;
    bool quit_seen_ = false;
    int quit_code_ = 0;
};

} // namespace user_test
