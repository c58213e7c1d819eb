// SPDX-License-Identifier: MIT
// The program itself, started in the test process on the real Win32: a fixture that runs
// its start-up, pumps its messages as its loop does, drives its controls with messages and
// input as a user would, reads its window back through GDI, and closes it again.
#pragma once

#include "platform/vcl/graphics.h"
#include "platform/winapi.h"
#include "rendering/frame.h"
#include "rendering/sprites.h"
#include "shell/program.h"
#include "simulation/bodies.h"
#include "tests/program/forget_program.h"
#include "worker/worker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace program_win32 {

using Clock = std::chrono::steady_clock;

// The main window's style, as start-up asks for it.
constexpr DWORD MainStyle = WS_VISIBLE | WS_SYSMENU | WS_MINIMIZEBOX;

// The client area that the system leaves inside the program's 450 x 350 window, by the
// system's own measure of the frame and title bar of that style. The system gives every
// overlapped window a caption, asked for or not; its measure must be told so.
inline SIZE ExpectedClient() {
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectEx(&frame, MainStyle | WS_CAPTION, FALSE, 0);
    return SIZE{450 - (frame.right - frame.left), 350 - (frame.bottom - frame.top)};
}

struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> data; // 0x00RRGGBB, top row first
    uint32_t at(int x, int y) const { return data[size_t(y) * size_t(width) + size_t(x)]; }
};

// A copy of the window's client area as the screen shows it, through a window DC and a
// 32-bit DIB.
inline Pixels ReadClient(HWND window) {
    Pixels out;
    RECT client;
    if (!GetClientRect(window, &client) || client.right <= 0 || client.bottom <= 0)
        return out;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = client.right;
    info.bmiHeader.biHeight = -client.bottom; // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC memory = CreateCompatibleDC(nullptr);
    HBITMAP copy = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = SelectObject(memory, copy);
    HDC dc = GetDC(window);
    if (BitBlt(memory, 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY)) {
        GdiFlush();
        // A 32-bit DIB pixel is blue, green, red and a byte GDI leaves undefined.
        const uint32_t* p = static_cast<const uint32_t*>(bits);
        out.width = client.right;
        out.height = client.bottom;
        out.data.assign(p, p + size_t(out.width) * size_t(out.height));
        for (uint32_t& v : out.data)
            v &= 0xFFFFFF;
    }
    ReleaseDC(window, dc);
    SelectObject(memory, previous);
    DeleteObject(copy);
    DeleteDC(memory);
    return out;
}

// A system colour as 0x00RRGGBB, the order of Pixels.
inline uint32_t SystemColour(int index) {
    COLORREF c = GetSysColor(index);
    return uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c);
}

// Takes and handles messages as the program's loop does, for a while or until WM_QUIT,
// whose exit code goes to `exitCode`.
inline bool Pump(int milliseconds, WPARAM* exitCode = nullptr) {
    auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
    MSG m;
    do {
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == WM_QUIT) {
                if (exitCode)
                    *exitCode = m.wParam;
                return false;
            }
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        if (Clock::now() >= end)
            break;
        // Wakes at once for a new message, and at least every millisecond for the condition.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
    } while (Clock::now() < end);
    return true;
}

// Pumps until the condition holds, for at most `limit` milliseconds (a loaded machine is
// slow, never this slow).
inline bool PumpUntil(const std::function<bool()>& condition, int limit = 10000) {
    auto end = Clock::now() + std::chrono::milliseconds(limit);
    while (!condition()) {
        if (Clock::now() > end || !Pump(1))
            return condition();
    }
    return true;
}

// Pumps until WM_QUIT, for at most `limit` milliseconds; false if it never came.
inline bool PumpUntilQuit(WPARAM* exitCode = nullptr, int limit = 10000) {
    auto end = Clock::now() + std::chrono::milliseconds(limit);
    while (Clock::now() < end)
        if (!Pump(1, exitCode))
            return true;
    return false;
}

inline std::string TextOf(HWND window) {
    char text[256] = "";
    GetWindowTextA(window, text, sizeof text);
    return text;
}

// Bounds every test of the program: one whose window thread waits for ever (on the worker,
// or in a call that never returns) ends the whole test program within a minute, saying
// which test it was, instead of holding CTest until its own timeout.
class Watchdog : public ::testing::EmptyTestEventListener {
  public:
    static constexpr int LimitSeconds = 60;
    Watchdog() {
        std::thread([this] { Watch(); }).detach();
    }
    void OnTestStart(const ::testing::TestInfo& test) override {
        {
            std::lock_guard<std::mutex> hold(lock_);
            name_ = std::string(test.test_suite_name()) + "." + test.name();
            deadline_ = Clock::now() + std::chrono::seconds(LimitSeconds);
            armed_ = true;
        }
        changed_.notify_all();
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        {
            std::lock_guard<std::mutex> hold(lock_);
            armed_ = false;
        }
        changed_.notify_all();
    }

  private:
    void Watch() {
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            if (!armed_) {
                changed_.wait(hold);
            } else if (Clock::now() < deadline_) {
                changed_.wait_until(hold, deadline_);
            } else {
                std::fprintf(stderr, "%s did not finish within %d seconds\n", name_.c_str(),
                             LimitSeconds);
                std::fflush(stderr);
                TerminateProcess(GetCurrentProcess(), 3);
            }
        }
    }

    std::mutex lock_;
    std::condition_variable changed_;
    std::string name_;
    Clock::time_point deadline_{};
    bool armed_ = false;
};

class ProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(StartUp());
        client = ExpectedClient();
        // The posted resize and the paint it posts, then whatever the system sends a new
        // window, so that the picture is complete and nothing is pending.
        ASSERT_TRUE(PumpUntil([&] { return BackBuffer->GetHeight() == client.cy; }));
        Pump(0);
    }
    void TearDown() override {
        if (MainWindow && IsWindow(MainWindow)) {
            DestroyWindow(MainWindow);
            EXPECT_TRUE(PumpUntilQuit());
        }
        ForgetProgram();
    }

    // A click on a control as the button itself takes it: pressed, released, BN_CLICKED to
    // the main window, all handled before this returns.
    static void Click(HWND control) { SendMessageA(control, BM_CLICK, 0, 0); }

    // The vessel as the window shows it (client 195..314 x 20..299).
    static std::vector<uint32_t> Vessel() {
        Pixels p = ReadClient(MainWindow);
        std::vector<uint32_t> out;
        if (p.width < 315 || p.height < 300)
            return out;
        for (int y = 20; y < 300; ++y)
            for (int x = 195; x < 315; ++x)
                out.push_back(p.at(x, y));
        return out;
    }
    // Everything right of the control strip.
    static std::vector<uint32_t> Picture() {
        Pixels p = ReadClient(MainWindow);
        std::vector<uint32_t> out;
        for (int y = 0; y < p.height; ++y)
            for (int x = ControlStripWidth; x < p.width; ++x)
                out.push_back(p.at(x, y));
        return out;
    }

    // The bodies as they are between two of the worker's steps.
    static std::vector<Body> BodiesAtRest() {
        WorkerHold hold;
        return std::vector<Body>(std::begin(Bodies), std::end(Bodies));
    }

    SIZE client{};

    // What the scenarios written for both hosts ask of this one (tests/program/
    // program_scenarios_test.cpp): the same questions the headless fixture answers.

    // The caption as the system keeps it for the title bar.
    static std::string ShownCaption() { return TextOf(MainWindow); }
    static Pixels ClientPixels() { return ReadClient(MainWindow); }
    static uint32_t ButtonFaceColour() { return SystemColour(COLOR_BTNFACE); }
    static void ClickReset() { Click(ButtonReset); }
    static void ClickGo() { Click(ButtonGo); }
    static void ClickVisible() { Click(CheckVisible); }
    // What the window manager's minimise, restore and close buttons do.
    static void Minimise() { ShowWindow(MainWindow, SW_MINIMIZE); }
    static void Restore() { ShowWindow(MainWindow, SW_RESTORE); }
    static void RequestClose() { PostMessageA(MainWindow, WM_SYSCOMMAND, SC_CLOSE, 0); }

    // Input from the input system, as a user's mouse and keyboard give it, queued for the
    // window thread and taken when it next pumps: a click in the middle of a control (the
    // mouse moved there, pressed and released), a key pressed and released.
    static void QueueClick(HWND control) {
        QueueMouseDown(control);
        QueueMouseUp(control);
    }
    // The mouse pressed or released in the middle of a control, moved there first.
    static void QueueMouseDown(HWND control) { SendMouse(control, MOUSEEVENTF_LEFTDOWN); }
    static void QueueMouseUp(HWND control) { SendMouse(control, MOUSEEVENTF_LEFTUP); }
    static void QueueKeyDown(WORD vk) { SendKey(vk, 0); }
    static void QueueKeyUp(WORD vk) { SendKey(vk, KEYEVENTF_KEYUP); }
    static void QueueKey(WORD vk) {
        QueueKeyDown(vk);
        QueueKeyUp(vk);
    }

  private:
    static void SendOne(INPUT input) { EXPECT_EQ(SendInput(1, &input, sizeof input), 1u); }
    static void SendMouse(HWND control, DWORD button) {
        RECT r;
        GetWindowRect(control, &r);
        const int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
        INPUT input{};
        input.type = INPUT_MOUSE;
        // Absolute coordinates run from 0 to 65535 over the screen.
        input.mi.dx = ((r.left + r.right) / 2 * 65536 + screenW / 2) / screenW;
        input.mi.dy = ((r.top + r.bottom) / 2 * 65536 + screenH / 2) / screenH;
        input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
        SendOne(input);
        input.mi.dwFlags = button;
        SendOne(input);
    }
    static void SendKey(WORD vk, DWORD flags) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = vk;
        input.ki.dwFlags = flags;
        SendOne(input);
    }
};

} // namespace program_win32
