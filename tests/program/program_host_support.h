// SPDX-License-Identifier: MIT
// The fixture of the host a program test runs on, for the scenarios written once for both
// (program_scenarios_test.cpp): the program on our Win32 subset with the headless display
// (tests/program), or on the real Win32 (tests/program_win32, under Wine here). Each
// host's ProgramTest answers the same questions: pumping, clicks on the controls, queued
// mouse and keyboard input, the window manager's minimise, restore and close, and the
// window's pixels.
#pragma once

#include "platform/failure.h"
#include "shell/program.h"
#include "tests/program/forget_program.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#if defined(_WIN32)
#include "tests/program_win32/program_support.h"
namespace program_scenarios {
using namespace program_win32;
} // namespace program_scenarios
#else
#include "tests/program/program_support.h"
namespace program_scenarios {
using namespace program_test;
} // namespace program_scenarios
#endif

namespace program_scenarios {

// Start-up that cannot have what it needs says why in one line and leaves nothing behind.
// The line is kept as start-up shows it; on Linux it still goes to standard error as well,
// where the program's user reads it, and the test reads it there too.
class StartUpFailureTest : public ::testing::Test {
  protected:
    static std::vector<std::string>& Said() {
        static std::vector<std::string> said;
        return said;
    }
    void SetUp() override {
        Said().clear();
#if defined(_WIN32)
        StartUpFailureShown = [](const char* line) { Said().push_back(line); };
#else
        setenv("MURVEL_DISPLAY", "headless", 1);
        StartUpFailureShown = [](const char* line) {
            Said().push_back(line);
            ShowFailure(line);
        };
        testing::internal::CaptureStderr();
        capturing_ = true;
#endif
    }
    void TearDown() override {
        Printed();
        StartUpFailureShown = ShowFailure;
#if !defined(_WIN32)
        setenv("MURVEL_DISPLAY", "headless", 1);
#endif
        ForgetProgram();
    }
    void ExpectNothingLeft() {
        EXPECT_EQ(BackBuffer, nullptr);
        EXPECT_EQ(ControlFont, nullptr);
        EXPECT_EQ(MainWindow, nullptr);
        EXPECT_EQ(WorkerThread, nullptr);
        for (int k = 1; k <= 25; ++k)
            EXPECT_EQ(Bodies[k].sprite, nullptr);
    }
    void ExpectOneLine(const std::string& beginning) {
        const std::string printed = Printed();
        ASSERT_EQ(Said().size(), 1u);
        const std::string& line = Said()[0];
        EXPECT_EQ(line.rfind(beginning, 0), 0u) << line;
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
#if !defined(_WIN32)
        // Standard error has the line and its one line break, and nothing else.
        EXPECT_EQ(printed, line + "\n");
#endif
    }

  private:
    // What start-up wrote to standard error, once (Linux; empty on Windows).
    std::string Printed() {
        if (!capturing_)
            return std::string();
        capturing_ = false;
        return testing::internal::GetCapturedStderr();
    }
    bool capturing_ = false;
};

} // namespace program_scenarios
