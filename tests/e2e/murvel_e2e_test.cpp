// SPDX-License-Identifier: MIT
// The finished program as a person meets it: the built murvel on an X server of its own with
// a window manager, found by its title, driven with the pointer and the keyboard, and judged
// by screenshots of its window. The picture it must show at start comes from the same
// program on the headless display, which draws through no X server at all.
#include "tests/e2e/murvel_scenarios_support.h"
#include "tests/e2e/picture_support.h"
#include "tests/e2e/processes_support.h"
#include "tests/e2e/weston_support.h"
#include "tests/e2e/window_watch_support.h"
#include "tests/e2e/x_desktop_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>

namespace fs = std::filesystem;

namespace e2e {
namespace {

class MurvelOnX : public ::testing::Test {
  protected:
    void SetUp() override {
        // The headless run goes on while the desktop starts.
        const pid_t headless_run = StartHeadlessRun();

        std::string why = desktop_.Start(dir_, 1024, 768);
        ASSERT_TRUE(why.empty()) << "no X desktop for the test: " << why;
        ASSERT_NO_FATAL_FAILURE(BeforeProgram());

        murvel_ = StartShown(desktop_.Env());

        ASSERT_NO_FATAL_FAILURE(ReadHeadlessStart(headless_run));
        shown_.emplace(desktop_, dir_);
        ASSERT_TRUE(shown_->Find(murvel_, kTitleRegex))
            << "murvel's log: " << dir_ << "/murvel.log";
    }

    // The desktop is up and the program not yet started: what a test sets up for it.
    virtual void BeforeProgram() {}

    // A fresh folder for the test's pictures and logs, and in it the program's run on the
    // headless display, whose starting picture the shown one is held against.
    pid_t StartHeadlessRun() {
        dir_ = std::string(MURVEL_E2E_ARTIFACTS) + "/" + TestName();
        fs::remove_all(dir_);
        fs::create_directories(dir_ + "/headless");
        SpawnOptions headless;
        headless.env = {{"MURVEL_DISPLAY", "headless"},
                        {"MURVEL_DUMP_DIR", dir_ + "/headless"},
                        {"LC_ALL", "C"}};
        headless.log_path = dir_ + "/murvel-headless.log";
        return Spawn({MURVEL_PROGRAM}, headless);
    }

    // The program on the desktop whose environment is `env`, on the default display as a
    // user starts it, its output in murvel.log.
    pid_t StartShown(EnvChanges env) {
        SpawnOptions shown;
        shown.env = std::move(env);
        shown.env["MURVEL_DISPLAY"] = std::nullopt;
        shown.env["MURVEL_DUMP_DIR"] = std::nullopt;
        shown.env["LC_ALL"] = "C";
        // Scale 1 unless a test says otherwise, whatever the test's own desktop says.
        shown.env["MURVEL_SCALE"] = std::nullopt;
        shown.env["GDK_SCALE"] = std::nullopt;
        for (const auto& [name, value] : program_env_)
            shown.env[name] = value;
        shown.log_path = dir_ + "/murvel.log";
        return Spawn({MURVEL_PROGRAM}, shown);
    }

    void TearDown() override {
        if (HasFailure()) {
            if (auto s = desktop_.Screenshot())
                SavePng(*s, dir_ + "/at-failure-screen.png");
            std::cout << "[ e2e ] screenshots and logs of this test: " << dir_ << std::endl;
        }
        EndAll();
    }

    // The headless display saves every picture it presents. The program first shows its
    // window with the vessel's background only, and the finished starting picture comes
    // with the first paint right after; so the last picture, once no more come, is the one
    // the window must show.
    void ReadHeadlessStart(pid_t run) {
        const std::string frames = dir_ + "/headless";
        auto count = [&] {
            size_t n = 0;
            for (const auto& e : fs::directory_iterator(frames))
                n += e.path().extension() == ".png";
            return n;
        };
        size_t seen = 0;
        auto quiet_since = Clock::now();
        bool settled = PollUntil(
            [&] {
                size_t n = count();
                if (n != seen) {
                    seen = n;
                    quiet_since = Clock::now();
                }
                return n > 0 && Clock::now() - quiet_since > Seconds(2);
            },
            Seconds(60));
        auto ended = Ended(run);
        End(run);
        ASSERT_FALSE(ended) << "murvel on the headless display ended by itself: "
                            << ended->Describe() << "; log in " << dir_;
        ASSERT_TRUE(settled) << "the headless display showed no settled picture; see " << frames;
        char name[32];
        std::snprintf(name, sizeof name, "/frame-%06zu.png", seen);
        auto p = LoadPng(frames + name);
        ASSERT_TRUE(p) << "cannot read " << frames << name;
        start_ = *p;
    }

    std::string dir_;
    Desktop desktop_;
    // What a test adds to the program's environment.
    EnvChanges program_env_;
    pid_t murvel_ = -1;
    Picture start_;
    std::optional<WindowWatch> shown_;
};

// The control strip's background: the system's button face colour, as our subset gives it.
constexpr uint32_t kButtonFace = 0xF0F0F0;

TEST_F(MurvelOnX, StartsWithTheVesselAndTheGasInTheirStartingPlaces) {
    ASSERT_TRUE(shown_->WaitForPicture("the starting picture", start_));
    EXPECT_EQ(desktop_.Title(shown_->window()), kTitle);

    // What a person would point at, read off the screen itself.
    std::vector<Probe> probes{{"the control strip", {5, 300}, kButtonFace}};
    probes.insert(probes.end(), kVesselProbes.begin(), kVesselProbes.end());
    Picture p = shown_->Client();
    ASSERT_FALSE(p.empty());
    for (const Probe& probe : probes)
        EXPECT_EQ(Hex(p.at(probe.at.x, probe.at.y)), Hex(probe.colour))
            << probe.what << " at (" << probe.at.x << ", " << probe.at.y << ")";

    // A minimise and a close button and nothing to size or maximise it with: what the window
    // manager allows it, and what the program asked for in the Motif hints (flags: functions
    // and decorations; functions 0x2c: move, minimise, close).
    ToolResult props = desktop_.Tool({"xprop", "-id", shown_->window(), "-notype",
                                      "_NET_WM_ALLOWED_ACTIONS", "_MOTIF_WM_HINTS"});
    for (const char* allowed :
         {"_NET_WM_ACTION_MOVE", "_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_CLOSE"})
        EXPECT_NE(props.out.find(allowed), std::string::npos) << allowed << " in " << props.out;
    for (const char* refused :
         {"_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"})
        EXPECT_EQ(props.out.find(refused), std::string::npos) << refused << " in " << props.out;
    EXPECT_NE(props.out.find("_MOTIF_WM_HINTS = 0x3, 0x2c,"), std::string::npos) << props.out;

    // The window's icon in three sizes, so that a dock or Alt+Tab need not enlarge 16 pixels
    // (xprop prints each picture of _NET_WM_ICON under its size).
    ToolResult icon = desktop_.Tool({"xprop", "-id", shown_->window(), "_NET_WM_ICON"});
    for (const char* size : {"Icon (16 x 16)", "Icon (32 x 32)", "Icon (48 x 48)"})
        EXPECT_NE(icon.out.find(size), std::string::npos) << size << " in _NET_WM_ICON";

    // The window manager framed it; the framed window is the picture of the program.
    WindowPlace place = shown_->Place();
    ASSERT_TRUE(place.frame);
    EXPECT_GT(place.client.top, place.frame->top) << "no title bar above the client area";
    // Centred as a window of 450 x 350 on this 1024 x 768 screen: the corner of its frame.
    EXPECT_EQ(place.frame->left, (1024 - kWindowWidth) / 2);
    EXPECT_EQ(place.frame->top, (768 - kWindowHeight) / 2);
    ASSERT_FALSE(shown_->last_screen().empty());
    SavePng(shown_->last_screen().Cut(*place.frame), dir_ + "/window.png");
}

TEST_F(MurvelOnX, GoRunsStopFreezesAndResetBringsTheStartBack) {
    GoRunsStopFreezesAndResetBringsTheStartBack(*shown_, start_);
}

TEST_F(MurvelOnX, NothingIsDrawnWhileVisibleIsOff) {
    NothingIsDrawnWhileVisibleIsOff(*shown_, start_);
}

TEST_F(MurvelOnX, DivisorsThatAreNoNumberAboveZeroStartNothing) {
    DivisorsThatAreNoNumberAboveZeroStartNothing(*shown_, start_);
}

// Activated again, the window takes the keyboard focus itself, as under Wine: the Reset
// button's dotted focus frame (three pixels inside its edges, on the subset's button face)
// is gone after the restore.
TEST_F(MurvelOnX, MinimisedAndRestoredTheWindowShowsItsPictureAgain) {
    constexpr Rect kResetFocusFrame{13, 15, 82, 34};
    MinimisedAndRestoredTheWindowShowsItsPictureAgain(
        *shown_, start_, {WithoutFocusFrame(start_, kResetFocusFrame, 0xF0F0F0)});
}

class ClosedWhileRunning : public MurvelOnX, public ::testing::WithParamInterface<CloseWay> {};

TEST_P(ClosedWhileRunning, EndsWithExitCodeZero) {
    ClosedWhileRunningEndsWithExitCodeZero(*shown_, start_, murvel_, GetParam(), kLimit);
}

INSTANTIATE_TEST_SUITE_P(ThroughTheWindowManager, ClosedWhileRunning,
                         ::testing::ValuesIn(CloseWays()),
                         [](const ::testing::TestParamInfo<CloseWay>& info) {
                             return std::string(info.param.name);
                         });

// A high-DPI desktop, said the ways a user's desktop says it, or overridden by the user: the
// window shows every pixel of the program's picture as a 2 x 2 block, and the program reads
// the pointer in its own pixels.
struct HighDpi {
    const char* name;
    const char* x_resources; // loaded with xrdb before the program starts; null for none
    EnvChanges env;
};
void PrintTo(const HighDpi& h, std::ostream* out) {
    *out << h.name;
}

// `p` with every pixel an s x s block.
Picture Enlarged(const Picture& p, int s) {
    Picture big;
    big.width = p.width * s;
    big.height = p.height * s;
    for (int y = 0; y < big.height; ++y)
        for (int x = 0; x < big.width; ++x)
            big.pixels.push_back(p.at(x / s, y / s));
    return big;
}

// Every 2 x 2 block of `p` one colour; the picture of one pixel for each block.
std::optional<Picture> Halved(const Picture& p) {
    if (p.width % 2 || p.height % 2)
        return std::nullopt;
    Picture half;
    half.width = p.width / 2;
    half.height = p.height / 2;
    for (int y = 0; y < p.height; y += 2)
        for (int x = 0; x < p.width; x += 2) {
            uint32_t c = p.at(x, y);
            if (p.at(x + 1, y) != c || p.at(x, y + 1) != c || p.at(x + 1, y + 1) != c)
                return std::nullopt;
            half.pixels.push_back(c);
        }
    return half;
}

class AtScaleTwo : public MurvelOnX, public ::testing::WithParamInterface<HighDpi> {
  protected:
    void BeforeProgram() override {
        program_env_ = GetParam().env;
        if (!GetParam().x_resources)
            return;
        const std::string path = dir_ + "/Xresources";
        FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_TRUE(f);
        std::fputs(GetParam().x_resources, f);
        std::fclose(f);
        ASSERT_TRUE(desktop_.Tool({"xrdb", "-nocpp", "-merge", path}).ok())
            << "xrdb failed; see " << dir_ << "/tools.log";
    }

    // Waits until the window shows `want` enlarged twice, every block one colour.
    ::testing::AssertionResult WaitForEnlarged(const std::string& what, const Picture& want,
                                               const std::function<bool(const Picture&)>& done) {
        return shown_->WaitFor(what, [&](const Picture& p) {
            auto half = Halved(p);
            return half && half->width == want.width && half->height == want.height && done(*half);
        });
    }
};

TEST_P(AtScaleTwo, EveryPixelIsATwoByTwoBlockAndTheClickGoesWhereItIsShown) {
    WindowPlace place = shown_->Place();
    EXPECT_EQ(place.client.width(), 2 * start_.width);
    EXPECT_EQ(place.client.height(), 2 * start_.height);
    ASSERT_TRUE(place.frame);
    ASSERT_TRUE(WaitForEnlarged("the starting picture enlarged", start_,
                                [&](const Picture& half) { return half == start_; }));
    Picture shown = shown_->Client();
    EXPECT_EQ(shown.width, 888);
    EXPECT_EQ(shown.height, 650);
    SavePng(shown, dir_ + "/window-at-scale-2.png");

    // A click where Go is shown, twice as far into the window as the program has it.
    ASSERT_TRUE(desktop_.Click(place.client.left + 2 * kGoButton.x + 1,
                               place.client.top + 2 * kGoButton.y + 1));
    const Picture go = start_.Cut(kGoCaption), vessel = start_.Cut(kVessel);
    EXPECT_TRUE(
        WaitForEnlarged("Go to read Stop and the gas to move", start_, [&](const Picture& half) {
            return half.Cut(kGoCaption) != go && half.Cut(kVessel) != vessel;
        }));
    // Stop, and Reset: the starting picture again, still enlarged.
    ASSERT_TRUE(
        desktop_.Click(place.client.left + 2 * kGoButton.x, place.client.top + 2 * kGoButton.y));
    ASSERT_TRUE(WaitForEnlarged("Stop to read Go again", start_,
                                [&](const Picture& half) { return half.Cut(kGoCaption) == go; }));
    ASSERT_TRUE(desktop_.Click(place.client.left + 2 * kResetButton.x,
                               place.client.top + 2 * kResetButton.y));
    EXPECT_TRUE(WaitForEnlarged("Reset to bring the start back", start_,
                                [&](const Picture& half) { return half.Cut(kVessel) == vessel; }));
}

INSTANTIATE_TEST_SUITE_P(
    HighDpiDesktops, AtScaleTwo,
    ::testing::Values(HighDpi{"XftDpi192", "Xft.dpi: 192\n", {}},
                      HighDpi{"MurvelScale2", nullptr, {{"MURVEL_SCALE", "2"}}},
                      // The user's MURVEL_SCALE over a desktop that says 3.
                      HighDpi{
                          "MurvelScale2OverXftDpi288", "Xft.dpi: 288\n", {{"MURVEL_SCALE", "2"}}}),
    [](const ::testing::TestParamInfo<HighDpi>& info) { return std::string(info.param.name); });

// The program on a Wayland compositor through SDL's Wayland driver, with no X server to fall
// back to: weston shows the same starting picture as the X server does (both are held
// against the headless display's), and Go, Stop, Reset and the close work as on X. Weston
// places the window where it likes, so the window is found on the screen by its picture.
class MurvelOnWayland : public MurvelOnX {
  protected:
    static constexpr int kWidth = 1024, kHeight = 768;

    void SetUp() override {
        const pid_t headless_run = StartHeadlessRun();

        const int s = OutputScale();
        std::string why = desktop_.Start(dir_, kWidth * s, kHeight * s, /*window_manager=*/false);
        ASSERT_TRUE(why.empty()) << "no X server for weston: " << why;
        why = weston_.Start(desktop_, dir_, kWidth, kHeight, s);
        ASSERT_TRUE(why.empty()) << "no weston for the test: " << why;

        murvel_ = StartShown(weston_.Env());
        ASSERT_NO_FATAL_FAILURE(ReadHeadlessStart(headless_run));
    }

    void TearDown() override {
        MurvelOnX::TearDown();
        weston_.Stop();
    }

    virtual int OutputScale() const { return 1; }

    // The screen; the pointer is out of the way, on weston's panel (where each click leaves
    // it, and where the first screenshot's move puts it).
    std::optional<Picture> Screen() {
        if (!pointer_moved_)
            pointer_moved_ = desktop_.Tool({"xdotool", "mousemove", "1", "1"}).ok();
        return desktop_.Screenshot();
    }

    ::testing::AssertionResult FindStart() {
        std::optional<Picture> s;
        bool found = PollUntil(
            [&] {
                if (Ended(murvel_))
                    return true;
                s = Screen();
                return s && (client_ = FindPicture(*s, Enlarged(start_, OutputScale())));
            },
            kLimit);
        if (auto e = Ended(murvel_))
            return ::testing::AssertionFailure()
                   << "murvel ended: " << e->Describe() << "; log " << dir_ << "/murvel.log";
        if (!found) {
            if (s)
                SavePng(*s, dir_ + "/screen-without-the-start.png");
            return ::testing::AssertionFailure()
                   << "the starting picture, pixel for pixel, is nowhere on weston's screen; "
                   << dir_ << "/screen-without-the-start.png";
        }
        SavePng(*s, dir_ + "/screen-with-the-start.png");
        return ::testing::AssertionSuccess();
    }

    // Waits until the client area shows what `done` wants.
    ::testing::AssertionResult WaitFor(const std::string& what,
                                       const std::function<bool(const Picture&)>& done) {
        Picture last;
        const auto t0 = Clock::now();
        bool ok = PollUntil(
            [&] {
                auto s = Screen();
                if (!s)
                    return false;
                last = s->Cut(*client_);
                return !last.empty() && done(last);
            },
            kLimit);
        std::cout << "[ e2e ] " << what << ": " << Seconds(Clock::now() - t0).count() << " s"
                  << std::endl;
        if (ok)
            return ::testing::AssertionSuccess();
        SavePng(last, dir_ + "/last-" + std::to_string(++kept_) + ".png");
        return ::testing::AssertionFailure()
               << "waited " << kLimit.count() << " s for " << what << "; last picture in " << dir_
               << "/last-" << kept_ << ".png";
    }

    bool Click(Point at) {
        const int s = OutputScale();
        return desktop_.Click(client_->left + s * at.x, client_->top + s * at.y);
    }

    Weston weston_;
    std::optional<Rect> client_;
    bool pointer_moved_ = false;
    int kept_ = 0;
};

// Weston's output at scale 2: the window is 444 x 325 for the compositor, and its buffer
// 888 x 650, every 2 x 2 block of it one pixel of the program's picture.
class MurvelOnWaylandAtScaleTwo : public MurvelOnWayland {
  protected:
    int OutputScale() const override { return 2; }
};

TEST_F(MurvelOnWaylandAtScaleTwo, ShowsEveryPixelAsATwoByTwoBlockAndGoWhereItIsShown) {
    ASSERT_TRUE(FindStart());
    EXPECT_EQ(client_->width(), 888);
    EXPECT_EQ(client_->height(), 650);
    const Picture go = start_.Cut(kGoCaption);
    ASSERT_TRUE(Click(kGoButton));
    EXPECT_TRUE(WaitFor("Go to read Stop and the gas to move", [&](const Picture& p) {
        auto half = Halved(p);
        return half && half->Cut(kGoCaption) != go && half->Cut(kVessel) != start_.Cut(kVessel);
    }));
    ASSERT_TRUE(Click(kGoButton));
    EXPECT_TRUE(WaitFor("Stop to read Go again", [&](const Picture& p) {
        auto half = Halved(p);
        return half && half->Cut(kGoCaption) == go;
    }));
}

TEST_F(MurvelOnWayland, ShowsTheStartTakesClicksAndKeysAndClosesWithExitCodeZero) {
    ASSERT_TRUE(FindStart());
    const Picture go = start_.Cut(kGoCaption), vessel = start_.Cut(kVessel);

    ASSERT_TRUE(Click(kGoButton));
    EXPECT_TRUE(WaitFor("Go to read Stop and the gas to move", [&](const Picture& p) {
        return p.Cut(kGoCaption) != go && p.Cut(kVessel) != vessel;
    }));
    // Nothing waits for the gas to go on moving: a random start can jam under the piston
    // within a second; Go reading Stop says the worker runs.

    ASSERT_TRUE(Click(kGoButton));
    Picture stopped;
    ASSERT_TRUE(WaitFor("Stop to read Go again", [&](const Picture& p) {
        stopped = p;
        return p.Cut(kGoCaption) == go;
    }));
    // Stopped, the gas stands still.
    for (int i = 0; i < 4; ++i) {
        SleepFor(kWatchStep);
        auto s = Screen();
        ASSERT_TRUE(s);
        EXPECT_TRUE(s->Cut(*client_).Cut(kVessel) == stopped.Cut(kVessel))
            << "the gas moved after Stop";
    }

    ASSERT_TRUE(Click(kResetButton));
    EXPECT_TRUE(WaitFor("Reset to bring the start back",
                        [&](const Picture& p) { return p.Cut(kVessel) == vessel; }));

    // Keys reach the window: a divisor of 0, typed into the box, starts nothing; the start's
    // 150 typed back does.
    const Picture box = start_.Cut(kDivisorRect);
    ASSERT_TRUE(Click(kDivisorBox));
    ASSERT_TRUE(desktop_.Keys({"End", "BackSpace", "BackSpace", "BackSpace", "0"}));
    EXPECT_TRUE(WaitFor("the box to hold the typed 0",
                        [&](const Picture& p) { return p.Cut(kDivisorRect) != box; }));
    ASSERT_TRUE(Click(kGoButton));
    SleepFor(kWatch / 2);
    EXPECT_TRUE(WaitFor("the vessel to stay as at start after Go with 0",
                        [&](const Picture& p) { return p.Cut(kVessel) == vessel; }));
    EXPECT_TRUE(
        WaitFor("Go to still read Go", [&](const Picture& p) { return p.Cut(kGoCaption) == go; }));
    ASSERT_TRUE(Click(kDivisorBox));
    ASSERT_TRUE(desktop_.Keys({"End", "BackSpace", "1", "5", "0"}));
    ASSERT_TRUE(Click(kResetButton)); // the focus leaves the box, as at start
    EXPECT_TRUE(WaitFor("the box to hold the typed 150 as at start",
                        [&](const Picture& p) { return p.Cut(kDivisorRect) == box; }));

    // Closed while the gas runs, through the close button SDL's decorations draw at the
    // title bar's right end, above the client area's top-right corner.
    ASSERT_TRUE(Click(kGoButton));
    EXPECT_TRUE(WaitFor("Go to start the gas again",
                        [&](const Picture& p) { return p.Cut(kVessel) != vessel; }));
    ASSERT_TRUE(desktop_.Click(client_->right - 16, client_->top - 12));
    auto e = WaitExit(murvel_, kLimit);
    ASSERT_TRUE(e) << "murvel still runs " << kLimit.count() << " s after its close button";
    EXPECT_TRUE(e->exited && e->code == 0) << e->Describe();
    EXPECT_EQ(LogTail(dir_ + "/murvel.log"), "(empty log)");
}

// The divisor box's shortcut menu on Wayland: opened by a right-click and by Shift+F10, shown
// (drawn within the window, below and right of where it was opened), chosen from by its
// mnemonics (Select All, then Delete) and gone once chosen, leaving the box empty. Once more
// it is opened and dismissed with Escape. The program runs on throughout, and says nothing.
TEST_F(MurvelOnWayland, TheBoxsShortcutMenuIsShownChosenFromAndDismissed) {
    ASSERT_TRUE(FindStart());
    // Below and right of the box, where the menu comes: the field left of the vessel as at
    // start, then the menu (the pointer, moved away after the click, is not there).
    const Rect under{100, 170, 140, 200};
    const Picture strip = start_.Cut(under), box = start_.Cut(kDivisorRect);
    const int s = OutputScale();
    auto right_click = [&](Point at) {
        return desktop_
            .Tool({"xdotool", "mousemove", std::to_string(client_->left + s * at.x),
                   std::to_string(client_->top + s * at.y), "click", "3", "mousemove", "1", "1"})
            .ok();
    };
    auto menu_shown = [&](const char* what) {
        return WaitFor(what, [&](const Picture& p) { return p.Cut(under) != strip; });
    };
    auto menu_gone = [&](const char* what) {
        return WaitFor(what, [&](const Picture& p) { return p.Cut(under) == strip; });
    };

    ASSERT_TRUE(right_click(kDivisorBox));
    ASSERT_TRUE(menu_shown("the menu after a right-click in the box"));
    ASSERT_TRUE(desktop_.Keys({"a"})); // Select &All
    ASSERT_TRUE(menu_gone("the menu gone after Select All"));

    ASSERT_TRUE(desktop_.Keys({"shift+F10"}));
    ASSERT_TRUE(menu_shown("the menu after Shift+F10"));
    ASSERT_TRUE(desktop_.Keys({"d"})); // &Delete
    ASSERT_TRUE(menu_gone("the menu gone after Delete"));
    // The box empty: nothing dark inside its edge but the caret, one column at most.
    EXPECT_TRUE(WaitFor("the box emptied", [&](const Picture& p) {
        int columns = 0;
        for (int x = kDivisorRect.left + 3; x < kDivisorRect.right - 3; ++x) {
            bool dark = false;
            for (int y = kDivisorRect.top + 3; y < kDivisorRect.bottom - 3; ++y)
                dark = dark || (p.at(s * x, s * y) & 0xff) < 0x80;
            columns += dark;
        }
        return p.Cut(kDivisorRect) != box && columns <= 1;
    }));

    ASSERT_TRUE(right_click(kDivisorBox));
    ASSERT_TRUE(menu_shown("the menu after a right-click in the emptied box"));
    ASSERT_TRUE(desktop_.Keys({"Escape"}));
    ASSERT_TRUE(menu_gone("the menu gone after Escape"));
    EXPECT_FALSE(Ended(murvel_));
    EXPECT_EQ(LogTail(dir_ + "/murvel.log"), "(empty log)");
}

// The compositor ends under the running, drawing program: as when an X server goes away, it
// says so in one line of its own and ends with exit code 1, instead of waiting on with no
// window anywhere.
TEST_F(MurvelOnWayland, ACompositorThatEndsUnderTheRunningGasEndsItWithOneLineAndExitCodeOne) {
    ASSERT_TRUE(FindStart());
    const Picture vessel = start_.Cut(kVessel);
    ASSERT_TRUE(Click(kGoButton));
    ASSERT_TRUE(WaitFor("the gas to move after Go",
                        [&](const Picture& p) { return p.Cut(kVessel) != vessel; }));
    weston_.Stop();
    auto e = WaitExit(murvel_, kLimit);
    ASSERT_TRUE(e) << "murvel still runs " << kLimit.count() << " s after its compositor ended";
    EXPECT_TRUE(e->exited && e->code == 1) << e->Describe();
    const std::string said = LogTail(dir_ + "/murvel.log");
    EXPECT_EQ(said.rfind("murvel: the display was lost (the Wayland compositor at ", 0), 0u)
        << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << "more than one line: " << said;
}

// The compositor stops answering (the test stops its process) while the gas runs: the window
// thread, presenting frame after frame, comes to wait inside SDL for an answer that never
// comes. A stop signal still ends the program, within a second.
TEST_F(MurvelOnWayland, ASignalEndsTheProgramHeldInsideSdlByACompositorThatNoLongerAnswers) {
    ASSERT_TRUE(FindStart());
    const Picture vessel = start_.Cut(kVessel);
    ASSERT_TRUE(Click(kGoButton));
    ASSERT_TRUE(WaitFor("the gas to move after Go",
                        [&](const Picture& p) { return p.Cut(kVessel) != vessel; }));
    ASSERT_EQ(kill(weston_.pid(), SIGSTOP), 0);
    struct Resume {
        pid_t pid;
        ~Resume() { kill(pid, SIGCONT); }
    } resume{weston_.pid()};
    // Time for the program to fill its connection and come to wait on it.
    SleepFor(Seconds(1.5));
    ASSERT_FALSE(Ended(murvel_)) << "murvel ended on its own";
    ASSERT_EQ(kill(murvel_, SIGTERM), 0);
    const auto sent = Clock::now();
    auto e = WaitExit(murvel_, Seconds(5));
    ASSERT_TRUE(e) << "murvel still runs 5 s after SIGTERM";
    EXPECT_LT(Seconds(Clock::now() - sent).count(), 1.0) << e->Describe();
    std::cout << "[ e2e ] murvel after SIGTERM: " << e->Describe() << std::endl;
}

// Without a display to show the window on, the program and ./run.sh's look before it
// builds each say so in one line (naming what is missing) and end with code 1; nothing else
// of the process, libwayland included, adds a line of its own.
struct NoDisplay {
    const char* what;
    EnvChanges env;
    const char* says; // in the program's line
};

TEST(WithoutADisplay, TheProgramAndRunShSayWhatIsMissingInOneLineAndExitWithOne) {
    const std::string dir = std::string(MURVEL_E2E_ARTIFACTS) + "/" + TestName();
    fs::remove_all(dir);
    fs::create_directories(dir);
    const EnvChanges none = {{"DISPLAY", std::nullopt},         {"WAYLAND_DISPLAY", std::nullopt},
                             {"SDL_VIDEODRIVER", std::nullopt}, {"MURVEL_DISPLAY", std::nullopt},
                             {"MURVEL_SCALE", std::nullopt},    {"XDG_RUNTIME_DIR", dir}};
    const std::vector<NoDisplay> cases = {
        {"nothing set", {}, "DISPLAY is not set"},
        {"an X server that is not there", {{"DISPLAY", ":9876"}}, "DISPLAY=:9876"},
        {"WAYLAND_DISPLAY without XDG_RUNTIME_DIR",
         {{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_RUNTIME_DIR", std::nullopt}},
         "XDG_RUNTIME_DIR is not set"},
        {"WAYLAND_DISPLAY with no compositor", {{"WAYLAND_DISPLAY", "wayland-7"}}, "wayland-7"},
        {"SDL's Wayland driver chosen with no compositor",
         {{"SDL_VIDEODRIVER", "wayland"}, {"XDG_RUNTIME_DIR", std::nullopt}},
         "XDG_RUNTIME_DIR is not set"},
    };
    int n = 0;
    for (const NoDisplay& c : cases) {
        SCOPED_TRACE(c.what);
        EnvChanges env = none;
        for (const auto& [name, value] : c.env)
            env[name] = value;
        const std::string log = dir + "/" + std::to_string(++n);
        SpawnOptions o;
        o.env = env;
        o.log_path = log + "-murvel.log";
        auto e = WaitExit(Spawn({MURVEL_PROGRAM}, o), kLimit);
        ASSERT_TRUE(e);
        EXPECT_TRUE(e->exited && e->code == 1) << e->Describe();
        std::string said = LogTail(o.log_path);
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find(c.says), std::string::npos) << said;

        o.log_path = log + "-run-sh.log";
        e = WaitExit(Spawn({"bash", "-c",
                            std::string(". ") + MURVEL_DISPLAY_CHECK + " && murvel_check_display"},
                           o),
                     kLimit);
        ASSERT_TRUE(e);
        EXPECT_TRUE(e->exited && e->code == 1) << e->Describe();
        said = LogTail(o.log_path);
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find("murvel: "), std::string::npos) << said;
    }
    // The same look finds the displays that are there: this test's own X server.
    Desktop desktop;
    ASSERT_EQ(desktop.Start(dir, 320, 240, /*window_manager=*/false), "");
    SpawnOptions o;
    o.env = none;
    o.env["DISPLAY"] = desktop.display();
    o.log_path = dir + "/run-sh-with-x.log";
    auto e = WaitExit(
        Spawn({"bash", "-c", std::string(". ") + MURVEL_DISPLAY_CHECK + " && murvel_check_display"},
              o),
        kLimit);
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->exited && e->code == 0) << e->Describe() << LogTail(o.log_path);
}

// Without a font that can draw the labels, the program says so in one line that names the
// package to install, and ends with code 1, before any window opens. The fonts are hidden in
// a mount namespace of the program's own (nothing of the machine's changes): once all of
// them, and once with garbage in place of DejaVuSans.ttf, the last face the program tries,
// with fontconfig shown only a folder that holds that garbage.
TEST(WithoutAFont, TheProgramSaysWhatToInstallInOneLineAndExitsWithOne) {
    const std::string dir = std::string(MURVEL_E2E_ARTIFACTS) + "/" + TestName();
    fs::remove_all(dir);
    fs::create_directories(dir + "/fonts");
    const std::string dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!fs::exists(dejavu))
        GTEST_SKIP() << "no " << dejavu << " to hide";
    SpawnOptions probe;
    probe.log_path = dir + "/unshare.log";
    auto can = WaitExit(Spawn({"unshare", "-m", "true"}, probe), kLimit);
    if (!can || !can->exited || can->code != 0)
        GTEST_SKIP() << "no private mount namespace here (unshare -m)";
    {
        std::ofstream(dir + "/empty.conf")
            << "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n";
        std::ofstream(dir + "/fonts/DejaVuSans.ttf") << "this is no font at all\n";
        std::ofstream(dir + "/garbage.conf")
            << "<?xml version=\"1.0\"?>\n<fontconfig><dir>" << dir << "/fonts</dir><cachedir>"
            << dir << "/cache</cachedir></fontconfig>\n";
    }
    struct Hidden {
        const char* what;
        std::string mounts; // run in the namespace before the program
        std::string config;
    };
    const Hidden cases[] = {
        {"no fonts at all", "mount -t tmpfs none /usr/share/fonts", dir + "/empty.conf"},
        {"garbage for DejaVuSans.ttf", "mount --bind " + dir + "/fonts/DejaVuSans.ttf " + dejavu,
         dir + "/garbage.conf"},
    };
    int n = 0;
    for (const Hidden& c : cases) {
        SCOPED_TRACE(c.what);
        SpawnOptions o;
        o.env = {{"MURVEL_DISPLAY", "headless"},
                 {"MURVEL_DUMP_DIR", dir},
                 {"FONTCONFIG_FILE", c.config},
                 {"LC_ALL", "C"}};
        o.log_path = dir + "/murvel-" + std::to_string(++n) + ".log";
        auto e = WaitExit(
            Spawn({"unshare", "-m", "sh", "-c", c.mounts + " && exec \"$0\"", MURVEL_PROGRAM}, o),
            kLimit);
        ASSERT_TRUE(e);
        EXPECT_TRUE(e->exited && e->code == 1) << e->Describe();
        const std::string said = LogTail(o.log_path);
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_EQ(said.rfind("murvel: no font can draw the labels", 0), 0u) << said;
        EXPECT_NE(said.find("fonts-dejavu-core"), std::string::npos) << said;
    }
}

// Typing on keyboards other than the US one. Each text is typed as a user of the layout
// types it, key by key (xdotool presses, by its name on that layout, the key of each
// character with the Shift it needs there), and must arrive as the keys show it. The box's
// picture is held against the box holding the same text pasted from the clipboard, which no
// keyboard has a part in. The program reads numbers by its "C" locale, where the separator
// is "." and "," is no part of a number, so the divisor's effect tells the two apart too.
struct TypedText {
    const char* text;
    std::vector<std::string> keys; // X key names
    bool starts_a_run;
};
struct Layout {
    const char* name; // as setxkbmap knows it
    std::vector<TypedText> texts;
};
void PrintTo(const Layout& layout, std::ostream* out) {
    *out << layout.name;
}

// Every digit, '.', ',', 'e', '-' and '+': a number the program takes, and one it refuses.
const std::vector<TypedText> kNumberTexts = {
    {"+56789.0e-1", {"plus", "5", "6", "7", "8", "9", "period", "0", "e", "minus", "1"}, true},
    {"-1,234", {"minus", "1", "comma", "2", "3", "4"}, false},
};

class TypedOnLayout : public MurvelOnX, public ::testing::WithParamInterface<Layout> {
  protected:
    void BeforeProgram() override {
        // The layout is the user's before the program starts, as it would be.
        ASSERT_TRUE(desktop_.SetKeyboardLayout(GetParam().name))
            << "setxkbmap -layout " << GetParam().name << " failed; see " << dir_ << "/tools.log";
    }

    // Clicks Reset, which takes the focus (so no caret or selection shows in the box) and
    // puts the paused gas where it starts; then waits until everything around the box looks
    // as at start and the box differs from `other`, and gives the box's picture.
    ::testing::AssertionResult BoxAfterReset(const std::string& what, const Picture& other,
                                             Picture* box) {
        if (!shown_->Click(kResetButton))
            return ::testing::AssertionFailure() << "cannot click Reset";
        const Picture around = Without(start_, kDivisorRect);
        return shown_->WaitFor(
            what,
            [&](const Picture& p) {
                *box = p.Cut(kDivisorRect);
                return Without(p, kDivisorRect) == around && *box != other;
            },
            &start_);
    }
};

TEST_P(TypedOnLayout, NumbersTypedKeyByKeyArriveAsTheKeysShowThem) {
    ASSERT_TRUE(shown_->WaitForPicture("the starting picture", start_));
    // Each wait below waits for the box to change from what it showed before, so that no
    // picture of an earlier step passes for a later one.
    Picture before = start_.Cut(kDivisorRect);
    for (const TypedText& t : GetParam().texts) {
        SCOPED_TRACE(std::string("text \"") + t.text + "\" on " + GetParam().name);
        // The same text through the clipboard: the picture the typed text must give.
        ASSERT_TRUE(desktop_.OfferClipboard(t.text)) << "xclip does not hold " << t.text;
        ASSERT_NO_FATAL_FAILURE(TypeDivisor(*shown_, ""));
        ASSERT_TRUE(desktop_.Keys({"ctrl+v"}));
        Picture pasted, empty, typed;
        ASSERT_TRUE(BoxAfterReset("the pasted text", before, &pasted));
        ASSERT_NO_FATAL_FAILURE(TypeDivisor(*shown_, ""));
        ASSERT_TRUE(BoxAfterReset("the box rubbed out", pasted, &empty));

        ASSERT_NO_FATAL_FAILURE(TypeDivisor(*shown_, ""));
        ASSERT_TRUE(desktop_.Keys(t.keys));
        ASSERT_TRUE(BoxAfterReset("the typed text", empty, &typed));
        before = typed;
        EXPECT_TRUE(typed == pasted)
            << "typed and pasted differ (" << Compare(typed, pasted).Describe() << "): typed "
            << shown_->Keep("typed box", typed) << ", pasted "
            << shown_->Keep("pasted box", pasted);

        ASSERT_TRUE(shown_->Click(kGoButton));
        if (t.starts_a_run) {
            EXPECT_TRUE(shown_->WaitForPlace("Go to read Stop", kGoCaption, start_, false));
            EXPECT_TRUE(Moves(*shown_, "the gas moving", start_));
            ASSERT_TRUE(shown_->Click(kGoButton));
            ASSERT_TRUE(shown_->WaitForPlace("Stop to read Go again", kGoCaption, start_, true));
        } else {
            EXPECT_TRUE(shown_->Stays("the vessel after Go", kVessel, start_, kWatch / 2));
            EXPECT_TRUE(shown_->WaitForPlace("Go to still read Go", kGoCaption, start_, true));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Keyboards, TypedOnLayout,
    ::testing::Values(
        // German: the digits, '.', ',', '-' and '+' without Shift; with Shift the keys of the
        // US '2', '7', '0', ',' and '.' give '"', '/', '=', ';' and ':'.
        Layout{"de",
               {kNumberTexts[0],
                kNumberTexts[1],
                {"\"/=;:", {"quotedbl", "slash", "equal", "semicolon", "colon"}, false}}},
        // French AZERTY: the digits with Shift, '.' with Shift on the key of ';', '+' with
        // Shift on the key of '='.
        Layout{"fr", kNumberTexts}),
    [](const ::testing::TestParamInfo<Layout>& info) { return std::string(info.param.name); });

} // namespace
} // namespace e2e
