// SPDX-License-Identifier: MIT
// The program itself, started in the test process on the headless display: a fixture that
// runs its start-up, pumps its messages as its loop does, acts on its window as a user
// would, and closes it again.
#pragma once

#include "platform/display/headless.h"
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
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace program_test {

using Clock = std::chrono::steady_clock;

class ProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("MURVEL_DISPLAY", "headless", 1);
        headless::SetScreenSize(1024, 768);
        ASSERT_TRUE(StartUp());
        // The posted resize and the first paint.
        ASSERT_TRUE(PumpUntil([] { return BackBuffer->GetHeight() == 325; }));
        Pump(30);
    }
    void TearDown() override {
        if (MainWindow && IsWindow(MainWindow)) {
            DestroyWindow(MainWindow);
            while (RunOneMessage()) {
            }
        }
        ForgetProgram();
    }

    // Takes and handles messages as the program's loop does, for a while or until WM_QUIT,
    // whose exit code goes to `exitCode`.
    static bool Pump(int milliseconds, WPARAM* exitCode = nullptr) {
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
            Sleep(1);
        } while (Clock::now() < end);
        return true;
    }
    // Pumps until the condition holds, for at most `limit` milliseconds (a loaded machine
    // is slow, never this slow).
    static bool PumpUntil(const std::function<bool()>& condition, int limit = 5000) {
        auto end = Clock::now() + std::chrono::milliseconds(limit);
        while (!condition()) {
            if (Clock::now() > end || !Pump(1))
                return condition();
        }
        return true;
    }
    // Pumps until WM_QUIT, for at most `limit` milliseconds; false if it never came.
    static bool PumpUntilQuit(WPARAM* exitCode = nullptr, int limit = 5000) {
        auto end = Clock::now() + std::chrono::milliseconds(limit);
        while (Clock::now() < end)
            if (!Pump(1, exitCode))
                return true;
        return false;
    }

    // Clicks where the controls stand in the client area.
    static void Click(int x, int y) {
        headless::Click(MainWindow, x, y);
        Pump(20);
    }
    static void ClickReset() { Click(47, 24); }
    static void ClickGo() { Click(47, 76); }
    static void ClickVisible() { Click(20, 122); }

    static std::string TextOf(HWND control) {
        char text[256];
        GetWindowTextA(control, text, sizeof text);
        return text;
    }

    static headless::Pixels Screen() {
        headless::Pixels p;
        EXPECT_TRUE(headless::ReadPixels(MainWindow, &p));
        return p;
    }
    // The vessel as the window shows it (client 195..314 x 20..299).
    static std::vector<uint32_t> Vessel() {
        headless::Pixels p = Screen();
        std::vector<uint32_t> out;
        for (int y = 20; y < 300; ++y)
            for (int x = 195; x < 315; ++x)
                out.push_back(p.at(x, y));
        return out;
    }

    // What the scenarios written for both hosts ask of this one (tests/program/
    // program_scenarios_test.cpp): the same questions the real Win32's fixture answers.

    // The client area the program's 450 x 350 window has on the headless display.
    SIZE client{444, 325};
    // The caption as the display shows it in the title bar.
    static std::string ShownCaption() { return headless::Caption(MainWindow); }
    static headless::Pixels ClientPixels() { return Screen(); }
    // The subset's button face, written out: the system colour the strip must show.
    static uint32_t ButtonFaceColour() { return kSubsetButtonFace; }
    // A system colour as 0x00RRGGBB, the order of the pixels.
    static uint32_t SystemColour(int index) {
        COLORREF c = GetSysColor(index);
        return uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c);
    }
    // Everything right of the control strip.
    static std::vector<uint32_t> Picture() {
        headless::Pixels p = Screen();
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
    // The window manager's minimise, restore and close, as the display reports them.
    static void Minimise() { headless::Minimize(MainWindow); }
    static void Restore() { headless::Restore(MainWindow); }
    static void RequestClose() { headless::RequestClose(MainWindow); }

    // Input as a user's mouse and keyboard give it, queued for the window thread and taken
    // when it next pumps: a click in the middle of a control, a key pressed and released.
    static void QueueClick(HWND control) {
        QueueMouseDown(control);
        QueueMouseUp(control);
    }
    // The mouse pressed or released in the middle of a control, moved there first.
    static void QueueMouseDown(HWND control) {
        POINT at = ControlMiddle(control);
        headless::MouseMove(MainWindow, at.x, at.y);
        headless::MouseDown(MainWindow, at.x, at.y);
    }
    static void QueueMouseUp(HWND control) {
        POINT at = ControlMiddle(control);
        headless::MouseMove(MainWindow, at.x, at.y);
        headless::MouseUp(MainWindow, at.x, at.y);
    }
    static void QueueKeyDown(WORD vk) { headless::KeyDown(MainWindow, vk); }
    static void QueueKeyUp(WORD vk) { headless::KeyUp(MainWindow, vk); }
    static void QueueKey(WORD vk) { headless::Key(MainWindow, vk); }

  private:
    static constexpr uint32_t kSubsetButtonFace = 0xF0F0F0;
    // The middle of a control in the main window's client area, where start-up placed it.
    static POINT ControlMiddle(HWND control) {
        if (control == ButtonReset)
            return POINT{47, 24};
        if (control == ButtonGo)
            return POINT{47, 76};
        if (control == CheckVisible)
            return POINT{47, 122};
        if (control == EditDivisor)
            return POINT{47, 150};
        ADD_FAILURE() << "no control of the program";
        return POINT{0, 0};
    }
};

} // namespace program_test
