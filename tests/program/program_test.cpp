// SPDX-License-Identifier: MIT
// The program on our Win32 subset, where only the headless display can show it: the
// display's own screens and its absence. What both hosts share is in
// program_scenarios_test.cpp.
#include "tests/program/program_host_support.h"
#include "tests/program/program_support.h"

#include "platform/vcl/graphics.h"

#include <cmath>
#include <cstdio>
#include <map>

namespace program_test {
namespace {

constexpr uint32_t ButtonFace = 0xF0F0F0, Black = 0;

using program_scenarios::StartUpFailureTest;

// While the gas runs the divisor box is disabled, and drawn as Win32 draws a disabled edit
// box: on the button face, which the window procedure answers (through DefWindowProcA)
// when the box asks for its colours, with its text in grey.
TEST_F(ProgramTest, TheDisabledDivisorBoxIsGreyOnTheButtonFace) {
    constexpr uint32_t White = 0xFFFFFF, Grey = 0x6D6D6D;
    // The box's field, inside its border: client (11, 141) to (84, 159).
    auto field = [] {
        headless::Pixels p = Screen();
        std::map<uint32_t, int> colours;
        for (int y = 141; y < 159; ++y)
            for (int x = 11; x < 84; ++x)
                ++colours[p.at(x, y)];
        return colours;
    };
    std::map<uint32_t, int> paused = field();
    EXPECT_EQ(paused.size(), 2u);
    EXPECT_GT(paused[White], 1000);
    EXPECT_GT(paused[Black], 10);

    ClickGo();
    ASSERT_TRUE(Running);
    Pump(50);
    std::map<uint32_t, int> running = field();
    EXPECT_EQ(running.size(), 2u);
    EXPECT_GT(running[ButtonFace], 1000);
    EXPECT_EQ(running[Grey], paused[Black]); // the same "150", in grey

    HDC dc = GetDC(EditDivisor);
    EXPECT_EQ(WindowProc(MainWindow, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                         reinterpret_cast<LPARAM>(EditDivisor)),
              reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE)));
    ReleaseDC(EditDivisor, dc);

    ClickGo();
    EXPECT_EQ(field(), paused);
}

struct Screen {
    int width, height, x, y;
};

class CentringTest : public ::testing::TestWithParam<Screen> {
  protected:
    void TearDown() override {
        if (MainWindow && IsWindow(MainWindow)) {
            DestroyWindow(MainWindow);
            while (RunOneMessage()) {
            }
        }
        ForgetProgram();
        headless::SetScreenSize(1024, 768);
    }
};

TEST_P(CentringTest, WindowIsCentredOnTheScreen) {
    setenv("MURVEL_DISPLAY", "headless", 1);
    headless::SetScreenSize(GetParam().width, GetParam().height);
    ASSERT_TRUE(StartUp());
    RECT r;
    GetWindowRect(MainWindow, &r);
    EXPECT_EQ(r.left, GetParam().x);
    EXPECT_EQ(r.top, GetParam().y);
    // On a screen smaller than the window the window system may also shorten it, as
    // Win32 limits a window to a little more than the screen; its corner is the program's.
    if (GetParam().width >= 800) {
        EXPECT_EQ(r.right - r.left, 450);
        EXPECT_EQ(r.bottom - r.top, 350);
    }
}

void PrintTo(const Screen& s, std::ostream* os) {
    *os << s.width << "x" << s.height;
}

INSTANTIATE_TEST_SUITE_P(Screens, CentringTest,
                         ::testing::Values(Screen{1024, 768, 287, 209}, Screen{800, 600, 175, 125},
                                           Screen{1280, 1024, 415, 337}, Screen{449, 600, 0, 125},
                                           Screen{320, 349, -65, 0}));

TEST_F(StartUpFailureTest, WithoutADisplayNothingIsLeftBehind) {
    setenv("MURVEL_DISPLAY", "no-such-display", 1);
    EXPECT_FALSE(StartUp());
    setenv("MURVEL_DISPLAY", "headless", 1);
    // One line on standard error, with its line break (ExpectOneLine reads it there).
    ExpectOneLine("murvel: cannot open the main window");
    EXPECT_EQ(BackBuffer, nullptr);
    EXPECT_EQ(ControlFont, nullptr);
    EXPECT_EQ(Bodies[1].sprite, nullptr);
    EXPECT_EQ(WorkerThread, nullptr);
    ExpectNothingLeft();
    // The class is gone again, so a later start can register it.
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = WindowClassName;
    EXPECT_NE(RegisterClassA(&wc), 0);
    UnregisterClassA(WindowClassName, nullptr);
}

} // namespace
} // namespace program_test
