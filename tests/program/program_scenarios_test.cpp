// SPDX-License-Identifier: MIT
// The program as a user meets it, written once for both hosts it runs on: our Win32 subset
// on the headless display (tests/program) and the real Win32 (tests/program_win32, under
// Wine here). Each host's fixture (program_host_support.h) starts the program, pumps its
// messages, clicks its controls, queues input and reads its window back; what the program
// must do is the same on both.
#include "tests/program/program_host_support.h"

#include <chrono>
#include <cmath>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace program_scenarios {
namespace {

// The caption as the window must show it, written out here and not taken from
// shell/program.h, so that these checks stay independent of the code they check.
constexpr char kExpectedCaption[] = " Halverd Sprune";

constexpr uint32_t SkyBlue = 0xA6CAF0, Red = 0xFF0000, Yellow = 0xFFFF00, Black = 0;
// The control strip's width, written out.
constexpr int kStripWidth = 95;
// The notification a button sends when it takes the focus (BN_SETFOCUS), which the
// program never asks for and the subset does not declare.
constexpr WORD kButtonSetFocus = 6;

TEST_F(ProgramTest, StartsPausedWithEverythingInPlace) {
    EXPECT_TRUE(WorkerAlive);
    EXPECT_FALSE(Running);
    EXPECT_TRUE(ShowFrames);
    EXPECT_EQ(ShownCaption(), kExpectedCaption);
    EXPECT_EQ(TextOf(MainWindow), kExpectedCaption);
    EXPECT_EQ(TextOf(ButtonGo), "Go");
    EXPECT_EQ(TextOf(ButtonReset), "Reset");
    EXPECT_EQ(TextOf(CheckVisible), "Visible");
    EXPECT_EQ(TextOf(EditDivisor), "150");
    EXPECT_NE(ControlFont, nullptr);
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

    // The back buffer fills the client area right of the strip.
    RECT r;
    GetClientRect(MainWindow, &r);
    EXPECT_EQ(r.right, client.cx);
    EXPECT_EQ(r.bottom, client.cy);
    EXPECT_EQ(BackBuffer->GetWidth(), client.cx - kStripWidth);
    EXPECT_EQ(BackBuffer->GetHeight(), client.cy);

    auto p = ClientPixels();
    ASSERT_EQ(p.width, client.cx);
    EXPECT_EQ(p.at(5, 300), ButtonFaceColour()); // the control strip
    EXPECT_EQ(p.at(120, 100), SkyBlue);          // the field
    EXPECT_EQ(p.at(194, 100), Red);              // the left wall
    EXPECT_EQ(p.at(315, 100), Red);              // the right wall
    EXPECT_EQ(p.at(250, 19), Red);               // the top wall
    EXPECT_EQ(p.at(250, 300), Red);              // the bottom wall
    EXPECT_EQ(p.at(195, 201), Red);              // the piston's frame
    EXPECT_EQ(p.at(250, 205), Yellow);           // inside the piston
    EXPECT_EQ(p.at(225, 225), Yellow);           // particle 2
    EXPECT_EQ(p.at(210, 225), Black);            // the empty place of the grid
    EXPECT_EQ(p.at(250, 100), Black);            // above the piston
    EXPECT_EQ(p.at(client.cx - 1, client.cy - 1), SkyBlue);
    // The edit box's thin border, in the window frame colour, around its white inside (the
    // edit control keeps WS_BORDER to itself and draws the line, so only the pixels tell).
    for (POINT edge : {POINT{10, 140}, POINT{84, 140}, POINT{10, 159}, POINT{84, 159},
                       POINT{50, 140}, POINT{50, 159}, POINT{10, 150}, POINT{84, 150}})
        EXPECT_EQ(p.at(edge.x, edge.y), SystemColour(COLOR_WINDOWFRAME)) << edge.x << "," << edge.y;
    EXPECT_EQ(p.at(11, 141), SystemColour(COLOR_WINDOW));
    EXPECT_EQ(p.at(80, 155), SystemColour(COLOR_WINDOW));
}

TEST_F(ProgramTest, GoStartsAndStopPausesTheRun) {
    std::vector<Body> start = BodiesAtRest();
    ClickGo();
    EXPECT_TRUE(Running);
    EXPECT_EQ(TextOf(ButtonGo), "Stop");
    EXPECT_FALSE(IsWindowEnabled(ButtonReset));
    EXPECT_FALSE(IsWindowEnabled(EditDivisor));
    EXPECT_TRUE(IsWindowEnabled(CheckVisible));
    EXPECT_EQ(ShownCaption(), kExpectedCaption);
    EXPECT_EQ(TextOf(MainWindow), kExpectedCaption);
    {
        // Fresh velocities: the piston straight down, the particles moving (the worker has
        // already stepped them, so only that they move is certain).
        std::vector<Body> now = BodiesAtRest();
        EXPECT_EQ(now[1].vx, 0);
        int moving = 0;
        for (int k = 2; k <= 25; ++k)
            moving += now[k].vx != 0 && now[k].vy != 0;
        EXPECT_EQ(moving, 24);
    }
    unsigned long long steps = WorkerSteps;
    ASSERT_TRUE(PumpUntil([&] { return WorkerSteps > steps + 3000; }));

    ClickGo();
    EXPECT_FALSE(Running);
    EXPECT_EQ(TextOf(ButtonGo), "Go");
    EXPECT_TRUE(IsWindowEnabled(ButtonReset));
    EXPECT_TRUE(IsWindowEnabled(EditDivisor));
    // At rest, the bodies stay as the run left them, away from where they started.
    std::vector<Body> stopped = BodiesAtRest();
    unsigned long long atStop = WorkerSteps;
    int moved = 0;
    for (int k = 2; k <= 25; ++k)
        moved += stopped[k].x != start[k].x && stopped[k].y != start[k].y;
    EXPECT_EQ(moved, 24);
    Pump(50);
    EXPECT_EQ(WorkerSteps, atStop);
    std::vector<Body> later = BodiesAtRest();
    for (int k = 1; k <= 25; ++k) {
        EXPECT_EQ(later[k].x, stopped[k].x);
        EXPECT_EQ(later[k].vy, stopped[k].vy);
    }
    // The worker composes few of its frames, but the one it owes when it stops: the window
    // shows the bodies where the run left them, so a frame now changes no pixel.
    std::vector<uint32_t> shown = Vessel();
    {
        WorkerHold hold;
        RenderFrame();
    }
    EXPECT_TRUE(Vessel() == shown) << "the window did not show the run's last frame";
}

TEST_F(ProgramTest, FramesComeEveryThirtiethStepWhileVisible) {
    unsigned long long steps0 = WorkerSteps, frames0 = WorkerFrames;
    std::vector<uint32_t> start = Vessel();
    ClickGo();
    ASSERT_TRUE(PumpUntil([&] { return WorkerFrames > frames0 + 20; }));
    // The frames reach the screen.
    ASSERT_TRUE(PumpUntil([&] { return Vessel() != start; }));
    ClickGo();
    ASSERT_TRUE(PumpUntil([] { return !Running; }));
    BodiesAtRest(); // the run's last step and frame are done
    Pump(30);
    unsigned long long steps = WorkerSteps - steps0, frames = WorkerFrames - frames0;
    EXPECT_EQ(frames, steps / 30);

    // With Visible off the steps go on and nothing new reaches the screen.
    ClickVisible();
    EXPECT_FALSE(ShowFrames);
    EXPECT_EQ(SendMessageA(CheckVisible, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    ClickGo();
    Pump(0);
    BodiesAtRest(); // past any frame that began before the box was cleared
    std::vector<uint32_t> frozen = Vessel();
    std::vector<Body> before = BodiesAtRest();
    unsigned long long frames1 = WorkerFrames, steps1 = WorkerSteps;
    ASSERT_TRUE(PumpUntil([&] { return WorkerSteps > steps1 + 6000; }));
    EXPECT_EQ(WorkerFrames, frames1);
    std::vector<Body> after = BodiesAtRest();
    int moved = 0;
    for (int k = 2; k <= 25; ++k)
        moved += RoundCoord(after[k].x) != RoundCoord(before[k].x) ||
                 RoundCoord(after[k].y) != RoundCoord(before[k].y);
    EXPECT_GT(moved, 0);
    EXPECT_EQ(Vessel(), frozen);

    // Visible again: the frames come back while the run goes on.
    ClickVisible();
    EXPECT_TRUE(ShowFrames);
    EXPECT_EQ(SendMessageA(CheckVisible, BM_GETCHECK, 0, 0), BST_CHECKED);
    ASSERT_TRUE(PumpUntil([&] { return WorkerFrames > frames1; }));
    ASSERT_TRUE(PumpUntil([&] { return Vessel() != frozen; }));
    ClickGo();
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
    std::vector<uint32_t> start = Vessel();
    for (const char* text : {"0", "-1", "abc", "", "1.2.3", "1e99999", "-0"}) {
        SCOPED_TRACE(text);
        SetWindowTextA(EditDivisor, text);
        unsigned long long steps = WorkerSteps;
        ClickGo();
        Pump(30);
        EXPECT_FALSE(Running);
        EXPECT_EQ(TextOf(ButtonGo), "Go");
        EXPECT_TRUE(IsWindowEnabled(ButtonReset));
        EXPECT_TRUE(IsWindowEnabled(EditDivisor));
        EXPECT_EQ(TextOf(EditDivisor), text);
        EXPECT_EQ(Bodies[2].vx, 0);
        EXPECT_EQ(WorkerSteps, steps);
    }
    EXPECT_EQ(Vessel(), start);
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

TEST_F(ProgramTest, ResetWhilePausedShowsTheStartingPictureAgain) {
    std::vector<uint32_t> start = Vessel();
    ASSERT_FALSE(start.empty());
    SetWindowTextA(EditDivisor, "0.2");
    ClickGo();
    unsigned long long steps = WorkerSteps;
    ASSERT_TRUE(PumpUntil([&] { return WorkerSteps > steps + 3000; }));
    ClickGo();
    // Stop only clears Running: the run's last step may still be finishing.
    BodiesAtRest();
    EXPECT_NE(Vessel(), start);
    long double vx = BodiesAtRest()[7].vx;
    ClickReset();
    EXPECT_EQ(Vessel(), start);
    EXPECT_EQ(Bodies[7].vx, vx); // velocities stay until the next Go
    EXPECT_EQ(Bodies[7].x, 125);
    EXPECT_EQ(TextOf(MainWindow), kExpectedCaption);
}

// The window thread held by a resize (50 ms), so that input queued behind it waits there
// and is taken together.
void HoldTheWindowThread() {
    PostMessageA(MainWindow, WM_SIZE, SIZE_RESTORED, 0);
}

// A click and the key right behind it, queued together: the key goes where the click put
// the focus.
TEST_F(ProgramTest, KeysRightBehindAClickGoToTheBoxTheClickFocused) {
    ASSERT_EQ(GetFocus(), ButtonReset);
    HoldTheWindowThread();
    QueueClick(EditDivisor); // in the divisor box, right of its text
    QueueKey('7');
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
    std::vector<Body> before = BodiesAtRest();
    ASSERT_NE(before[7].x, 125); // not where Reset puts it

    HoldTheWindowThread();
    QueueClick(EditDivisor);
    QueueKey(VK_SPACE);
    ASSERT_TRUE(PumpUntil([] { return TextOf(EditDivisor) == "150 "; }, 2000))
        << TextOf(EditDivisor);
    Pump(30);
    for (int k = 1; k <= 25; ++k) {
        EXPECT_EQ(Bodies[k].x, before[k].x) << k;
        EXPECT_EQ(Bodies[k].y, before[k].y) << k;
    }
}

// Restored, the window is activated again, and DefWindowProc's activation gives the keyboard
// focus to the window itself: not to the control that had it before the minimise. Keys then
// go to the window, until a click gives a control the focus again. Both ways to minimise and
// restore: the window manager's (the fixture's) and the window menu's commands.
TEST_F(ProgramTest, ARestoredWindowHasTheFocusItself) {
    struct Way {
        const char* what;
        void (*minimise)();
        void (*restore)();
    } const ways[] = {
        {"the window manager's", Minimise, Restore},
        {"the window menu's", [] { PostMessageA(MainWindow, WM_SYSCOMMAND, SC_MINIMIZE, 0); },
         [] { PostMessageA(MainWindow, WM_SYSCOMMAND, SC_RESTORE, 0); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        // Past the double-click time (500 ms) of the click before, so that this one is no
        // double click.
        Pump(600);
        SetWindowTextA(EditDivisor, "150");
        SetFocus(EditDivisor);
        way.minimise();
        ASSERT_TRUE(PumpUntil([] { return IsIconic(MainWindow) && BackBuffer->GetHeight() == 0; }));
        way.restore();
        ASSERT_TRUE(PumpUntil([&] { return BackBuffer->GetHeight() == client.cy; }));
        Pump(30);
        EXPECT_FALSE(IsIconic(MainWindow));
        EXPECT_EQ(GetFocus(), MainWindow);
        QueueKey('7');
        Pump(100);
        EXPECT_EQ(TextOf(EditDivisor), "150");
        // A click in the box gives it the focus again, and the keys with it.
        QueueClick(EditDivisor);
        QueueKey('8');
        EXPECT_TRUE(PumpUntil([] { return TextOf(EditDivisor) == "1508"; }, 2000))
            << TextOf(EditDivisor);
        EXPECT_EQ(GetFocus(), EditDivisor);
    }
}

// Mouse input finds its window when it is taken from the queue, with the controls enabled
// and the capture as the input before it left them: a click on Reset right behind the one on
// Stop, both waiting in the queue while Reset is still disabled, resets the gas.
TEST_F(ProgramTest, AClickOnResetRightBehindStopResets) {
    std::vector<uint32_t> start = Vessel();
    ClickGo();
    unsigned long long steps = WorkerSteps;
    ASSERT_TRUE(PumpUntil([&] { return WorkerSteps > steps + 3000; }));
    ASSERT_FALSE(IsWindowEnabled(ButtonReset));
    // Reset puts the caption back: a caption of the test's own shows whether it ran.
    SetWindowTextA(MainWindow, "probe");
    HoldTheWindowThread();
    QueueClick(ButtonGo);
    QueueClick(ButtonReset);
    EXPECT_TRUE(PumpUntil([] { return TextOf(MainWindow) == kExpectedCaption; }, 2000))
        << TextOf(MainWindow);
    EXPECT_FALSE(Running);
    EXPECT_EQ(TextOf(ButtonGo), "Go");
    EXPECT_EQ(Bodies[7].x, 125);
    EXPECT_EQ(Vessel(), start);
}

// A press on Reset and the release over Go, in the queue together: the release goes to
// Reset, which holds the capture from the press by then, so Reset lets the mouse go again
// without a click of its own. The next click on Go then starts the run (a button left with
// the capture would take that click itself).
TEST_F(ProgramTest, AReleaseGoesToTheButtonThatCapturedThePress) {
    // Reset puts the caption back: a caption of the test's own shows that it did not run.
    SetWindowTextA(MainWindow, "probe");
    HoldTheWindowThread();
    QueueMouseDown(ButtonReset);
    QueueMouseUp(ButtonGo);
    Pump(200);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(TextOf(MainWindow), "probe");
    EXPECT_FALSE(Running);
    QueueClick(ButtonGo);
    EXPECT_TRUE(PumpUntil([] { return Running.load(); }, 2000));
    EXPECT_EQ(TextOf(ButtonGo), "Stop");
    EXPECT_EQ(GetCapture(), nullptr);
    ClickGo();
}

TEST_F(ProgramTest, MinimiseAndRestore) {
    std::vector<uint32_t> start = Picture(), vessel = Vessel();
    Minimise();
    ASSERT_TRUE(PumpUntil([] { return IsIconic(MainWindow) && BackBuffer->GetHeight() == 0; }));
    // A minimised window has no client area: the width stays, the height goes.
    RECT r;
    GetClientRect(MainWindow, &r);
    EXPECT_EQ(r.right - r.left, 0);
    EXPECT_EQ(r.bottom - r.top, 0);
    EXPECT_EQ(BackBuffer->GetWidth(), client.cx - kStripWidth);
    Restore();
    ASSERT_TRUE(PumpUntil([&] { return BackBuffer->GetHeight() == client.cy; }));
    EXPECT_FALSE(IsIconic(MainWindow));
    EXPECT_EQ(BackBuffer->GetWidth(), client.cx - kStripWidth);
    // The background, the walls and the vessel come back as they were.
    EXPECT_TRUE(PumpUntil([&] { return Picture() == start; }));
    Pump(50);
    EXPECT_EQ(Vessel(), vessel);
}

TEST_F(ProgramTest, MinimisingPausesNothing) {
    ClickGo();
    Minimise();
    ASSERT_TRUE(PumpUntil([] { return IsIconic(MainWindow); }));
    EXPECT_TRUE(Running);
    unsigned long long steps = WorkerSteps;
    ASSERT_TRUE(PumpUntil([&] { return WorkerSteps > steps + 3000; }));
    Restore();
    ASSERT_TRUE(PumpUntil([&] { return BackBuffer->GetHeight() == client.cy; }));
    EXPECT_TRUE(Running);
    EXPECT_EQ(TextOf(ButtonGo), "Stop");
    ClickGo();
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
    // The other members as the system would have filled them, here marked to be recognised.
    MINMAXINFO info{};
    info.ptMaxSize = POINT{1, 2};
    info.ptMaxPosition = POINT{3, 4};
    info.ptMinTrackSize = POINT{5, 6};
    info.ptMaxTrackSize = POINT{7, 8};
    EXPECT_EQ(SendMessageA(MainWindow, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info)), 0);
    EXPECT_EQ(info.ptMinTrackSize.x, 350);
    EXPECT_EQ(info.ptMinTrackSize.y, 250);
    EXPECT_EQ(info.ptMaxSize.x, 1);
    EXPECT_EQ(info.ptMaxSize.y, 2);
    EXPECT_EQ(info.ptMaxPosition.x, 3);
    EXPECT_EQ(info.ptMaxPosition.y, 4);
    EXPECT_EQ(info.ptMaxTrackSize.x, 7);
    EXPECT_EQ(info.ptMaxTrackSize.y, 8);

    // A command from no control, and notifications of the edit box, change nothing.
    std::vector<uint32_t> start = Vessel();
    EXPECT_EQ(SendMessageA(MainWindow, WM_COMMAND, 0, 12345), 0);
    EXPECT_EQ(SendMessageA(MainWindow, WM_COMMAND, MAKEWPARAM(0, EN_CHANGE),
                           reinterpret_cast<LPARAM>(EditDivisor)),
              0);
    EXPECT_EQ(SendMessageA(MainWindow, WM_COMMAND, MAKEWPARAM(0, kButtonSetFocus),
                           reinterpret_cast<LPARAM>(ButtonGo)),
              0);
    Pump(30);
    EXPECT_FALSE(Running);
    EXPECT_EQ(TextOf(ButtonGo), "Go");
    EXPECT_TRUE(IsWindowEnabled(ButtonReset));
    EXPECT_EQ(Vessel(), start);
}

TEST_F(ProgramTest, ClosingWhileRunningEndsEverything) {
#if defined(_WIN32)
    // A handle of our own on the worker, to see it end after the program has let go of its.
    HANDLE worker = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), WorkerThread, GetCurrentProcess(), &worker,
                                SYNCHRONIZE | THREAD_QUERY_INFORMATION, FALSE, 0));
#endif
    ClickGo();
    unsigned long long steps = WorkerSteps;
    ASSERT_TRUE(PumpUntil([&] { return WorkerSteps > steps + 100; }));
    // The close button of the title bar.
    RequestClose();
    WPARAM exitCode = 1;
    EXPECT_TRUE(PumpUntilQuit(&exitCode));
    EXPECT_EQ(exitCode, 0u);
    EXPECT_TRUE(Closing);
    EXPECT_FALSE(WorkerAlive);
    EXPECT_FALSE(Running);
#if defined(_WIN32)
    EXPECT_EQ(WaitForSingleObject(worker, 0), WAIT_OBJECT_0);
    DWORD workerExit = 1;
    EXPECT_TRUE(GetExitCodeThread(worker, &workerExit));
    EXPECT_EQ(workerExit, 0u);
    CloseHandle(worker);
#endif
    EXPECT_EQ(WorkerThread, nullptr);
    EXPECT_EQ(BackBuffer, nullptr);
    EXPECT_EQ(ControlFont, nullptr);
    for (int k = 1; k <= 25; ++k)
        EXPECT_EQ(Bodies[k].sprite, nullptr);
    EXPECT_FALSE(IsWindow(MainWindow));
    EXPECT_FALSE(IsWindow(ButtonGo));
}

TEST_F(ProgramTest, CentredOnTheScreen) {
    RECT r;
    GetWindowRect(MainWindow, &r);
    EXPECT_EQ(r.left, (GetSystemMetrics(SM_CXSCREEN) - 450) / 2);
    EXPECT_EQ(r.top, (GetSystemMetrics(SM_CYSCREEN) - 350) / 2);
    EXPECT_EQ(r.right - r.left, 450);
    EXPECT_EQ(r.bottom - r.top, 350);
}

// Clicks and keys from the input system, as a user's mouse and keyboard give them.
class InputTest : public ProgramTest {};

TEST_F(InputTest, TypingInTheBoxChangesNothingUntilGo) {
    QueueClick(EditDivisor);
    ASSERT_TRUE(PumpUntil([] { return GetFocus() == EditDivisor; }));
    QueueKey(VK_END);
    for (int i = 0; i < 3; ++i)
        QueueKey(VK_BACK);
    QueueKey('7');
    QueueKey('5');
    ASSERT_TRUE(PumpUntil([] { return TextOf(EditDivisor) == "75"; }));
    EXPECT_FALSE(Running);
    EXPECT_EQ(TextOf(ButtonGo), "Go");
    EXPECT_EQ(Bodies[2].vx, 0);

    QueueClick(ButtonGo);
    ASSERT_TRUE(PumpUntil([] { return Running.load(); }));
    EXPECT_EQ(TextOf(ButtonGo), "Stop");
    // A click on the disabled Reset button does nothing: the command would put the caption
    // back, so a caption of the test's own shows whether it ran. (Only input tells: Wine's
    // buttons answer a BM_CLICK sent to them even while disabled, where Win32 says a
    // disabled button sends no BN_CLICKED.)
    SetWindowTextA(MainWindow, "probe");
    QueueClick(ButtonReset);
    Pump(100);
    EXPECT_EQ(TextOf(MainWindow), "probe");
    EXPECT_TRUE(Running);
    SetWindowTextA(MainWindow, WindowCaption);
    QueueClick(ButtonGo);
    ASSERT_TRUE(PumpUntil([] { return !Running; }));
    EXPECT_EQ(TextOf(ButtonGo), "Go");
}

// The keyboard messages the program takes, as they come from its queue (TranslateMessage's
// characters among them), until `count` have come or the limit has passed.
struct KeyMessage {
    HWND hwnd;
    UINT message;
    WPARAM key;
    bool alt;      // lParam's context code: Alt held
    bool released; // lParam's transition state
};
std::vector<KeyMessage> PumpKeys(size_t count, int limit = 2000) {
    std::vector<KeyMessage> got;
    auto end = Clock::now() + std::chrono::milliseconds(limit);
    MSG m;
    while (got.size() < count && Clock::now() < end) {
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message >= WM_KEYDOWN && m.message <= WM_SYSCHAR)
                got.push_back(KeyMessage{m.hwnd, m.message, m.wParam, ((m.lParam >> 29) & 1) != 0,
                                         ((m.lParam >> 31) & 1) != 0});
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        Sleep(1);
    }
    return got;
}

void PrintTo(const KeyMessage& k, std::ostream* out) {
    *out << "{message 0x" << std::hex << k.message << ", key 0x" << k.key << std::dec
         << (k.alt ? ", Alt" : "") << (k.released ? ", released" : "") << "}";
}
bool operator==(const KeyMessage& a, const KeyMessage& b) {
    return a.hwnd == b.hwnd && a.message == b.message && a.key == b.key && a.alt == b.alt &&
           a.released == b.released;
}

// Keys held with Alt are system keys: WM_SYSKEYDOWN and WM_SYSKEYUP to the focus, their
// characters WM_SYSCHAR, and the edit box, leaving them to DefWindowProc, edits nothing with
// them. Alt itself is a system key while it is down, and its release too when it was pressed
// alone; F10 is one without Alt; Ctrl+Alt (AltGr's keys on Win32) is none. Wine gives them
// all so.
TEST_F(InputTest, AltCombinationsAreSystemKeys) {
    constexpr UINT Down = WM_KEYDOWN, Up = WM_KEYUP, SysDown = WM_SYSKEYDOWN, SysUp = WM_SYSKEYUP,
                   SysChar = WM_SYSCHAR;
    struct Case {
        const char* what;
        std::vector<WORD> held; // pressed before, released after
        WORD vk;
        // The messages, as (message, key, Alt held, released).
        std::vector<std::tuple<UINT, WPARAM, bool, bool>> want;
        const char* text; // the box's text afterwards
    } const cases[] = {
        {"Home", {}, VK_HOME, {{Down, VK_HOME, false, false}, {Up, VK_HOME, false, true}}, "150"},
        {"Alt with a digit",
         {VK_MENU},
         '7',
         {{SysDown, VK_MENU, true, false},
          {SysDown, '7', true, false},
          {SysChar, '7', true, false},
          {SysUp, '7', true, true},
          {Up, VK_MENU, false, true}},
         "150"},
        {"Alt+Delete",
         {VK_MENU},
         VK_DELETE,
         {{SysDown, VK_MENU, true, false},
          {SysDown, VK_DELETE, true, false},
          {SysUp, VK_DELETE, true, true},
          {Up, VK_MENU, false, true}},
         "150"},
        {"Alt+Backspace",
         {VK_MENU},
         VK_BACK,
         {{SysDown, VK_MENU, true, false},
          {SysDown, VK_BACK, true, false},
          {SysChar, '\b', true, false},
          {SysUp, VK_BACK, true, true},
          {Up, VK_MENU, false, true}},
         "150"},
        {"Alt alone",
         {},
         VK_MENU,
         {{SysDown, VK_MENU, true, false}, {SysUp, VK_MENU, false, true}},
         "150"},
        {"F10", {}, VK_F10, {{SysDown, VK_F10, false, false}, {SysUp, VK_F10, false, true}}, "150"},
        {"Ctrl+Alt with a digit",
         {VK_CONTROL, VK_MENU},
         '7',
         {{Down, VK_CONTROL, false, false},
          {Down, VK_MENU, true, false},
          {Down, '7', true, false},
          {Up, '7', true, true},
          {Up, VK_MENU, false, true},
          {Up, VK_CONTROL, false, true}},
         "150"},
        // The same keys without Alt: the box takes them.
        {"Delete",
         {},
         VK_DELETE,
         {{Down, VK_DELETE, false, false}, {Up, VK_DELETE, false, true}},
         "50"},
        {"a digit",
         {},
         '7',
         {{Down, '7', false, false}, {WM_CHAR, '7', false, false}, {Up, '7', false, true}},
         "750"},
    };
    SetFocus(EditDivisor);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (WORD k : c.held)
            QueueKeyDown(k);
        QueueKey(c.vk);
        for (auto k = c.held.rbegin(); k != c.held.rend(); ++k)
            QueueKeyUp(*k);
        std::vector<KeyMessage> want;
        for (const auto& [message, key, alt, released] : c.want)
            want.push_back(KeyMessage{EditDivisor, message, key, alt, released});
        std::vector<KeyMessage> got = PumpKeys(want.size());
        // Anything that came after.
        for (const KeyMessage& more : PumpKeys(1, 50))
            got.push_back(more);
        EXPECT_EQ(got, want);
        EXPECT_EQ(TextOf(EditDivisor), c.text);
        EXPECT_EQ(GetFocus(), EditDivisor);
    }
}

// Alt+F4 closes the program as its close button does, from whichever control has the focus,
// while the gas runs: the worker ends and the loop's exit code is 0.
TEST_F(InputTest, AltF4ClosesTheProgramAsItsCloseButtonDoes) {
    ClickGo();
    ASSERT_TRUE(Running);
    SetFocus(CheckVisible);
    QueueKeyDown(VK_MENU);
    QueueKey(VK_F4);
    QueueKeyUp(VK_MENU);
    WPARAM exitCode = 1;
    EXPECT_TRUE(PumpUntilQuit(&exitCode));
    EXPECT_EQ(exitCode, 0u);
    EXPECT_TRUE(Closing);
    EXPECT_FALSE(WorkerAlive);
    EXPECT_EQ(WorkerThread, nullptr);
    EXPECT_FALSE(IsWindow(MainWindow));
}

TEST_F(StartUpFailureTest, AClassThatCannotBeRegisteredStopsStartUp) {
    // The name already taken in this module, as by an earlier start that is still running.
    WNDCLASSA taken{};
    taken.lpfnWndProc = DefWindowProcA;
    taken.hInstance = GetModuleHandleA(nullptr);
    taken.lpszClassName = WindowClassName;
    ASSERT_NE(RegisterClassA(&taken), 0);
    EXPECT_FALSE(StartUp());
    ExpectOneLine("murvel: cannot register the window class");
    ExpectNothingLeft();
#if defined(_WIN32)
    // The system's reason follows the program's.
    EXPECT_EQ(Said()[0].rfind("murvel: cannot register the window class: ", 0), 0u) << Said()[0];
    // The class that was there is still the other one's.
    WNDCLASSA found{};
    EXPECT_TRUE(GetClassInfoA(GetModuleHandleA(nullptr), WindowClassName, &found));
    EXPECT_EQ(found.lpfnWndProc, taken.lpfnWndProc);
#endif
    UnregisterClassA(WindowClassName, GetModuleHandleA(nullptr));
}

} // namespace
} // namespace program_scenarios
