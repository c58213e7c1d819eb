// SPDX-License-Identifier: MIT
// The program against what comes from outside it while the gas runs: the X server going
// away, the signals that ask a program to end, a click on the window that has not the
// focus, and the window manager minimising and restoring it in a burst.
#include "tests/e2e/murvel_scenarios_support.h"
#include "tests/e2e/picture_support.h"
#include "tests/e2e/processes_support.h"
#include "tests/e2e/window_watch_support.h"
#include "tests/e2e/x_desktop_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

// After gtest: Xlib's macros (None, Bool) would rename gtest's own names.
#include <X11/Xlib.h>

namespace fs = std::filesystem;

namespace e2e {
namespace {

// A busy thread on every core for as long as it lives, the load under which the program
// must still behave; ended and joined however the test leaves, a failed assertion too.
class BusyCores {
  public:
    BusyCores() {
        for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i)
            threads_.emplace_back([this] {
                volatile unsigned long spin = 0;
                while (busy_.load(std::memory_order_relaxed))
                    spin = spin + 1;
            });
    }
    ~BusyCores() {
        busy_.store(false);
        for (std::thread& t : threads_)
            t.join();
    }
    BusyCores(const BusyCores&) = delete;
    BusyCores& operator=(const BusyCores&) = delete;

  private:
    std::atomic<bool> busy_{true};
    std::vector<std::thread> threads_;
};

// One desktop, and on it one Murvel at a time or several side by side.
class Outside : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::string(MURVEL_E2E_ARTIFACTS) + "/" + TestName();
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        std::string why = desktop_.Start(dir_, 1024, 768);
        ASSERT_TRUE(why.empty()) << "no X desktop for the test: " << why;
    }

    void TearDown() override {
        if (HasFailure()) {
            if (auto s = desktop_.Screenshot())
                SavePng(*s, dir_ + "/at-failure-screen.png");
            std::cout << "[ e2e ] screenshots and logs of this test: " << dir_ << std::endl;
        }
        EndAll();
    }

    // Starts a Murvel as a user does (the default display), its output in murvel-<n>.log.
    pid_t StartMurvel() {
        SpawnOptions shown;
        shown.env = desktop_.Env();
        shown.env["MURVEL_DISPLAY"] = std::nullopt;
        shown.env["MURVEL_DUMP_DIR"] = std::nullopt;
        shown.env["LC_ALL"] = "C";
        shown.log_path = LogOf(++started_);
        return Spawn({MURVEL_PROGRAM}, shown);
    }
    std::string LogOf(int n) const { return dir_ + "/murvel-" + std::to_string(n) + ".log"; }

    // The picture a window settles on at start: the vessel as it must look, the same in two
    // screenshots in a row.
    ::testing::AssertionResult Settled(WindowWatch& w, Picture* start) {
        Picture previous;
        return w.WaitFor("the starting picture, settled", [&](const Picture& p) {
            for (const Probe& probe : kVesselProbes)
                if (p.at(probe.at.x, probe.at.y) != probe.colour)
                    return false;
            const bool same = p == previous;
            previous = p;
            *start = p;
            return same;
        });
    }

    // One Murvel, found, settled and running (Visible is checked at start).
    void StartRunning(pid_t* program, Picture* start) {
        *program = StartMurvel();
        watch_.emplace(desktop_, dir_);
        ASSERT_TRUE(watch_->Find(*program, kTitleRegex)) << "murvel's log: " << LogOf(started_);
        ASSERT_TRUE(Settled(*watch_, start));
        ASSERT_TRUE(watch_->Click(kGoButton));
        ASSERT_TRUE(Moves(*watch_, "the gas moving after Go", *start));
    }

    std::string dir_;
    Desktop desktop_;
    int started_ = 0;
    std::optional<WindowWatch> watch_;
};

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The X server ends under the running, drawing program: it says so in one line of its own
// and ends with exit code 1, having stopped its worker before anything the worker uses is
// taken away. Once is no proof for an ending that crashed in some runs and not in others, so
// it is done a few times over, each on a new server.
class DisplayLost : public Outside {};

TEST_F(DisplayLost, WhileRunningEndsWithOneLineOfItsOwnAndExitCodeOne) {
    constexpr int kRuns = 4;
    for (int run = 1; run <= kRuns; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        if (run > 1) {
            desktop_.Stop();
            std::string why = desktop_.Start(dir_, 1024, 768);
            ASSERT_TRUE(why.empty()) << "no X desktop for the test: " << why;
        }
        pid_t murvel = -1;
        Picture start;
        ASSERT_NO_FATAL_FAILURE(StartRunning(&murvel, &start));
        desktop_.EndServer();
        auto e = WaitExit(murvel, kLimit);
        ASSERT_TRUE(e) << "murvel still runs " << kLimit.count() << " s after its X server ended";
        EXPECT_TRUE(e->exited && e->code == 1) << e->Describe();
        const std::string said = Contents(LogOf(started_));
        EXPECT_EQ(said.rfind("murvel: the display was lost", 0), 0u) << said;
        EXPECT_EQ(said.find('\n'), said.size() - 1) << "more than one line: " << said;
    }
}

// Another X client destroys the program's window while the gas runs (as a misbehaving tool
// or a window manager's bug could): the X server answers the program's next request on the
// window with an error. It reaches the program's own handler, never Xlib's, which would call
// exit() under the worker; the program ends with one line saying what happened and exit
// code 1, by no signal. Done a number of times, each at another moment of the run.
class DestroyedWindow : public Outside {};

TEST_F(DestroyedWindow, ByAnotherClientWhileRunningEndsWithOneLineAndExitCodeOne) {
    constexpr int kRuns = 10;
    Display* other = XOpenDisplay(desktop_.display().c_str());
    ASSERT_NE(other, nullptr) << "cannot reach " << desktop_.display();
    for (int run = 1; run <= kRuns; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        pid_t murvel = -1;
        Picture start;
        ASSERT_NO_FATAL_FAILURE(StartRunning(&murvel, &start));
        // 0.1 s to 0.9 s into the run, a different moment each time.
        std::this_thread::sleep_for(std::chrono::milliseconds(100 + (run * 83) % 800));
        const Window window = Window(std::stoul(watch_->window(), nullptr, 0));
        XDestroyWindow(other, window);
        XSync(other, False);
        auto e = WaitExit(murvel, kLimit);
        ASSERT_TRUE(e) << "murvel still runs " << kLimit.count() << " s after its window went";
        EXPECT_TRUE(e->exited && e->code == 1) << e->Describe();
        const std::string said = Contents(LogOf(started_));
        EXPECT_EQ(said.rfind("murvel: the window was destroyed by another program (", 0), 0u)
            << said;
        EXPECT_EQ(said.find('\n'), said.size() - 1) << "more than one line: " << said;
    }
    XCloseDisplay(other);
}

// Another client has the X server close the program's connection (xdotool windowkill, as
// xkill does) while the gas runs: the server is still there, so the one line says that the
// connection was closed, not that the server went away; exit code 1.
TEST_F(DestroyedWindow, ItsConnectionKilledByAnotherClientIsSaidAsSuch) {
    pid_t murvel = -1;
    Picture start;
    ASSERT_NO_FATAL_FAILURE(StartRunning(&murvel, &start));
    ASSERT_TRUE(desktop_.Tool({"xdotool", "windowkill", watch_->window()}).ok());
    auto e = WaitExit(murvel, kLimit);
    ASSERT_TRUE(e) << "murvel still runs " << kLimit.count() << " s after its connection went";
    EXPECT_TRUE(e->exited && e->code == 1) << e->Describe();
    const std::string said = Contents(LogOf(started_));
    EXPECT_EQ(said.rfind("murvel: the display was lost (the X server at ", 0), 0u) << said;
    EXPECT_NE(said.find("closed the program's connection"), std::string::npos) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << "more than one line: " << said;
}

// The box's shortcut menu opened by Shift+F10 and dismissed with Escape, 100 times in a
// row, with a busy thread on every core (the box takes input only while the gas stands, as
// at start). Each wake-up of the window thread is sent by SDL, on a connection of its own,
// to the window the thread waits on, which may be the menu that has just closed: the X
// server's error on it is expected and ignored, so the program runs on, and says nothing.
class MenuUnderLoad : public Outside {};

TEST_F(MenuUnderLoad, AHundredMenusOpenedAndDismissedLeaveTheProgramRunning) {
    constexpr int kMenus = 100;
    const pid_t murvel = StartMurvel();
    watch_.emplace(desktop_, dir_);
    ASSERT_TRUE(watch_->Find(murvel, kTitleRegex)) << "murvel's log: " << LogOf(started_);
    Picture start;
    ASSERT_TRUE(Settled(*watch_, &start));
    std::optional<BusyCores> load(std::in_place);
    // Into the box, then its menu by Shift+F10, dismissed with Escape: one xdotool for all
    // of them, a menu every 60 ms or so, as fast as a hand could.
    ASSERT_TRUE(watch_->Click(kDivisorBox));
    std::vector<std::string> rounds{"xdotool"};
    for (int i = 0; i < kMenus; ++i)
        for (const char* word :
             {"key", "shift+F10", "sleep", "0.03", "key", "Escape", "sleep", "0.03"})
            rounds.push_back(word);
    const bool sent = desktop_.Tool(rounds, Seconds(120)).ok();
    load.reset();
    ASSERT_TRUE(sent) << "xdotool failed";
    // The menus came and went: the last one, opened once more, is on the screen.
    ASSERT_TRUE(desktop_.Keys({"shift+F10"}));
    const Rect under{100, 170, 140, 200};
    EXPECT_TRUE(watch_->WaitForPlace("a menu after the hundred", under, start, false));
    // A last Escape for a menu that opened after its Escape had come.
    ASSERT_TRUE(desktop_.Keys({"Escape"}));
    SleepFor(kWatchStep);
    EXPECT_FALSE(Ended(murvel)) << "murvel's log: " << Contents(LogOf(started_));
    EXPECT_EQ(Contents(LogOf(started_)), "");
    // Still answering: Go starts the gas.
    ASSERT_TRUE(watch_->Click(kGoButton));
    EXPECT_TRUE(watch_->WaitForPlace("Go to read Stop", kGoCaption, start, false));
}

// The program started again and again with a busy thread on every core, as on a loaded
// machine: each start shows its window within 10 s, and each closes on SIGTERM. A start
// that shows none is kept as a screenshot and the program's log. MURVEL_E2E_STARTS sets how
// many (200 unless told).
class ManyStarts : public Outside {};

TEST_F(ManyStarts, EachStartUnderLoadShowsItsWindowWithinTenSeconds) {
    int starts = 200;
    if (const char* given = std::getenv("MURVEL_E2E_STARTS"))
        starts = std::max(1, std::atoi(given));
    BusyCores load;
    int without = 0;
    for (int n = 1; n <= starts && without < 3; ++n) {
        const pid_t murvel = StartMurvel();
        WindowWatch w(desktop_, dir_);
        if (!w.Find(murvel, kTitleRegex, Seconds(10))) {
            ++without;
            if (auto s = desktop_.Screenshot())
                SavePng(*s, dir_ + "/start-" + std::to_string(n) + "-without-a-window.png");
            ADD_FAILURE() << "start " << n
                          << " showed no window within 10 s; its log: " << LogOf(started_);
        }
        kill(murvel, SIGTERM);
        auto e = WaitExit(murvel, kLimit);
        EXPECT_TRUE(e) << "start " << n << " still runs after SIGTERM";
        if (!e)
            kill(murvel, SIGKILL);
    }
}

// SIGTERM, SIGINT and SIGHUP close the running program as closing its window does: the
// worker ends first, and the program ends promptly with exit code 0.
struct StopSignal {
    const char* name;
    int number;
};
void PrintTo(const StopSignal& s, std::ostream* out) {
    *out << s.name;
}

class Signalled : public Outside, public ::testing::WithParamInterface<StopSignal> {};

TEST_P(Signalled, WhileRunningClosesAsTheWindowsCloseDoes) {
    pid_t murvel = -1;
    Picture start;
    ASSERT_NO_FATAL_FAILURE(StartRunning(&murvel, &start));
    ASSERT_EQ(kill(murvel, GetParam().number), 0);
    const auto sent = Clock::now();
    auto e = WaitExit(murvel, kLimit);
    const Seconds after = Clock::now() - sent;
    ASSERT_TRUE(e) << "murvel still runs " << kLimit.count() << " s after " << GetParam().name;
    std::cout << "[ e2e ] murvel ended " << after.count() << " s after " << GetParam().name
              << std::endl;
    EXPECT_TRUE(e->exited && e->code == 0) << e->Describe();
    EXPECT_EQ(Contents(LogOf(started_)), "");
    EXPECT_TRUE(desktop_.FindWindows(kTitleRegex).empty());
}

INSTANTIATE_TEST_SUITE_P(Signals, Signalled,
                         ::testing::Values(StopSignal{"SIGTERM", SIGTERM},
                                           StopSignal{"SIGINT", SIGINT},
                                           StopSignal{"SIGHUP", SIGHUP}),
                         [](const ::testing::TestParamInfo<StopSignal>& info) {
                             return std::string(info.param.name + 3);
                         });

// Two windows side by side. A click on a control of the window without the focus activates
// that window and, as on Win32, reaches the control too: each click below is on the other
// window than the last.
class TwoWindows : public Outside {
  protected:
    std::string Active() const {
        std::string id = desktop_.Tool({"xdotool", "getactivewindow"}).out;
        while (!id.empty() && (id.back() == '\n' || id.back() == ' '))
            id.pop_back();
        return id;
    }
};

TEST_F(TwoWindows, TheClickThatActivatesAWindowPressesItsButton) {
    pid_t first = StartMurvel();
    WindowWatch left(desktop_, dir_);
    ASSERT_TRUE(left.Find(first, kTitleRegex)) << "murvel's log: " << LogOf(1);
    ASSERT_TRUE(
        desktop_.Tool({"xdotool", "windowmove", "--sync", left.window(), "20", "150"}).ok());

    pid_t second = StartMurvel();
    std::vector<std::string> ids;
    ASSERT_TRUE(PollUntil(
        [&] {
            ids = desktop_.FindWindows(kTitleRegex);
            return ids.size() == 2 || Ended(second);
        },
        kLimit))
        << "no second window; murvel's log: " << LogOf(2);
    ASSERT_EQ(ids.size(), 2u) << "murvel's log: " << LogOf(2);
    WindowWatch right(desktop_, dir_);
    right.Watch(ids[0] == left.window() ? ids[1] : ids[0]);
    ASSERT_TRUE(
        desktop_.Tool({"xdotool", "windowmove", "--sync", right.window(), "540", "150"}).ok());

    Picture start_left, start_right;
    ASSERT_TRUE(Settled(left, &start_left));
    ASSERT_TRUE(Settled(right, &start_right));
    ASSERT_TRUE(desktop_.Tool({"xdotool", "windowactivate", "--sync", right.window()}).ok());
    ASSERT_TRUE(PollUntil([&] { return Active() == right.window(); }, kLimit));

    struct Step {
        WindowWatch& window;
        const Picture& start;
        bool reads_go_after; // the button's caption once the click has pressed it
        const char* what;
    };
    const Step steps[] = {
        {left, start_left, false, "Go on the left window to read Stop"},
        {right, start_right, false, "Go on the right window to read Stop"},
        {left, start_left, true, "Stop on the left window to read Go again"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        ASSERT_NE(Active(), s.window.window()) << "the window clicked has the focus already";
        ASSERT_TRUE(s.window.Click(kGoButton));
        EXPECT_TRUE(PollUntil([&] { return Active() == s.window.window(); }, kLimit))
            << "the click did not activate the window";
        EXPECT_TRUE(s.window.WaitForPlace(s.what, kGoCaption, s.start, s.reads_go_after));
    }
    EXPECT_TRUE(Moves(right, "the right window's gas moving", start_right));
    EXPECT_FALSE(Ended(first));
    EXPECT_FALSE(Ended(second));
}

// The window manager minimises and restores the running program's window 200 times in one
// burst. The window thread meets the window as it is afterwards, not every state it passed
// through (each costs it a resize of 50 ms), so a click after the burst is answered as
// promptly as any: the bound here is far above an ordinary answer (a fraction of a second)
// and far below what answering every state of the burst took (many seconds).
class StateBurst : public Outside {};

TEST_F(StateBurst, AfterTwoHundredMinimiseRestoreCyclesAClickIsAnsweredPromptly) {
    constexpr int kCycles = 200;
    constexpr Seconds kPrompt{3};
    pid_t murvel = -1;
    Picture start;
    ASSERT_NO_FATAL_FAILURE(StartRunning(&murvel, &start));
    const std::string w = watch_->window();
    std::vector<std::string> burst{"xdotool"};
    for (int i = 0; i < kCycles; ++i)
        for (const char* command : {"windowminimize", "windowactivate"}) {
            burst.push_back(command);
            burst.push_back(w);
        }
    ASSERT_TRUE(desktop_.Tool(burst, Seconds(120)).ok()) << "the burst failed; see tools.log";
    ASSERT_TRUE(PollUntil(
        [&] {
            WindowPlace p = watch_->Place();
            return p.viewable && !p.iconic;
        },
        kLimit))
        << "the window did not come back after the burst";

    Picture before = watch_->Client();
    ASSERT_FALSE(before.empty());
    ASSERT_TRUE(watch_->Click(kVisibleBox));
    const auto clicked = Clock::now();
    ASSERT_TRUE(watch_->WaitForPlace("Visible to lose its mark", kCheckMark, before, false));
    const Seconds after = Clock::now() - clicked;
    std::cout << "[ e2e ] the click on Visible took effect " << after.count()
              << " s after it, following the burst" << std::endl;
    EXPECT_LT(after.count(), kPrompt.count());
    EXPECT_FALSE(Ended(murvel));
}

} // namespace
} // namespace e2e
