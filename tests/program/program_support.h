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
#include "simulation/worker.h"
#include "tests/program/forget_program.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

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

    // Takes and handles messages as the program's loop does, for a while or until quit.
    static bool Pump(int milliseconds) {
        auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
        MSG m;
        do {
            while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
                if (m.message == WM_QUIT)
                    return false;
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
};

} // namespace program_test
