// SPDX-License-Identifier: MIT
// The program on the real Win32: what only the real system can be asked (its classes and
// styles, the user's locale, a new thread's x87 precision, hooks), driven with the controls'
// own messages and read back from the screen. What both hosts share is in
// tests/program/program_scenarios_test.cpp, compiled into this program too.
#include "tests/program/program_host_support.h"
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

using program_scenarios::StartUpFailureTest;

// The window and its controls as the system made them for the program (what the subset
// cannot be asked: class names, styles, places, fonts). The rest of the starting state is
// in program_scenarios_test.cpp.
TEST_F(ProgramTest, TheWindowAndItsControlsAreAsTheSystemMadeThem) {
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
