// SPDX-License-Identifier: MIT
// The program on the real Win32: what a user meets, driven with the controls' own messages
// and with input, read back from the screen.
#include "tests/program_win32/program_support.h"

#include "platform/failure.h"
#include "simulation/step.h"

#include <cstring>

namespace program_win32 {
namespace {

// Every test of this program runs under the watchdog.
const bool Watched = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new Watchdog);
    return true;
}();

// The caption and class name as the window must show them, written out here and not taken
// from shell/program.h, so that these checks stay independent of the code they check.
constexpr char kExpectedCaption[] = " Halverd Sprune";
constexpr char kExpectedClassName[] = "MyWKlass";

constexpr uint32_t SkyBlue = 0xA6CAF0, Red = 0xFF0000, Yellow = 0xFFFF00, Black = 0;

TEST_F(ProgramTest, StartsPausedWithEverythingInPlace) {
    EXPECT_TRUE(WorkerAlive);
    EXPECT_FALSE(Running);
    EXPECT_TRUE(ShowFrames);
    EXPECT_EQ(TextOf(MainWindow), kExpectedCaption);
    char name[32] = "";
    GetClassNameA(MainWindow, name, sizeof name);
    EXPECT_STREQ(name, kExpectedClassName);
    // A minimise and a close button; no maximise button and no sizing border.
    const DWORD style = GetWindowLongA(MainWindow, GWL_STYLE);
    const DWORD wanted = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    EXPECT_EQ(style & wanted, wanted);
    EXPECT_EQ(style & (WS_MAXIMIZEBOX | WS_THICKFRAME), 0u);
    EXPECT_EQ(GetMenu(MainWindow), nullptr);

    // The controls as the system made them, at their places in the client area, each in the
    // program's font.
    struct {
        HWND control;
        const char* cls;
        const char* text;
        DWORD type; // the button type or the edit alignment, in the low bits of the style
        RECT place;
    } const controls[] = {
        {ButtonReset, "Button", "Reset", BS_PUSHBUTTON, {10, 12, 85, 37}},
        {ButtonGo, "Button", "Go", BS_PUSHBUTTON, {10, 64, 85, 89}},
        {CheckVisible, "Button", "Visible", BS_AUTOCHECKBOX, {10, 110, 85, 135}},
        {EditDivisor, "Edit", "150", ES_LEFT, {10, 140, 85, 160}},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.text);
        ASSERT_NE(c.control, nullptr);
        EXPECT_EQ(GetParent(c.control), MainWindow);
        GetClassNameA(c.control, name, sizeof name);
        EXPECT_STRCASEEQ(name, c.cls);
        EXPECT_EQ(TextOf(c.control), c.text);
        const DWORD s = GetWindowLongA(c.control, GWL_STYLE);
        EXPECT_EQ(s & 0x0F, c.type);
        EXPECT_EQ(s & WS_TABSTOP, 0u);
        EXPECT_TRUE(IsWindowVisible(c.control));
        EXPECT_TRUE(IsWindowEnabled(c.control));
        RECT r;
        GetWindowRect(c.control, &r);
        MapWindowPoints(nullptr, MainWindow, reinterpret_cast<POINT*>(&r), 2);
        EXPECT_EQ(r.left, c.place.left);
        EXPECT_EQ(r.top, c.place.top);
        EXPECT_EQ(r.right, c.place.right);
        EXPECT_EQ(r.bottom, c.place.bottom);
        EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(c.control, WM_GETFONT, 0, 0)), ControlFont);
    }
    EXPECT_NE(ControlFont, nullptr);
    EXPECT_EQ(GetFocus(), ButtonReset);
    EXPECT_EQ(SendMessageA(CheckVisible, BM_GETCHECK, 0, 0), BST_CHECKED);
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
    EXPECT_EQ(BackBuffer->GetWidth(), client.cx - ControlStripWidth);
    EXPECT_EQ(BackBuffer->GetHeight(), client.cy);

    Pixels p = ReadClient(MainWindow);
    ASSERT_EQ(p.width, client.cx);
    EXPECT_EQ(p.at(5, 300), SystemColour(COLOR_BTNFACE)); // the control strip
    EXPECT_EQ(p.at(120, 100), SkyBlue);                   // the field
    EXPECT_EQ(p.at(194, 100), Red);                       // the left wall
    EXPECT_EQ(p.at(315, 100), Red);                       // the right wall
    EXPECT_EQ(p.at(250, 19), Red);                        // the top wall
    EXPECT_EQ(p.at(250, 300), Red);                       // the bottom wall
    EXPECT_EQ(p.at(195, 201), Red);                       // the piston's frame
    EXPECT_EQ(p.at(250, 205), Yellow);                    // inside the piston
    EXPECT_EQ(p.at(225, 225), Yellow);                    // particle 2
    EXPECT_EQ(p.at(210, 225), Black);                     // the empty place of the grid
    EXPECT_EQ(p.at(250, 100), Black);                     // above the piston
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
    Click(ButtonGo);
    EXPECT_TRUE(Running);
    EXPECT_EQ(TextOf(ButtonGo), "Stop");
    EXPECT_FALSE(IsWindowEnabled(ButtonReset));
    EXPECT_FALSE(IsWindowEnabled(EditDivisor));
    EXPECT_TRUE(IsWindowEnabled(CheckVisible));
    EXPECT_EQ(TextOf(MainWindow), kExpectedCaption);
    {
        // Fresh velocities: the piston straight down, the particles moving.
        std::vector<Body> now = BodiesAtRest();
        EXPECT_EQ(now[1].vx, 0);
        int moving = 0;
        for (int k = 2; k <= 25; ++k)
            moving += now[k].vx != 0 && now[k].vy != 0;
        EXPECT_EQ(moving, 24);
    }
    unsigned long long steps = WorkerSteps;
    ASSERT_TRUE(PumpUntil([&] { return WorkerSteps > steps + 3000; }));

    Click(ButtonGo);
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
}

TEST_F(ProgramTest, TheDivisorIsReadWithTheUsersDecimalSeparator) {
    // Start-up learnt the separator from the system (one of more than one character cannot
    // be matched against the box's text, and leaves '.').
    char separator[8] = "";
    ASSERT_GT(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator, sizeof separator), 0);
    EXPECT_EQ(DecimalSeparator, std::strlen(separator) == 1 ? separator[0] : '.');
    // Where the separator is '.', a comma makes no number. (The replay of a run below shows
    // that a divisor in the user's separator is read to the last bit.)
    if (DecimalSeparator == '.') {
        SetWindowTextA(EditDivisor, "0,25");
        Click(ButtonGo);
        EXPECT_FALSE(Running);
    }
    const std::string text = std::string("0") + DecimalSeparator + "25";
    SetWindowTextA(EditDivisor, text.c_str());
    Click(ButtonGo);
    EXPECT_TRUE(Running) << text;
    Click(ButtonGo);
}

TEST_F(ProgramTest, FramesComeEveryThirtiethStepWhileVisible) {
    unsigned long long steps0 = WorkerSteps, frames0 = WorkerFrames;
    std::vector<uint32_t> start = Vessel();
    Click(ButtonGo);
    ASSERT_TRUE(PumpUntil([&] { return WorkerFrames > frames0 + 20; }));
    // The frames reach the screen.
    ASSERT_TRUE(PumpUntil([&] { return Vessel() != start; }));
    Click(ButtonGo);
    BodiesAtRest(); // the run's last step and frame are done
    unsigned long long steps = WorkerSteps - steps0, frames = WorkerFrames - frames0;
    EXPECT_EQ(frames, steps / 30);

    // With Visible off the steps go on and nothing new reaches the screen.
    Click(CheckVisible);
    EXPECT_FALSE(ShowFrames);
    EXPECT_EQ(SendMessageA(CheckVisible, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    Click(ButtonGo);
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
    Click(CheckVisible);
    EXPECT_TRUE(ShowFrames);
    EXPECT_EQ(SendMessageA(CheckVisible, BM_GETCHECK, 0, 0), BST_CHECKED);
    ASSERT_TRUE(PumpUntil([&] { return WorkerFrames > frames1; }));
    ASSERT_TRUE(PumpUntil([&] { return Vessel() != frozen; }));
    Click(ButtonGo);
}

TEST_F(ProgramTest, DivisorsThatAreNoPositiveNumberStartNothing) {
    std::vector<uint32_t> start = Vessel();
    for (const char* text : {"0", "-1", "abc", "", "1.2.3", "1e99999", "-0"}) {
        SCOPED_TRACE(text);
        SetWindowTextA(EditDivisor, text);
        unsigned long long steps = WorkerSteps;
        Click(ButtonGo);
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

TEST_F(ProgramTest, ResetWhilePausedShowsTheStartingPictureAgain) {
    std::vector<uint32_t> start = Vessel();
    ASSERT_FALSE(start.empty());
    SetWindowTextA(EditDivisor, "0.2");
    Click(ButtonGo);
    unsigned long long steps = WorkerSteps;
    ASSERT_TRUE(PumpUntil([&] { return WorkerSteps > steps + 3000; }));
    Click(ButtonGo);
    BodiesAtRest();
    EXPECT_NE(Vessel(), start);
    long double vx = BodiesAtRest()[7].vx;
    Click(ButtonReset);
    EXPECT_EQ(Vessel(), start);
    EXPECT_EQ(Bodies[7].vx, vx); // velocities stay until the next Go
    EXPECT_EQ(Bodies[7].x, 125);
    EXPECT_EQ(TextOf(MainWindow), kExpectedCaption);
}

TEST_F(ProgramTest, MinimiseAndRestore) {
    std::vector<uint32_t> start = Picture();
    ShowWindow(MainWindow, SW_MINIMIZE);
    ASSERT_TRUE(PumpUntil([] { return IsIconic(MainWindow) && BackBuffer->GetHeight() == 0; }));
    // A minimised window has no client area: the width stays, the height goes.
    RECT r;
    GetClientRect(MainWindow, &r);
    EXPECT_EQ(r.right - r.left, 0);
    EXPECT_EQ(r.bottom - r.top, 0);
    EXPECT_EQ(BackBuffer->GetWidth(), client.cx - ControlStripWidth);
    ShowWindow(MainWindow, SW_RESTORE);
    ASSERT_TRUE(PumpUntil([&] { return BackBuffer->GetHeight() == client.cy; }));
    EXPECT_FALSE(IsIconic(MainWindow));
    EXPECT_EQ(BackBuffer->GetWidth(), client.cx - ControlStripWidth);
    // The background, the walls and the vessel come back as they were.
    EXPECT_TRUE(PumpUntil([&] { return Picture() == start; }));
}

TEST_F(ProgramTest, MinimisingPausesNothing) {
    Click(ButtonGo);
    ShowWindow(MainWindow, SW_MINIMIZE);
    ASSERT_TRUE(PumpUntil([] { return IsIconic(MainWindow); }));
    EXPECT_TRUE(Running);
    unsigned long long steps = WorkerSteps;
    ASSERT_TRUE(PumpUntil([&] { return WorkerSteps > steps + 3000; }));
    ShowWindow(MainWindow, SW_RESTORE);
    ASSERT_TRUE(PumpUntil([&] { return BackBuffer->GetHeight() == client.cy; }));
    EXPECT_TRUE(Running);
    EXPECT_EQ(TextOf(ButtonGo), "Stop");
    Click(ButtonGo);
}

TEST_F(ProgramTest, ResizeWhileRunningPausesOnlyForItsLength) {
    Click(ButtonGo);
    SendMessageA(MainWindow, WM_SIZE, SIZE_RESTORED, 0);
    EXPECT_TRUE(Running);
    EXPECT_EQ(TextOf(ButtonGo), "Stop");
    Click(ButtonGo);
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
    EXPECT_EQ(SendMessageA(MainWindow, WM_COMMAND, MAKEWPARAM(0, BN_SETFOCUS),
                           reinterpret_cast<LPARAM>(ButtonGo)),
              0);
    Pump(30);
    EXPECT_FALSE(Running);
    EXPECT_EQ(TextOf(ButtonGo), "Go");
    EXPECT_TRUE(IsWindowEnabled(ButtonReset));
    EXPECT_EQ(Vessel(), start);
}

TEST_F(ProgramTest, ClosingWhileRunningEndsEverything) {
    // A handle of our own on the worker, to see it end after the program has let go of its.
    HANDLE worker = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), WorkerThread, GetCurrentProcess(), &worker,
                                SYNCHRONIZE | THREAD_QUERY_INFORMATION, FALSE, 0));
    Click(ButtonGo);
    unsigned long long steps = WorkerSteps;
    ASSERT_TRUE(PumpUntil([&] { return WorkerSteps > steps + 100; }));
    // The close button of the title bar.
    PostMessageA(MainWindow, WM_SYSCOMMAND, SC_CLOSE, 0);
    WPARAM exitCode = 1;
    EXPECT_TRUE(PumpUntilQuit(&exitCode));
    EXPECT_EQ(exitCode, 0u);
    EXPECT_TRUE(Closing);
    EXPECT_FALSE(WorkerAlive);
    EXPECT_FALSE(Running);
    EXPECT_EQ(WaitForSingleObject(worker, 0), WAIT_OBJECT_0);
    DWORD workerExit = 1;
    EXPECT_TRUE(GetExitCodeThread(worker, &workerExit));
    EXPECT_EQ(workerExit, 0u);
    CloseHandle(worker);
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

// The worker's steps are exactly the test thread's, bit for bit: the worker's thread does
// not start with the x87 unit's full precision on every system, and the physics is exact
// only with it.
TEST_F(ProgramTest, TheWorkerStepsAtFullExtendedPrecision) {
    // A known start: the generator seeded, a hot gas so that the particles meet often (the
    // divisor 0.2, typed in the user's separator), and a run of the worker's from Go to Stop.
    const std::string text = std::string("0") + DecimalSeparator + "2";
    SetWindowTextA(EditDivisor, text.c_str());
    SeedRandom(2026);
    const unsigned long long steps0 = WorkerSteps;
    Click(ButtonGo);
    ASSERT_TRUE(Running);
    ASSERT_TRUE(PumpUntil([&] { return WorkerSteps > steps0 + 20000; }));
    Click(ButtonGo);
    const std::vector<Body> byWorker = BodiesAtRest();
    const unsigned long long n = WorkerSteps - steps0;

    // The same start and the same number of steps on this thread, once at full precision
    // and once at the 53 bits a new thread may start with, which the comparison must tell.
    auto stepHere = [&](unsigned short controlWord) {
        unsigned short saved;
        __asm__ volatile("fnstcw %0" : "=m"(saved));
        __asm__ volatile("fldcw %0" : : "m"(controlWord));
        std::vector<Body> out;
        {
            WorkerHold hold;
            ResetLayout();
            SeedRandom(2026);
            DrawStartVelocities(0.2L);
            for (unsigned long long i = 0; i < n; ++i)
                SimulationStep();
            out.assign(std::begin(Bodies), std::end(Bodies));
        }
        __asm__ volatile("fldcw %0" : : "m"(saved));
        return out;
    };
    // The 10 bytes of an extended value; the rest of its slot is padding.
    auto same = [](const Body& a, const Body& b) {
        return std::memcmp(&a.x, &b.x, 10) == 0 && std::memcmp(&a.y, &b.y, 10) == 0 &&
               std::memcmp(&a.vx, &b.vx, 10) == 0 && std::memcmp(&a.vy, &b.vy, 10) == 0;
    };
    const std::vector<Body> full = stepHere(0x037f), at53 = stepHere(0x027f);
    int differentAt53 = 0;
    for (int k = 1; k <= 25; ++k) {
        EXPECT_TRUE(same(full[k], byWorker[k])) << "body " << k << " after " << n << " steps";
        differentAt53 += !same(at53[k], byWorker[k]);
    }
    EXPECT_GT(differentAt53, 0);
}

// Clicks and keys from the input system, as a user's mouse and keyboard give them.
class InputTest : public ProgramTest {
  protected:
    static void Send(INPUT input) { ASSERT_EQ(SendInput(1, &input, sizeof input), 1u); }
    // The mouse to the middle of a control, pressed and released there.
    static void ClickWithTheMouse(HWND control) {
        RECT r;
        GetWindowRect(control, &r);
        const int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
        INPUT input{};
        input.type = INPUT_MOUSE;
        // Absolute coordinates run from 0 to 65535 over the screen.
        input.mi.dx = ((r.left + r.right) / 2 * 65536 + screenW / 2) / screenW;
        input.mi.dy = ((r.top + r.bottom) / 2 * 65536 + screenH / 2) / screenH;
        input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
        Send(input);
        input.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
        Send(input);
        input.mi.dwFlags = MOUSEEVENTF_LEFTUP;
        Send(input);
    }
    static void Key(WORD vk) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = vk;
        Send(input);
        input.ki.dwFlags = KEYEVENTF_KEYUP;
        Send(input);
    }
};

TEST_F(InputTest, TypingInTheBoxChangesNothingUntilGo) {
    ClickWithTheMouse(EditDivisor);
    ASSERT_TRUE(PumpUntil([] { return GetFocus() == EditDivisor; }));
    Key(VK_END);
    for (int i = 0; i < 3; ++i)
        Key(VK_BACK);
    Key('7');
    Key('5');
    ASSERT_TRUE(PumpUntil([] { return TextOf(EditDivisor) == "75"; }));
    EXPECT_FALSE(Running);
    EXPECT_EQ(TextOf(ButtonGo), "Go");
    EXPECT_EQ(Bodies[2].vx, 0);

    ClickWithTheMouse(ButtonGo);
    ASSERT_TRUE(PumpUntil([] { return Running.load(); }));
    EXPECT_EQ(TextOf(ButtonGo), "Stop");
    // A click on the disabled Reset button does nothing: the command would put the caption
    // back, so a caption of the test's own shows whether it ran. (Only input tells: Wine's
    // buttons answer a BM_CLICK sent to them even while disabled, where Win32 says a
    // disabled button sends no BN_CLICKED.)
    SetWindowTextA(MainWindow, "probe");
    ClickWithTheMouse(ButtonReset);
    Pump(100);
    EXPECT_EQ(TextOf(MainWindow), "probe");
    EXPECT_TRUE(Running);
    SetWindowTextA(MainWindow, WindowCaption);
    ClickWithTheMouse(ButtonGo);
    ASSERT_TRUE(PumpUntil([] { return !Running; }));
    EXPECT_EQ(TextOf(ButtonGo), "Go");
}

// Drives the program's own loop from another thread, as a user would: waits for the window,
// clicks Go, waits for the gas to move and closes the window. If the window never shows,
// it ends the loop anyway.
struct LoopDriver {
    DWORD loopThread = 0;
    bool sawWindow = false, sawSteps = false;
};

bool WaitFor(const std::function<bool()>& condition) {
    auto end = Clock::now() + std::chrono::seconds(10);
    while (!condition() && Clock::now() < end)
        Sleep(1);
    return condition();
}

DWORD WINAPI DriveTheLoop(LPVOID argument) {
    LoopDriver& d = *static_cast<LoopDriver*>(argument);
    HWND window = nullptr, go = nullptr;
    d.sawWindow = WaitFor([&] {
        window = FindWindowA(WindowClassName, WindowCaption);
        go = window ? FindWindowExA(window, nullptr, "Button", "Go") : nullptr;
        return go && IsWindowVisible(window);
    });
    if (!d.sawWindow) {
        PostThreadMessageA(d.loopThread, WM_QUIT, 1, 0);
        return 0;
    }
    unsigned long long steps = WorkerSteps;
    SendMessageA(go, BM_CLICK, 0, 0);
    d.sawSteps = WaitFor([&] { return WorkerSteps > steps + 1000; });
    PostMessageA(window, WM_CLOSE, 0, 0);
    return 0;
}

void QuietFailure(const char*) {}

TEST(ExitPathTest, TheProgramEndsItsLoopWithExitCodeZero) {
    // No message box may wait for a click if start-up fails here.
    StartUpFailureShown = QuietFailure;
    LoopDriver driver;
    driver.loopThread = GetCurrentThreadId();
    HANDLE helper = CreateThread(nullptr, 0, DriveTheLoop, &driver, 0, nullptr);
    ASSERT_NE(helper, nullptr);
    int exitCode = MurvelMain();
    EXPECT_EQ(WaitForSingleObject(helper, 20000), WAIT_OBJECT_0);
    CloseHandle(helper);
    StartUpFailureShown = ShowFailure;
    Pump(0); // nothing of this test may reach the next one
    EXPECT_TRUE(driver.sawWindow);
    EXPECT_TRUE(driver.sawSteps);
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(BackBuffer, nullptr);
    EXPECT_EQ(ControlFont, nullptr);
    EXPECT_EQ(Bodies[1].sprite, nullptr);
    ForgetProgram();
}

// Start-up that cannot have what it needs says why in one line and leaves nothing behind.
class StartUpFailureTest : public ::testing::Test {
  protected:
    static std::vector<std::string>& Said() {
        static std::vector<std::string> said;
        return said;
    }
    void SetUp() override {
        Said().clear();
        StartUpFailureShown = [](const char* line) { Said().push_back(line); };
    }
    void TearDown() override {
        StartUpFailureShown = ShowFailure;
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
        ASSERT_EQ(Said().size(), 1u);
        const std::string& line = Said()[0];
        EXPECT_EQ(line.rfind(beginning, 0), 0u) << line;
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
    }
};

TEST_F(StartUpFailureTest, AClassThatCannotBeRegisteredStopsStartUp) {
    // The name already taken in this module, as by an earlier start that is still running.
    WNDCLASSA taken{};
    taken.lpfnWndProc = DefWindowProcA;
    taken.hInstance = GetModuleHandleA(nullptr);
    taken.lpszClassName = WindowClassName;
    ASSERT_NE(RegisterClassA(&taken), 0);
    EXPECT_FALSE(StartUp());
    // The system's reason follows the program's.
    ExpectOneLine("murvel: cannot register the window class: ");
    ExpectNothingLeft();
    // The class that was there is still the other one's.
    WNDCLASSA found{};
    EXPECT_TRUE(GetClassInfoA(GetModuleHandleA(nullptr), WindowClassName, &found));
    EXPECT_EQ(found.lpfnWndProc, taken.lpfnWndProc);
    UnregisterClassA(WindowClassName, GetModuleHandleA(nullptr));
}

// A hook that refuses the main window, as the system does when it cannot make one: a CBT
// hook's non-zero answer to HCBT_CREATEWND makes CreateWindowExA fail.
LRESULT CALLBACK RefuseTheMainWindow(int code, WPARAM wparam, LPARAM lparam) {
    char name[32] = "";
    if (code == HCBT_CREATEWND &&
        GetClassNameA(reinterpret_cast<HWND>(wparam), name, sizeof name) &&
        std::strcmp(name, WindowClassName) == 0)
        return 1;
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

TEST_F(StartUpFailureTest, AWindowThatCannotBeOpenedStopsStartUp) {
    HHOOK hook = SetWindowsHookExA(WH_CBT, RefuseTheMainWindow, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    bool started = StartUp();
    UnhookWindowsHookEx(hook);
    EXPECT_FALSE(started);
    ExpectOneLine("murvel: cannot open the main window");
    ExpectNothingLeft();
    // The class is gone again, so that a later start can register it.
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = WindowClassName;
    EXPECT_NE(RegisterClassA(&wc), 0);
    UnregisterClassA(WindowClassName, GetModuleHandleA(nullptr));
}

} // namespace
} // namespace program_win32
