// SPDX-License-Identifier: MIT
#include "tests/e2e/murvel_scenarios_support.h"

#include <iostream>

namespace e2e {

const std::vector<Probe> kVesselProbes = {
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

namespace {

::testing::AssertionResult ShowsStart(WindowWatch& w, const Picture& start) {
    return w.WaitForPicture("the starting picture", start);
}

} // namespace

::testing::AssertionResult MovedFrom(WindowWatch& w, const std::string& what, const Picture& from,
                                     Picture* seen) {
    return w.WaitFor(what, [&](const Picture& p) {
        *seen = p;
        return p.Cut(kVessel) != from.Cut(kVessel);
    });
}

::testing::AssertionResult Moves(WindowWatch& w, const std::string& what, const Picture& from) {
    Picture seen;
    auto first = MovedFrom(w, what, from, &seen);
    if (!first)
        return first;
    return w.WaitForPlace(what + " (its worker running: Go reads Stop)", kGoCaption, from, false);
}

// The frame's one-pixel outline painted over with the button face.
Picture WithoutFocusFrame(Picture p, const Rect& frame, uint32_t face) {
    auto paint = [&](int x, int y) { p.pixels[size_t(y) * size_t(p.width) + size_t(x)] = face; };
    for (int x = frame.left; x < frame.right; ++x) {
        paint(x, frame.top);
        paint(x, frame.bottom - 1);
    }
    for (int y = frame.top; y < frame.bottom; ++y) {
        paint(frame.left, y);
        paint(frame.right - 1, y);
    }
    return p;
}

void TypeDivisor(WindowWatch& w, const std::string& text) {
    ASSERT_TRUE(w.Click(kDivisorBox));
    std::vector<std::string> keys{"End"};
    keys.insert(keys.end(), 12, "BackSpace");
    ASSERT_TRUE(w.desktop().Keys(keys));
    if (!text.empty()) {
        ASSERT_TRUE(w.desktop().Type(text));
    }
}

void GoRunsStopFreezesAndResetBringsTheStartBack(WindowWatch& w, const Picture& start) {
    ASSERT_TRUE(ShowsStart(w, start));

    ASSERT_TRUE(w.Click(kGoButton));
    ASSERT_TRUE(Moves(w, "the gas moving after Go", start));
    EXPECT_TRUE(w.WaitForPlace("Go to read Stop", kGoCaption, start, false));
    EXPECT_TRUE(w.WaitForPlace("Reset to look disabled", kResetCaption, start, false));

    ASSERT_TRUE(w.Click(kGoButton));
    ASSERT_TRUE(w.WaitForPlace("Stop to read Go again", kGoCaption, start, true));
    ASSERT_TRUE(w.WaitForPlace("Reset to look enabled again", kResetCaption, start, true));
    // The last frame of the run may still be on its way to the screen; once two
    // screenshots agree, nothing may move any more.
    Picture previous = w.Client(), stopped;
    ASSERT_TRUE(w.WaitFor("the picture to come to rest", [&](const Picture& p) {
        bool rest = p.Cut(kVessel) == previous.Cut(kVessel);
        previous = p;
        stopped = p;
        return rest;
    }));
    EXPECT_TRUE(w.Stays("the stopped vessel", kVessel, stopped));
    EXPECT_NE(stopped.Cut(kVessel), start.Cut(kVessel)) << "the run left no trace";

    ASSERT_TRUE(w.Click(kResetButton));
    EXPECT_TRUE(w.WaitForPicture("the starting picture after Reset", start));
}

void NothingIsDrawnWhileVisibleIsOff(WindowWatch& w, const Picture& start) {
    ASSERT_TRUE(ShowsStart(w, start));

    ASSERT_TRUE(w.Click(kVisibleBox));
    ASSERT_TRUE(w.WaitForPlace("the check mark to go", kCheckMark, start, false));
    ASSERT_TRUE(w.Click(kGoButton));
    ASSERT_TRUE(w.WaitForPlace("Go to read Stop", kGoCaption, start, false));
    ASSERT_TRUE(w.WaitForPlace("Reset to look disabled", kResetCaption, start, false));
    EXPECT_TRUE(w.Stays("the vessel while the run goes unseen", kVessel, start));

    ASSERT_TRUE(w.Click(kVisibleBox));
    ASSERT_TRUE(w.WaitForPlace("the check mark to come back", kCheckMark, start, true));
    // The gas may have come to rest under the piston while unseen (about one start in ten
    // does within 8 million steps, a second or two of running): what is certain is that the
    // frames show the run's bodies again, away from their starting places.
    Picture seen;
    EXPECT_TRUE(MovedFrom(w, "the run shown again", start, &seen));
}

void DivisorsThatAreNoNumberAboveZeroStartNothing(WindowWatch& w, const Picture& start) {
    ASSERT_TRUE(ShowsStart(w, start));
    const Picture start_without_box = Without(start, kDivisorRect);

    for (const char* text : {"0", "-3", "abc", "", "1.2.3", "1e99999"}) {
        SCOPED_TRACE(std::string("divisor \"") + text + "\"");
        ASSERT_NO_FATAL_FAILURE(TypeDivisor(w, text));
        ASSERT_TRUE(w.Click(kGoButton));
        // Reset takes the focus back, so everything but the box looks as at start again,
        // and only once both clicks have been handled.
        ASSERT_TRUE(w.Click(kResetButton));
        Picture seen;
        ASSERT_TRUE(w.WaitFor(
            "the starting picture around the box",
            [&](const Picture& p) {
                seen = p;
                return Without(p, kDivisorRect) == start_without_box;
            },
            &start));
        EXPECT_NE(seen.Cut(kDivisorRect), start.Cut(kDivisorRect)) << "the text did not arrive";
        EXPECT_TRUE(w.Stays("the vessel", kVessel, start, kWatch / 2));
    }

    // The same hands start the run with a number.
    ASSERT_NO_FATAL_FAILURE(TypeDivisor(w, "150"));
    ASSERT_TRUE(w.Click(kGoButton));
    EXPECT_TRUE(Moves(w, "the gas moving with 150", start));
}

void MinimisedAndRestoredTheWindowShowsItsPictureAgain(WindowWatch& w, const Picture& start,
                                                       const std::vector<Picture>& restored) {
    ASSERT_TRUE(ShowsStart(w, start));
    const Desktop& desktop = w.desktop();

    auto minimise_and_restore = [&]() -> ::testing::AssertionResult {
        if (!desktop.Tool({"xdotool", "windowminimize", w.window()}).ok())
            return ::testing::AssertionFailure() << "xdotool windowminimize failed";
        if (!PollUntil([&] { return w.Place().iconic; }, kLimit))
            return ::testing::AssertionFailure() << "the window was not minimised";
        if (!desktop.Tool({"xdotool", "windowactivate", w.window()}).ok())
            return ::testing::AssertionFailure() << "xdotool windowactivate failed";
        if (!PollUntil(
                [&] {
                    WindowPlace p = w.Place();
                    return p.viewable && !p.iconic;
                },
                kLimit))
            return ::testing::AssertionFailure() << "the window did not come back";
        return ::testing::AssertionSuccess();
    };

    ASSERT_TRUE(minimise_and_restore());
    EXPECT_TRUE(w.WaitFor(
        "the starting picture after the restore",
        [&](const Picture& p) {
            for (const Picture& r : restored)
                if (p == r)
                    return true;
            return false;
        },
        &restored.front()));

    // A run goes on through it.
    ASSERT_TRUE(w.Click(kGoButton));
    ASSERT_TRUE(Moves(w, "the gas moving after Go", start));
    ASSERT_TRUE(minimise_and_restore());
    EXPECT_TRUE(w.WaitForPlace("Stop after the restore", kGoCaption, start, false));
    // After seconds of running the gas may have come to rest under the piston (see
    // NothingIsDrawnWhileVisibleIsOff): the restored window shows the run, not the start.
    Picture back;
    EXPECT_TRUE(MovedFrom(w, "the run shown after the restore", start, &back));
}

std::vector<CloseWay> CloseWays() {
    return {
        // wmctrl asks the window manager, which sends the window its WM_DELETE_WINDOW.
        CloseWay{"wmctrl",
                 [](const Desktop& d, const std::string& w) {
                     return d.Tool({"wmctrl", "-i", "-c", w}).ok();
                 }},
        // openbox's own key for closing the active window.
        CloseWay{"AltF4", [](const Desktop& d, const std::string&) { return d.Keys({"alt+F4"}); }},
    };
}

void ClosedWhileRunningEndsWithExitCodeZero(WindowWatch& w, const Picture& start, pid_t program,
                                            const CloseWay& way, Seconds limit) {
    ASSERT_TRUE(ShowsStart(w, start));
    ASSERT_TRUE(w.Click(kGoButton));
    ASSERT_TRUE(Moves(w, "the gas moving after Go", start));

    ASSERT_TRUE(way.close(w.desktop(), w.window()));
    const auto closed = Clock::now();
    auto e = WaitExit(program, limit);
    const Seconds after = Clock::now() - closed;
    ASSERT_TRUE(e) << "murvel still runs " << limit.count() << " s after the close";
    std::cout << "[ e2e ] murvel ended " << after.count() << " s after the close" << std::endl;
    EXPECT_TRUE(e->exited && e->code == 0) << e->Describe();
    EXPECT_TRUE(w.desktop().FindWindows(kTitleRegex).empty());
}

} // namespace e2e
