// The finished program as a person meets it: the built murvel on an X server of its own with
// a window manager, found by its title, driven with the pointer and the keyboard, and judged
// by screenshots of its window. The picture it must show at start comes from the same
// program on the headless display, which draws through no X server at all.
#include "tests/e2e/picture.h"
#include "tests/e2e/processes.h"
#include "tests/e2e/x_desktop.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iostream>

namespace fs = std::filesystem;

namespace e2e {
namespace {

const char* const kTitle = " Halverd Sprune";
const char* const kTitleRegex = "^ Halverd Sprune$";

// Places in the client area: the four controls (clicked in their middle), the insides of
// the two buttons where their captions stand (within the dotted focus frame, so that only
// the caption and the enabled look count), the check mark, the edit box and the vessel.
struct Point {
    int x, y;
};
constexpr Point kResetButton{47, 24}, kGoButton{47, 76}, kVisibleBox{16, 122}, kDivisorBox{47, 150};
constexpr Rect kResetCaption{14, 16, 81, 33}, kGoCaption{14, 68, 81, 85},
    kCheckMark{12, 118, 21, 127}, kDivisorRect{10, 140, 85, 160}, kVessel{195, 20, 315, 300};

// Bounds on waiting: long enough for a machine under full load, short enough to end a hang.
constexpr Seconds kLimit{30};
// How long a picture that must not change is watched, and how often.
constexpr Seconds kWatch{2};
constexpr Seconds kWatchStep{0.4};

std::string TestName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
        if (c == '/')
            c = '_';
    return name;
}

// A picture with one rectangle painted over, for comparing everything but that place.
Picture Without(Picture p, const Rect& r) {
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            p.pixels[size_t(y) * size_t(p.width) + size_t(x)] = 0xFF00FF;
    return p;
}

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
        ASSERT_NO_FATAL_FAILURE(FindWindow());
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

    // The program's window, found by its title among the shown windows, once the window
    // manager has framed it.
    void FindWindow() {
        std::vector<std::string> ids;
        std::optional<Exit> ended;
        bool found = PollUntil(
            [&] {
                if ((ended = Ended(murvel_)))
                    return true;
                ids = desktop_.FindWindows(kTitleRegex);
                if (ids.size() != 1)
                    return false;
                auto p = desktop_.Place(ids[0]);
                return p && p->viewable && p->frame;
            },
            kLimit);
        ASSERT_FALSE(ended) << "murvel ended before it showed its window: " << ended->Describe()
                            << "; log in " << dir_ << "/murvel.log";
        ASSERT_TRUE(found) << "no single framed window titled \"" << kTitle << "\" after "
                           << kLimit.count() << " s (" << ids.size() << " found)";
        window_ = ids[0];
    }

    WindowPlace Place() {
        auto p = desktop_.Place(window_);
        EXPECT_TRUE(p) << "window " << window_ << " can no longer be measured";
        return p.value_or(WindowPlace{});
    }

    // The client area as the screen shows it now; empty when the window is not shown.
    Picture Client() {
        auto place = desktop_.Place(window_);
        auto screen = desktop_.Screenshot();
        if (!place || !place->viewable || !screen)
            return {};
        const Rect& c = place->client;
        if (c.left < 0 || c.top < 0 || c.right > screen->width || c.bottom > screen->height)
            return {};
        last_screen_ = *screen;
        return screen->Cut(c);
    }

    std::string Keep(const std::string& what, const Picture& p) {
        std::string name = std::to_string(++kept_) + "-" + what + ".png";
        for (char& c : name)
            if (c == ' ' || c == '/')
                c = '-';
        SavePng(p, dir_ + "/" + name);
        return dir_ + "/" + name;
    }

    // Takes screenshots of the client area until `done` holds for one, for at most `limit`.
    // On failure the last screenshot (and the picture it was held against) stay behind.
    ::testing::AssertionResult WaitFor(const std::string& what,
                                       const std::function<bool(const Picture&)>& done,
                                       const Picture* against = nullptr, Seconds limit = kLimit) {
        Picture last;
        bool ok = PollUntil(
            [&] {
                last = Client();
                return !last.empty() && done(last);
            },
            limit);
        if (ok)
            return ::testing::AssertionSuccess();
        auto failure = ::testing::AssertionFailure();
        failure << "waited " << limit.count() << " s for " << what;
        if (last.empty()) {
            failure << "; the window could not be captured";
            return failure;
        }
        failure << "; last screenshot " << Keep(what + " seen", last);
        if (against) {
            failure << ", held against " << Keep(what + " wanted", *against) << " ("
                    << Compare(last, *against).Describe() << ", marked in "
                    << Keep(what + " difference", DifferenceMask(last, *against)) << ")";
        }
        return failure;
    }

    // The whole client area equals `want`.
    ::testing::AssertionResult WaitForPicture(const std::string& what, const Picture& want) {
        return WaitFor(
            what, [&](const Picture& p) { return p == want; }, &want);
    }
    // The place `r` of the client area equals (or, with `equal` false, differs from) the
    // same place of `reference`.
    ::testing::AssertionResult WaitForPlace(const std::string& what, const Rect& r,
                                            const Picture& reference, bool equal) {
        Picture want = reference.Cut(r);
        return WaitFor(
            what, [&](const Picture& p) { return (p.Cut(r) == want) == equal; }, &reference);
    }

    // The place `r` stays as `want` shows it for a while, screenshot after screenshot.
    ::testing::AssertionResult Stays(const std::string& what, const Rect& r, const Picture& want,
                                     Seconds watch = kWatch) {
        auto end = Clock::now() + watch;
        int shots = 0;
        do {
            SleepFor(kWatchStep);
            Picture p = Client();
            if (p.empty())
                return ::testing::AssertionFailure() << what << ": the window was not shown";
            ++shots;
            if (p.Cut(r) != want.Cut(r)) {
                return ::testing::AssertionFailure()
                       << what << ": changed at screenshot " << shots << " ("
                       << Compare(p.Cut(r), want.Cut(r)).Describe() << "); "
                       << Keep(what + " changed", p) << " against " << Keep(what + " before", want);
            }
        } while (Clock::now() < end || shots < 3);
        return ::testing::AssertionSuccess();
    }

    // The window shows the starting picture, pixel for pixel as the headless display drew it.
    ::testing::AssertionResult ShowsStart() {
        return WaitForPicture("the starting picture", start_);
    }

    // The vessel moves: it comes to differ from `from`, and then from that picture too.
    ::testing::AssertionResult Moves(const std::string& what, const Picture& from) {
        Picture seen;
        auto first = WaitFor(what, [&](const Picture& p) {
            seen = p;
            return p.Cut(kVessel) != from.Cut(kVessel);
        });
        if (!first)
            return first;
        Picture moved = seen;
        return WaitForPlace(what + " (going on)", kVessel, moved, false);
    }

    bool Click(Point at) {
        WindowPlace p = Place();
        return desktop_.Click(p.client.left + at.x, p.client.top + at.y);
    }

    // Replaces the divisor's text as a user would: into the box, to its end, everything
    // rubbed out, the new text typed.
    void TypeDivisor(const std::string& text) {
        ASSERT_NO_FATAL_FAILURE(ClearDivisor());
        if (!text.empty()) {
            ASSERT_TRUE(desktop_.Type(text));
        }
    }
    void ClearDivisor() {
        ASSERT_TRUE(Click(kDivisorBox));
        std::vector<std::string> keys{"End"};
        keys.insert(keys.end(), 12, "BackSpace");
        ASSERT_TRUE(desktop_.Keys(keys));
    }

    std::string dir_;
    Desktop desktop_;
    pid_t murvel_ = -1;
    std::string window_;
    Picture start_;
    Picture last_screen_;
    int kept_ = 0;
};

constexpr uint32_t kButtonFace = 0xF0F0F0, kSkyBlue = 0xA6CAF0, kRed = 0xFF0000, kYellow = 0xFFFF00,
                   kBlack = 0x000000;

TEST_F(MurvelOnX, StartsWithTheVesselAndTheGasInTheirStartingPlaces) {
    ASSERT_TRUE(ShowsStart());
    EXPECT_EQ(desktop_.Title(window_), kTitle);

    // What a person would point at, read off the screen itself.
    struct Probe {
        const char* what;
        Point at;
        uint32_t colour;
    };
    const Probe probes[] = {
        {"the control strip", {5, 300}, kButtonFace},
        {"the field left of the vessel", {120, 100}, kSkyBlue},
        {"the field right of the vessel", {380, 150}, kSkyBlue},
        {"the field below the vessel", {250, 312}, kSkyBlue},
        {"the left wall", {194, 100}, kRed},
        {"the right wall", {315, 100}, kRed},
        {"the top wall, across the field", {150, 19}, kRed},
        {"the bottom wall, across the field", {400, 300}, kRed},
        {"the vessel's empty interior", {250, 100}, kBlack},
        {"the piston's frame", {195, 201}, kRed},
        {"inside the piston", {250, 205}, kYellow},
        {"the first particle", {225, 225}, kYellow},
        {"the empty place in the first row", {210, 225}, kBlack},
        {"the last particle", {270, 285}, kYellow},
        {"below the gas", {250, 295}, kBlack},
    };
    Picture p = Client();
    ASSERT_FALSE(p.empty());
    for (const Probe& probe : probes)
        EXPECT_EQ(Hex(p.at(probe.at.x, probe.at.y)), Hex(probe.colour))
            << probe.what << " at (" << probe.at.x << ", " << probe.at.y << ")";

    // A minimise and a close button and nothing to size or maximise it with: what the window
    // manager allows it, and what the program asked for in the Motif hints (flags: functions
    // and decorations; functions 0x2c: move, minimise, close).
    ToolResult props = desktop_.Tool(
        {"xprop", "-id", window_, "-notype", "_NET_WM_ALLOWED_ACTIONS", "_MOTIF_WM_HINTS"});
    for (const char* allowed :
         {"_NET_WM_ACTION_MOVE", "_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_CLOSE"})
        EXPECT_NE(props.out.find(allowed), std::string::npos) << allowed << " in " << props.out;
    for (const char* refused :
         {"_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"})
        EXPECT_EQ(props.out.find(refused), std::string::npos) << refused << " in " << props.out;
    EXPECT_NE(props.out.find("_MOTIF_WM_HINTS = 0x3, 0x2c,"), std::string::npos) << props.out;

    // The window manager framed it; the framed window is the picture of the program.
    WindowPlace place = Place();
    ASSERT_TRUE(place.frame);
    EXPECT_GT(place.client.top, place.frame->top) << "no title bar above the client area";
    // Centred as a window of 450 x 350 on this 1024 x 768 screen: the corner of its frame.
    EXPECT_EQ(place.frame->left, (1024 - 450) / 2);
    EXPECT_EQ(place.frame->top, (768 - 350) / 2);
    ASSERT_FALSE(last_screen_.empty());
    SavePng(last_screen_.Cut(*place.frame), dir_ + "/window.png");
}

TEST_F(MurvelOnX, GoRunsStopFreezesAndResetBringsTheStartBack) {
    ASSERT_TRUE(ShowsStart());

    ASSERT_TRUE(Click(kGoButton));
    ASSERT_TRUE(Moves("the gas moving after Go", start_));
    EXPECT_TRUE(WaitForPlace("Go to read Stop", kGoCaption, start_, false));
    EXPECT_TRUE(WaitForPlace("Reset to look disabled", kResetCaption, start_, false));

    ASSERT_TRUE(Click(kGoButton));
    ASSERT_TRUE(WaitForPlace("Stop to read Go again", kGoCaption, start_, true));
    ASSERT_TRUE(WaitForPlace("Reset to look enabled again", kResetCaption, start_, true));
    // The last frame of the run may still be on its way to the screen; once two
    // screenshots agree, nothing may move any more.
    Picture previous = Client(), stopped;
    ASSERT_TRUE(WaitFor("the picture to come to rest", [&](const Picture& p) {
        bool rest = p.Cut(kVessel) == previous.Cut(kVessel);
        previous = p;
        stopped = p;
        return rest;
    }));
    EXPECT_TRUE(Stays("the stopped vessel", kVessel, stopped));
    EXPECT_NE(stopped.Cut(kVessel), start_.Cut(kVessel)) << "the run left no trace";

    ASSERT_TRUE(Click(kResetButton));
    EXPECT_TRUE(WaitForPicture("the starting picture after Reset", start_));
}

TEST_F(MurvelOnX, NothingIsDrawnWhileVisibleIsOff) {
    ASSERT_TRUE(ShowsStart());

    ASSERT_TRUE(Click(kVisibleBox));
    ASSERT_TRUE(WaitForPlace("the check mark to go", kCheckMark, start_, false));
    ASSERT_TRUE(Click(kGoButton));
    ASSERT_TRUE(WaitForPlace("Go to read Stop", kGoCaption, start_, false));
    ASSERT_TRUE(WaitForPlace("Reset to look disabled", kResetCaption, start_, false));
    EXPECT_TRUE(Stays("the vessel while the run goes unseen", kVessel, start_));

    ASSERT_TRUE(Click(kVisibleBox));
    ASSERT_TRUE(WaitForPlace("the check mark to come back", kCheckMark, start_, true));
    EXPECT_TRUE(Moves("the gas shown moving again", start_));
}

TEST_F(MurvelOnX, DivisorsThatAreNoNumberAboveZeroStartNothing) {
    ASSERT_TRUE(ShowsStart());
    const Picture start_without_box = Without(start_, kDivisorRect);

    for (const char* text : {"0", "-3", "abc", "", "1.2.3", "1e99999"}) {
        SCOPED_TRACE(std::string("divisor \"") + text + "\"");
        ASSERT_NO_FATAL_FAILURE(TypeDivisor(text));
        ASSERT_TRUE(Click(kGoButton));
        // Reset takes the focus back, so everything but the box looks as at start again,
        // and only once both clicks have been handled.
        ASSERT_TRUE(Click(kResetButton));
        Picture seen;
        ASSERT_TRUE(WaitFor(
            "the starting picture around the box",
            [&](const Picture& p) {
                seen = p;
                return Without(p, kDivisorRect) == start_without_box;
            },
            &start_));
        EXPECT_NE(seen.Cut(kDivisorRect), start_.Cut(kDivisorRect)) << "the text did not arrive";
        EXPECT_TRUE(Stays("the vessel", kVessel, start_, kWatch / 2));
    }

    // The same hands start the run with a number.
    ASSERT_NO_FATAL_FAILURE(TypeDivisor("150"));
    ASSERT_TRUE(Click(kGoButton));
    EXPECT_TRUE(Moves("the gas moving with 150", start_));
}

TEST_F(MurvelOnX, MinimisedAndRestoredTheWindowShowsItsPictureAgain) {
    ASSERT_TRUE(ShowsStart());

    auto minimise_and_restore = [&]() -> ::testing::AssertionResult {
        if (!desktop_.Tool({"xdotool", "windowminimize", window_}).ok())
            return ::testing::AssertionFailure() << "xdotool windowminimize failed";
        if (!PollUntil([&] { return Place().iconic; }, kLimit))
            return ::testing::AssertionFailure() << "the window was not minimised";
        if (!desktop_.Tool({"xdotool", "windowactivate", window_}).ok())
            return ::testing::AssertionFailure() << "xdotool windowactivate failed";
        if (!PollUntil(
                [&] {
                    WindowPlace p = Place();
                    return p.viewable && !p.iconic;
                },
                kLimit))
            return ::testing::AssertionFailure() << "the window did not come back";
        return ::testing::AssertionSuccess();
    };

    ASSERT_TRUE(minimise_and_restore());
    EXPECT_TRUE(WaitForPicture("the starting picture after the restore", start_));

    // A run goes on through it.
    ASSERT_TRUE(Click(kGoButton));
    ASSERT_TRUE(Moves("the gas moving after Go", start_));
    ASSERT_TRUE(minimise_and_restore());
    EXPECT_TRUE(WaitForPlace("Stop after the restore", kGoCaption, start_, false));
    Picture back = Client();
    EXPECT_TRUE(Moves("the gas moving after the restore", back));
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
        if (!Click(kResetButton))
            return ::testing::AssertionFailure() << "cannot click Reset";
        const Picture around = Without(start_, kDivisorRect);
        return WaitFor(
            what,
            [&](const Picture& p) {
                *box = p.Cut(kDivisorRect);
                return Without(p, kDivisorRect) == around && *box != other;
            },
            &start_);
    }
};

TEST_P(TypedOnLayout, NumbersTypedKeyByKeyArriveAsTheKeysShowThem) {
    ASSERT_TRUE(ShowsStart());
    // Each wait below waits for the box to change from what it showed before, so that no
    // picture of an earlier step passes for a later one.
    Picture before = start_.Cut(kDivisorRect);
    for (const TypedText& t : GetParam().texts) {
        SCOPED_TRACE(std::string("text \"") + t.text + "\" on " + GetParam().name);
        // The same text through the clipboard: the picture the typed text must give.
        ASSERT_TRUE(desktop_.OfferClipboard(t.text)) << "xclip does not hold " << t.text;
        ASSERT_NO_FATAL_FAILURE(ClearDivisor());
        ASSERT_TRUE(desktop_.Keys({"ctrl+v"}));
        Picture pasted, empty, typed;
        ASSERT_TRUE(BoxAfterReset("the pasted text", before, &pasted));
        ASSERT_NO_FATAL_FAILURE(ClearDivisor());
        ASSERT_TRUE(BoxAfterReset("the box rubbed out", pasted, &empty));

        ASSERT_NO_FATAL_FAILURE(ClearDivisor());
        ASSERT_TRUE(desktop_.Keys(t.keys));
        ASSERT_TRUE(BoxAfterReset("the typed text", empty, &typed));
        before = typed;
        EXPECT_TRUE(typed == pasted)
            << "typed and pasted differ (" << Compare(typed, pasted).Describe() << "): typed "
            << Keep("typed box", typed) << ", pasted " << Keep("pasted box", pasted);

        ASSERT_TRUE(Click(kGoButton));
        if (t.starts_a_run) {
            EXPECT_TRUE(WaitForPlace("Go to read Stop", kGoCaption, start_, false));
            EXPECT_TRUE(Moves("the gas moving", start_));
            ASSERT_TRUE(Click(kGoButton));
            ASSERT_TRUE(WaitForPlace("Stop to read Go again", kGoCaption, start_, true));
        } else {
            EXPECT_TRUE(Stays("the vessel after Go", kVessel, start_, kWatch / 2));
            EXPECT_TRUE(WaitForPlace("Go to still read Go", kGoCaption, start_, true));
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

// The ways a person closes a window through the window manager.
struct CloseWay {
    const char* name;
    std::function<bool(const Desktop&, const std::string& window)> close;
};
void PrintTo(const CloseWay& way, std::ostream* out) {
    *out << way.name;
}

class ClosedWhileRunning : public MurvelOnX, public ::testing::WithParamInterface<CloseWay> {};

TEST_P(ClosedWhileRunning, EndsWithExitCodeZero) {
    ASSERT_TRUE(ShowsStart());
    ASSERT_TRUE(Click(kGoButton));
    ASSERT_TRUE(Moves("the gas moving after Go", start_));

    ASSERT_TRUE(GetParam().close(desktop_, window_));
    auto e = WaitExit(murvel_, kLimit);
    ASSERT_TRUE(e) << "murvel still runs " << kLimit.count() << " s after the close";
    EXPECT_TRUE(e->exited && e->code == 0) << e->Describe();
    EXPECT_TRUE(desktop_.FindWindows(kTitleRegex).empty());
}

INSTANTIATE_TEST_SUITE_P(
    ThroughTheWindowManager, ClosedWhileRunning,
    ::testing::Values(
        // wmctrl asks the window manager, which sends the window its WM_DELETE_WINDOW.
        CloseWay{"wmctrl",
                 [](const Desktop& d, const std::string& w) {
                     return d.Tool({"wmctrl", "-i", "-c", w}).ok();
                 }},
        // openbox's own key for closing the active window.
        CloseWay{"AltF4", [](const Desktop& d, const std::string&) { return d.Keys({"alt+F4"}); }}),
    [](const ::testing::TestParamInfo<CloseWay>& info) { return std::string(info.param.name); });

} // namespace
} // namespace e2e
