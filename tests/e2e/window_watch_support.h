// SPDX-License-Identifier: MIT
// A program's top-level window on a test desktop, watched as a person would: found by its
// title, measured, photographed, clicked. Every wait is a bounded poll of screenshots, and
// a failed one leaves its pictures behind in the test's folder.
#pragma once

#include "tests/e2e/picture_support.h"
#include "tests/e2e/processes_support.h"
#include "tests/e2e/x_desktop_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace e2e {

// Bounds on waiting: long enough for a machine under full load, short enough to end a hang.
constexpr Seconds kLimit{30};
// How long a picture that must not change is watched, and how often.
constexpr Seconds kWatch{2};
constexpr Seconds kWatchStep{0.4};

// A place in the client area.
struct Point {
    int x, y;
};

// "Suite.Case" of the running test, fit for a folder name.
std::string TestName();

// A picture with one rectangle painted over, for comparing everything but that place.
Picture Without(Picture p, const Rect& r);

class WindowWatch {
  public:
    // Pictures kept for a failure go to `dir`.
    WindowWatch(const Desktop& desktop, std::string dir)
        : desktop_(desktop), dir_(std::move(dir)) {}

    // Waits until there is one shown window whose title matches `title_regex`, framed by the
    // window manager; fails when `program` ends first or nothing comes within `limit`.
    ::testing::AssertionResult Find(pid_t program, const std::string& title_regex,
                                    Seconds limit = kLimit);
    const std::string& window() const { return window_; }
    // Watches the window of this id (as xdotool prints it), found by other means.
    void Watch(const std::string& window) { window_ = window; }
    const Desktop& desktop() const { return desktop_; }

    WindowPlace Place() const;
    // The client area as the screen shows it now; empty when the window is not shown.
    Picture Client();
    // The whole screen of the last Client() that succeeded.
    const Picture& last_screen() const { return last_screen_; }

    // Saves `p` under a numbered name saying what it shows; the path.
    std::string Keep(const std::string& what, const Picture& p);

    // Takes screenshots of the client area until `done` holds for one, for at most `limit`.
    // On failure the last screenshot (and the picture it was held against) stay behind.
    ::testing::AssertionResult WaitFor(const std::string& what,
                                       const std::function<bool(const Picture&)>& done,
                                       const Picture* against = nullptr, Seconds limit = kLimit);
    // The whole client area equals `want`.
    ::testing::AssertionResult WaitForPicture(const std::string& what, const Picture& want);
    // The place `r` of the client area equals (or, with `equal` false, differs from) the
    // same place of `reference`.
    ::testing::AssertionResult WaitForPlace(const std::string& what, const Rect& r,
                                            const Picture& reference, bool equal);
    // The place `r` stays as `want` shows it for a while, screenshot after screenshot.
    ::testing::AssertionResult Stays(const std::string& what, const Rect& r, const Picture& want,
                                     Seconds watch = kWatch);

    // A click at a place of the client area.
    bool Click(Point at);

  private:
    const Desktop& desktop_;
    std::string dir_;
    std::string window_;
    Picture last_screen_;
    int kept_ = 0;
};

} // namespace e2e
