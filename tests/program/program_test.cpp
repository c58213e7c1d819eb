// SPDX-License-Identifier: MIT
#include "tests/program/program_support.h"

#include "platform/vcl/graphics.h"

#include <cmath>
#include <cstdio>
#include <map>

namespace program_test {
namespace {

// The caption as the window must show it, written out here and not taken from
// shell/program.h, so that these checks stay independent of the code they check.
constexpr char kExpectedCaption[] = " Halverd Sprune";

constexpr uint32_t ButtonFace = 0xF0F0F0, SkyBlue = 0xA6CAF0, Red = 0xFF0000, Yellow = 0xFFFF00,
                   Black = 0;

TEST_F(ProgramTest, StartsPausedWithEverythingInPlace) {
    EXPECT_TRUE(WorkerAlive);
    EXPECT_FALSE(Running);
    EXPECT_TRUE(ShowFrames);
    EXPECT_EQ(headless::Caption(MainWindow), kExpectedCaption);
    EXPECT_EQ(TextOf(ButtonGo), "Go");
    EXPECT_EQ(TextOf(ButtonReset), "Reset");
    EXPECT_EQ(TextOf(CheckVisible), "Visible");
    EXPECT_EQ(TextOf(EditDivisor), "150");
    EXPECT_EQ(GetFocus(), ButtonReset);
    EXPECT_EQ(SendMessageA(CheckVisible, BM_GETCHECK, 0, 0), BST_CHECKED);
    for (HWND c : {ButtonReset, ButtonGo, CheckVisible, EditDivisor})
        EXPECT_TRUE(IsWindowEnabled(c));
    for (int k = 1; k <= 25; ++k) {
        EXPECT_EQ(Bodies[k].vx, 0);
        EXPECT_EQ(Bodies[k].vy, 0);
    }
    EXPECT_EQ(Bodies[1].y, 201);
    EXPECT_EQ(Bodies[25].x, 170);

    RECT client;
    GetClientRect(MainWindow, &client);
    EXPECT_EQ(client.right, 444);
    EXPECT_EQ(client.bottom, 325);
    EXPECT_EQ(BackBuffer->GetWidth(), 349);
    EXPECT_EQ(BackBuffer->GetHeight(), 325);

    headless::Pixels p = Screen();
    EXPECT_EQ(p.at(5, 300), ButtonFace); // the control strip
    EXPECT_EQ(p.at(120, 100), SkyBlue);  // the field
    EXPECT_EQ(p.at(194, 100), Red);      // the left wall
    EXPECT_EQ(p.at(195, 201), Red);      // the piston's frame
    EXPECT_EQ(p.at(250, 205), Yellow);   // inside the piston
    EXPECT_EQ(p.at(225, 225), Yellow);   // particle 2
    EXPECT_EQ(p.at(210, 225), Black);    // the empty place of the grid
}

TEST_F(ProgramTest, GoStartsAndStopPausesTheRun) {
    ClickGo();
    EXPECT_TRUE(Running);
    EXPECT_EQ(TextOf(ButtonGo), "Stop");
    EXPECT_FALSE(IsWindowEnabled(ButtonReset));
    EXPECT_FALSE(IsWindowEnabled(EditDivisor));
    EXPECT_EQ(headless::Caption(MainWindow), kExpectedCaption);
    {
        // Fresh velocities: the piston straight down, the particles moving (the worker has
        // already stepped them, so only that they move is certain).
        WorkerHold hold;
        EXPECT_EQ(Bodies[1].vx, 0);
        int moving = 0;
        for (int k = 2; k <= 25; ++k)
            moving += Bodies[k].vx != 0 && Bodies[k].vy != 0;
        EXPECT_EQ(moving, 24);
    }
    unsigned long long steps = WorkerSteps;
    ASSERT_TRUE(PumpUntil([&] { return WorkerSteps > steps + 3000; }));

    ClickGo();
    EXPECT_FALSE(Running);
    EXPECT_EQ(TextOf(ButtonGo), "Go");
    EXPECT_TRUE(IsWindowEnabled(ButtonReset));
    EXPECT_TRUE(IsWindowEnabled(EditDivisor));
    // At rest, the bodies stay as the run left them.
    Body before[26];
    {
        WorkerHold hold;
        std::copy(std::begin(Bodies), std::end(Bodies), before);
    }
    unsigned long long stopped = WorkerSteps;
    Pump(50);
    EXPECT_EQ(WorkerSteps, stopped);
    for (int k = 1; k <= 25; ++k)
        EXPECT_EQ(Bodies[k].x, before[k].x);
    // The worker composes few of its frames, but the one it owes when it stops: the window
    // shows the bodies where the run left them, so a frame now changes no pixel.
    std::vector<uint32_t> shown = Vessel();
    {
        WorkerHold hold;
        RenderFrame();
    }
    EXPECT_TRUE(Vessel() == shown) << "the window did not show the run's last frame";
}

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

TEST_F(ProgramTest, FramesComeEveryThirtiethStepWhileVisible) {
    unsigned long long steps0 = WorkerSteps, frames0 = WorkerFrames;
    ClickGo();
    ASSERT_TRUE(PumpUntil([&] { return WorkerFrames > frames0 + 20; }));
    ClickGo();
    ASSERT_TRUE(PumpUntil([&] { return !Running; }));
    Pump(30);
    unsigned long long steps = WorkerSteps - steps0, frames = WorkerFrames - frames0;
    EXPECT_EQ(frames, steps / 30);

    // With Visible off the steps go on and no frame comes.
    ClickVisible();
    EXPECT_FALSE(ShowFrames);
    unsigned long long frames1 = WorkerFrames, steps1 = WorkerSteps;
    ClickGo();
    ASSERT_TRUE(PumpUntil([&] { return WorkerSteps > steps1 + 3000; }));
    EXPECT_EQ(WorkerFrames, frames1);
    ClickVisible();
    EXPECT_TRUE(ShowFrames);
    ASSERT_TRUE(PumpUntil([&] { return WorkerFrames > frames1; }));
}

TEST_F(ProgramTest, WorkerEndsOnlyWhenRunningIsClearedToo) {
    ClickGo();
    WorkerAlive = false;
    unsigned long long steps = WorkerSteps;
    ASSERT_TRUE(PumpUntil([&] { return WorkerSteps > steps + 3000; }));
    EXPECT_EQ(WaitForSingleObject(WorkerThread, 0), WAIT_TIMEOUT);
    Running = false;
    EXPECT_EQ(WaitForSingleObject(WorkerThread, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(BackBuffer, nullptr); // freed by the worker as it ended, once
}

TEST_F(ProgramTest, DivisorsThatAreNoPositiveNumberStartNothing) {
    for (const char* text : {"0", "-1", "abc", "", "1.2.3", "1e99999"}) {
        SetWindowTextA(EditDivisor, text);
        ClickGo();
        EXPECT_FALSE(Running) << text;
        EXPECT_EQ(TextOf(ButtonGo), "Go") << text;
        EXPECT_TRUE(IsWindowEnabled(ButtonReset)) << text;
        EXPECT_EQ(Bodies[2].vx, 0) << text;
    }
}

// Go with a fast gas, Stop wherever it is (pairs overlapping, particles on the piston), then
// Go again with the smallest divisors the box accepts: the bodies stay finite.
TEST_F(ProgramTest, TinyDivisorsAfterAStopKeepEveryBodyFinite) {
    auto allFinite = [] {
        WorkerHold hold;
        for (int k = 1; k <= 25; ++k)
            for (long double v : {Bodies[k].x, Bodies[k].y, Bodies[k].vx, Bodies[k].vy})
                if (!std::isfinite(v))
                    return false;
        return true;
    };
    for (const char* tiny : {"1e-4940", "4e-4951", "1e-4940", "7e-4933", "1e-4940"}) {
        SCOPED_TRACE(tiny);
        ClickReset();
        SetWindowTextA(EditDivisor, "0.01");
        ClickGo();
        unsigned long long steps = WorkerSteps;
        ASSERT_TRUE(PumpUntil([&] { return WorkerSteps > steps + 200; }));
        ClickGo();
        ASSERT_FALSE(Running);
        SetWindowTextA(EditDivisor, tiny);
        ClickGo();
        ASSERT_TRUE(Running);
        steps = WorkerSteps;
        ASSERT_TRUE(PumpUntil([&] { return WorkerSteps > steps + 200; }));
        ClickGo();
        EXPECT_TRUE(allFinite());
    }
}

TEST_F(ProgramTest, ResetWhilePausedShowsTheStartingLayoutAgain) {
    std::vector<uint32_t> start = Vessel();
    SetWindowTextA(EditDivisor, "0.2");
    ClickGo();
    unsigned long long steps = WorkerSteps;
    ASSERT_TRUE(PumpUntil([&] { return WorkerSteps > steps + 3000; }));
    ClickGo();
    EXPECT_NE(Vessel(), start);
    long double vx;
    {
        // Stop only clears Running: the run's last step may still be finishing.
        WorkerHold hold;
        vx = Bodies[7].vx;
    }
    ClickReset();
    EXPECT_EQ(Vessel(), start);
    EXPECT_EQ(Bodies[7].vx, vx); // velocities stay until the next Go
    EXPECT_EQ(Bodies[7].x, 125);
}

// A click and the keys right behind it, injected while the window thread is held by a resize
// (50 ms each), so that all of them wait in the queue together: each key goes where the
// click before it put the focus.
TEST_F(ProgramTest, KeysRightBehindAClickGoToTheBoxTheClickFocused) {
    ASSERT_EQ(GetFocus(), ButtonReset);
    PostMessageA(MainWindow, WM_SIZE, SIZE_RESTORED, 0);
    headless::Click(MainWindow, 80, 150); // in the divisor box, right of its text
    headless::Key(MainWindow, '7');
    ASSERT_TRUE(PumpUntil([] { return TextOf(EditDivisor) == "1507"; }, 2000))
        << TextOf(EditDivisor);
    EXPECT_EQ(GetFocus(), EditDivisor);
}

TEST_F(ProgramTest, SpaceRightBehindAClickInTheBoxDoesNotPressReset) {
    // A run leaves the gas away from its starting layout; Reset would bring that back.
    ClickGo();
    unsigned long long steps = WorkerSteps;
    ASSERT_TRUE(PumpUntil([&] { return WorkerSteps > steps + 3000; }));
    ClickGo();
    ASSERT_TRUE(PumpUntil([] { return !Running; }));
    Pump(30);
    SetFocus(ButtonReset);
    Body before[26];
    {
        WorkerHold hold;
        std::copy(std::begin(Bodies), std::end(Bodies), before);
    }
    ASSERT_NE(before[7].x, 125); // not where Reset puts it

    PostMessageA(MainWindow, WM_SIZE, SIZE_RESTORED, 0);
    headless::Click(MainWindow, 80, 150);
    headless::Key(MainWindow, VK_SPACE);
    ASSERT_TRUE(PumpUntil([] { return TextOf(EditDivisor) == "150 "; }, 2000))
        << TextOf(EditDivisor);
    Pump(30);
    for (int k = 1; k <= 25; ++k) {
        EXPECT_EQ(Bodies[k].x, before[k].x) << k;
        EXPECT_EQ(Bodies[k].y, before[k].y) << k;
    }
}

TEST_F(ProgramTest, MinimiseAndRestore) {
    std::vector<uint32_t> start = Vessel();
    headless::Minimize(MainWindow);
    ASSERT_TRUE(PumpUntil([] { return BackBuffer->GetHeight() == 0; }));
    EXPECT_EQ(BackBuffer->GetWidth(), 349);
    headless::Restore(MainWindow);
    ASSERT_TRUE(PumpUntil([] { return BackBuffer->GetHeight() == 325; }));
    Pump(50);
    EXPECT_EQ(Vessel(), start);
}

TEST_F(ProgramTest, ResizeWhileRunningPausesOnlyForItsLength) {
    ClickGo();
    SendMessageA(MainWindow, WM_SIZE, SIZE_RESTORED, 0);
    EXPECT_TRUE(Running);
    EXPECT_EQ(TextOf(ButtonGo), "Stop");
    ClickGo();
    SendMessageA(MainWindow, WM_SIZE, SIZE_RESTORED, 0);
    EXPECT_FALSE(Running);
}

TEST_F(ProgramTest, MinimumTrackingSizeAndStrayCommands) {
    MINMAXINFO info{};
    info.ptMaxSize = POINT{1, 2};
    info.ptMaxTrackSize = POINT{3, 4};
    EXPECT_EQ(SendMessageA(MainWindow, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info)), 0);
    EXPECT_EQ(info.ptMinTrackSize.x, 350);
    EXPECT_EQ(info.ptMinTrackSize.y, 250);
    EXPECT_EQ(info.ptMaxSize.x, 1);
    EXPECT_EQ(info.ptMaxTrackSize.y, 4);
    EXPECT_EQ(SendMessageA(MainWindow, WM_COMMAND, 0, 12345), 0);
    EXPECT_FALSE(Running);
    EXPECT_EQ(TextOf(ButtonGo), "Go");
}

TEST_F(ProgramTest, ClosingWhileRunningEndsEverything) {
    ClickGo();
    unsigned long long steps = WorkerSteps;
    ASSERT_TRUE(PumpUntil([&] { return WorkerSteps > steps + 100; }));
    headless::RequestClose(MainWindow);
    bool quit = false;
    for (int n = 0; n < 5000 && !quit; ++n)
        quit = !Pump(1);
    EXPECT_TRUE(quit);
    EXPECT_TRUE(Closing);
    EXPECT_FALSE(WorkerAlive);
    EXPECT_EQ(WorkerThread, nullptr);
    EXPECT_EQ(BackBuffer, nullptr);
    EXPECT_EQ(ControlFont, nullptr);
    for (int k = 1; k <= 25; ++k)
        EXPECT_EQ(Bodies[k].sprite, nullptr);
    EXPECT_FALSE(IsWindow(MainWindow));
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

TEST(StartUpFailureTest, WithoutADisplayNothingIsLeftBehind) {
    setenv("MURVEL_DISPLAY", "no-such-display", 1);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(StartUp());
    std::string said = testing::internal::GetCapturedStderr();
    setenv("MURVEL_DISPLAY", "headless", 1);
    EXPECT_NE(said.find("murvel: cannot open the main window"), std::string::npos) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
    EXPECT_EQ(BackBuffer, nullptr);
    EXPECT_EQ(ControlFont, nullptr);
    EXPECT_EQ(Bodies[1].sprite, nullptr);
    EXPECT_EQ(WorkerThread, nullptr);
    // The class is gone again, so a later start can register it.
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = WindowClassName;
    EXPECT_NE(RegisterClassA(&wc), 0);
    UnregisterClassA(WindowClassName, nullptr);
}

TEST(StartUpFailureTest, AClassThatCannotBeRegisteredStopsStartUp) {
    setenv("MURVEL_DISPLAY", "headless", 1);
    // The name already taken, as by another program of this module.
    WNDCLASSA taken{};
    taken.lpfnWndProc = DefWindowProcA;
    taken.lpszClassName = WindowClassName;
    ASSERT_NE(RegisterClassA(&taken), 0);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(StartUp());
    std::string said = testing::internal::GetCapturedStderr();
    UnregisterClassA(WindowClassName, nullptr);
    EXPECT_EQ(said.rfind("murvel: cannot register the window class", 0), 0u) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
    EXPECT_EQ(BackBuffer, nullptr);
    EXPECT_EQ(ControlFont, nullptr);
    EXPECT_EQ(MainWindow, nullptr);
}

} // namespace
} // namespace program_test
