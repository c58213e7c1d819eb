// SPDX-License-Identifier: MIT
// What user32 asks of every display backend, run on each one of display::Backends(): the
// SDL display on SDL's offscreen video driver, the headless and the null display as they
// are. A new backend listed there is held to the same cases with no line added here.
#include "platform/win32_subset/display.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

std::string NameOf(const ::testing::TestParamInfo<const display::Backend*>& info) {
    return info.param->name;
}

class DisplayContract : public ::testing::TestWithParam<const display::Backend*> {
  protected:
    // Each backend is started once per process, as the program starts the one it chooses.
    static bool Started(const display::Backend& b, std::string* why) {
        auto it = started_.find(b.name);
        if (it == started_.end()) {
            // The SDL display needs no screen on SDL's offscreen driver.
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
            std::string error;
            const bool ok = b.init(&error);
            it = started_.emplace(b.name, std::make_pair(ok, error)).first;
        }
        *why = it->second.second;
        return it->second.first;
    }
    // SDL is left as the other SDL tests of this process expect to find it: not started.
    static void TearDownTestSuite() {
        if (started_.count("sdl") && started_["sdl"].first)
            SDL_Quit();
        started_.clear();
        unsetenv("SDL_VIDEODRIVER");
    }
    void SetUp() override {
        std::string why;
        if (!Started(B(), &why)) {
            if (std::string(B().name) == "sdl")
                GTEST_SKIP() << "SDL's offscreen driver did not open: " << why;
            FAIL() << "the " << B().name << " display did not start: " << why;
        }
        // Nothing left over from a case before: no wake owed, no event queued.
        B().wait(0);
        display::Event e;
        for (int i = 0; i < 10000 && B().poll_event(&e); ++i) {
        }
    }
    void TearDown() override {
        for (void* w : windows_)
            B().close_window(w);
    }
    const display::Backend& B() const { return *GetParam(); }
    void* Open(uintptr_t tag, int width, int height, const char* caption) {
        void* w = B().open_window(tag, RECT{10, 20, 10 + width + 8, 20 + height + 30}, width,
                                  height, caption, nullptr);
        if (w)
            windows_.push_back(w);
        return w;
    }
    void Close(void* w) {
        std::erase(windows_, w);
        B().close_window(w);
    }
    // Drains the events of the window system (a window just shown has a few on some).
    void Drain() {
        display::Event e;
        for (int i = 0; i < 10000 && B().poll_event(&e); ++i) {
        }
    }
    std::vector<void*> windows_;
    static inline std::map<std::string, std::pair<bool, std::string>> started_;
};

TEST_P(DisplayContract, IsFoundByItsNameAndFillsEveryEntry) {
    EXPECT_EQ(display::FindBackend(B().name), &B());
    EXPECT_NE(B().init, nullptr);
    EXPECT_NE(B().open_window, nullptr);
    EXPECT_NE(B().close_window, nullptr);
    EXPECT_NE(B().set_caption, nullptr);
    EXPECT_NE(B().set_state, nullptr);
    EXPECT_NE(B().present, nullptr);
    EXPECT_NE(B().poll_event, nullptr);
    EXPECT_NE(B().wait, nullptr);
    EXPECT_NE(B().wake, nullptr);
    EXPECT_NE(B().screen_size, nullptr);
    EXPECT_NE(B().set_clipboard, nullptr);
    EXPECT_NE(B().get_clipboard, nullptr);
    const SIZE screen = B().screen_size();
    EXPECT_GT(screen.cx, 0);
    EXPECT_GT(screen.cy, 0);
}

// A wake before the wait is kept for it, a wake from another thread ends a wait under way,
// thousands of wakes cost one return, and with no wake a wait waits: it does not spin.
TEST_P(DisplayContract, AWakeIsNeverLostAndAWaitWithoutOneWaits) {
    B().wake();
    auto t0 = Clock::now();
    B().wait(10000);
    EXPECT_LT(SecondsSince(t0), 5.0) << "a wake before the wait was lost";
    Drain(); // what the wake left in the window system's queue, if anything

    t0 = Clock::now();
    std::thread waker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        B().wake();
    });
    B().wait(10000);
    waker.join();
    EXPECT_LT(SecondsSince(t0), 5.0) << "a wake during the wait was lost";
    Drain();

    for (int i = 0; i < 5000; ++i)
        B().wake();
    t0 = Clock::now();
    B().wait(10000);
    EXPECT_LT(SecondsSince(t0), 5.0) << "thousands of wakes were lost";
    Drain();

    // Waits of 100 ms for 400 ms: four returns, and a few more for what a window system may
    // have left queued, not the thousands of a wait that returns at once.
    int returns = 0;
    t0 = Clock::now();
    while (SecondsSince(t0) < 0.4) {
        B().wait(100);
        Drain();
        ++returns;
    }
    EXPECT_LE(returns, 8) << "a wait with nothing pending and no wake returned at once";
}

// Windows open, take captions and states, are presented in full, in part, partly outside
// their surface and not at all, and close, each by its own pointer.
TEST_P(DisplayContract, WindowsOpenArePresentedAndCloseEachByItsOwnPointer) {
    void* a = Open(0x51, 40, 30, "First \xE9");
    void* b = Open(0x52, 20, 10, "Second");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    w32::Surface s;
    s.width = 40;
    s.height = 30;
    s.pixels.assign(40 * 30, 0x00336699u);
    for (display::WindowState state :
         {display::WindowState::Normal, display::WindowState::Minimized,
          display::WindowState::Normal})
        B().set_state(a, state);
    B().set_caption(a, "Renamed");
    B().present(a, s, RECT{0, 0, 40, 30});
    B().present(a, s, RECT{5, 7, 15, 12});
    B().present(a, s, RECT{35, 25, 60, 50});
    B().present(a, s, RECT{3, 3, 3, 3});
    Close(b);
    B().set_state(a, display::WindowState::Hidden);
    Close(a);
    // Events of the closed windows may still come; they name one of the two tags.
    display::Event e;
    for (int i = 0; i < 10000 && B().poll_event(&e); ++i)
        EXPECT_TRUE(e.window == 0x51 || e.window == 0x52) << e.window;
}

TEST_P(DisplayContract, TheClipboardGivesBackTheTextItWasGiven) {
    for (const std::string text : {"Murvel", "pV = nRT \xE2\x80\x94 caf\xC3\xA9", ""}) {
        ASSERT_TRUE(B().set_clipboard(text)) << text;
        EXPECT_EQ(B().get_clipboard(), text);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryBackend, DisplayContract,
                         ::testing::ValuesIn(display::Backends().begin(),
                                             display::Backends().end()),
                         NameOf);

// The null display shows nothing and reports each call it was asked, one line each.
TEST(NullDisplay, ReportsEveryCallItIsAskedOneLineEach) {
    const display::Backend& null = *display::FindBackend("null");
    const std::string log = ::testing::TempDir() + "murvel-null-" + std::to_string(::getpid());
    std::remove(log.c_str());
    setenv("MURVEL_NULL_LOG", log.c_str(), 1);
    std::string why;
    ASSERT_TRUE(null.init(&why)) << why;
    void* w = null.open_window(0x2a, RECT{1, 2, 50, 60}, 40, 30, "Gas", nullptr);
    ASSERT_NE(w, nullptr);
    null.set_state(w, display::WindowState::Normal);
    null.set_caption(w, "Gas, running");
    w32::Surface s;
    s.width = 40;
    s.height = 30;
    s.pixels.assign(40 * 30, 0);
    null.present(w, s, RECT{0, 0, 40, 30});
    null.set_clipboard("abc");
    null.close_window(w);
    unsetenv("MURVEL_NULL_LOG");
    void* w2 = null.open_window(0x2b, RECT{0, 0, 10, 10}, 10, 10, "", nullptr);
    ASSERT_NE(w2, nullptr);
    null.set_caption(w2, "unreported"); // no report file named: nothing is written
    null.close_window(w2);
    std::ifstream in(log);
    std::stringstream got;
    got << in.rdbuf();
    std::remove(log.c_str());
    EXPECT_EQ(got.str(), "init\n"
                         "open_window 0x2a frame 1,2,50,60 client 40x30 caption \"Gas\" icon no\n"
                         "set_state 0x2a normal\n"
                         "set_caption 0x2a \"Gas, running\"\n"
                         "present 0x2a surface 40x30 changed 0,0,40,30\n"
                         "set_clipboard 3 bytes\n"
                         "close_window 0x2a\n");
}

} // namespace
