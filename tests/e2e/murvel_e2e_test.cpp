// SPDX-License-Identifier: MIT
// The finished program as a person meets it: the built murvel on an X server of its own with
// a window manager, found by its title, driven with the pointer and the keyboard, and judged
// by screenshots of its window. The picture it must show at start comes from the same
// program on the headless display, which draws through no X server at all.
#include "tests/e2e/murvel_scenarios_support.h"
#include "tests/e2e/picture_support.h"
#include "tests/e2e/processes_support.h"
#include "tests/e2e/window_watch_support.h"
#include "tests/e2e/x_desktop_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <optional>

namespace fs = std::filesystem;

namespace e2e {
namespace {

class MurvelOnX : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::string(MURVEL_E2E_ARTIFACTS) + "/" + TestName();
        fs::remove_all(dir_);
        fs::create_directories(dir_ + "/headless");

        // The headless run goes on while the desktop starts.
        SpawnOptions headless;
        headless.env = {{"MURVEL_DISPLAY", "headless"},
                        {"MURVEL_DUMP_DIR", dir_ + "/headless"},
                        {"LC_ALL", "C"}};
        headless.log_path = dir_ + "/murvel-headless.log";
        pid_t headless_run = Spawn({MURVEL_PROGRAM}, headless);

        std::string why = desktop_.Start(dir_, 1024, 768);
        ASSERT_TRUE(why.empty()) << "no X desktop for the test: " << why;
        ASSERT_NO_FATAL_FAILURE(BeforeProgram());

        SpawnOptions shown;
        shown.env = desktop_.Env();
        // The default display, as a user starts the program.
        shown.env["MURVEL_DISPLAY"] = std::nullopt;
        shown.env["MURVEL_DUMP_DIR"] = std::nullopt;
        shown.env["LC_ALL"] = "C";
        shown.log_path = dir_ + "/murvel.log";
        murvel_ = Spawn({MURVEL_PROGRAM}, shown);

        ASSERT_NO_FATAL_FAILURE(ReadHeadlessStart(headless_run));
        shown_.emplace(desktop_, dir_);
        ASSERT_TRUE(shown_->Find(murvel_, kTitleRegex))
            << "murvel's log: " << dir_ << "/murvel.log";
    }

    // The desktop is up and the program not yet started: what a test sets up for it.
    virtual void BeforeProgram() {}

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
