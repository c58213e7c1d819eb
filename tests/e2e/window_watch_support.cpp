// SPDX-License-Identifier: MIT
#include "tests/e2e/window_watch_support.h"

#include <vector>

namespace e2e {

// Watches one window of a program from outside, by taking screenshots of the desktop and cutting
// out the window's client area. Find must succeed first, since it sets the window that measuring,
// capturing and clicking refer to. The waits poll fresh captures until a condition holds, while
// Stays demands that a region keeps its look; on failure they save the pictures concerned and name
// the files in the message. The test name, usable only while a test runs, has its slashes replaced
// so that it can serve as a single path component.
std::string TestName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
        if (c == '/')
            c = '_';
    return name;
}

// Paints the rectangle magenta in a copy, so that two pictures treated alike cannot differ there.
// Nothing checks the bounds: the rectangle must lie within the picture.
Picture Without(Picture p, const Rect& r) {
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            p.pixels[size_t(y) * size_t(p.width) + size_t(x)] = 0xFF00FF;
    return p;
}

::testing::AssertionResult WindowWatch::Find(pid_t program, const std::string& title_regex,
                                             Seconds limit) {
    std::vector<std::string> ids;
    std::optional<Exit> ended;
    bool found = PollUntil(
        [&] {
            // A program that has ended stops the polling at once instead of using up the limit;
            // ended is therefore looked at before found.
            if ((ended = Ended(program)))
                return true;
            ids = desktop_.FindWindows(title_regex);
            // Exactly one match is wanted. With none or several the polling goes on, so a second
            // window that soon vanishes does no harm.
            if (ids.size() != 1)
                return false;
            auto p = desktop_.Place(ids[0]);
            return p && p->viewable && p->frame;
        },
        limit);
    if (ended)
        return ::testing::AssertionFailure()
               << "the program ended before it showed its window: " << ended->Describe();
    if (!found)
        return ::testing::AssertionFailure()
               << "no single framed window titled /" << title_regex << "/ after " << limit.count()
               << " s (" << ids.size() << " found)";
    window_ = ids[0];
    return ::testing::AssertionSuccess();
}

WindowPlace WindowWatch::Place() const {
    auto p = desktop_.Place(window_);
    // This marks the test as failed but lets it run on, with a default place in hand.
    EXPECT_TRUE(p) << "window " << window_ << " can no longer be measured";
    return p.value_or(WindowPlace{});
}

Picture WindowWatch::Client() {
    auto place = desktop_.Place(window_);
    auto screen = desktop_.Screenshot();
    if (!place || !place->viewable || !screen)
        return {};
    const Rect& c = place->client;
    // A client area partly off the screen cannot be captured whole, so it counts as no picture,
    // and a polling caller simply tries again.
    if (c.left < 0 || c.top < 0 || c.right > screen->width || c.bottom > screen->height)
        return {};
    last_screen_ = *screen;
    return screen->Cut(c);
}

std::string WindowWatch::Keep(const std::string& what, const Picture& p) {
    // The running number keeps files apart when a label repeats: as the third picture kept, "Go
    // pressed seen" becomes 3-Go-pressed-seen.png.
    std::string name = std::to_string(++kept_) + "-" + what + ".png";
    for (char& c : name)
        if (c == ' ' || c == '/')
            c = '-';
    SavePng(p, dir_ + "/" + name);
    return dir_ + "/" + name;
}

::testing::AssertionResult WindowWatch::WaitFor(const std::string& what,
                                                const std::function<bool(const Picture&)>& done,
                                                const Picture* against, Seconds limit) {
    // Declared outside the poll so that a failure reports the very capture that was judged last.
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

::testing::AssertionResult WindowWatch::WaitForPicture(const std::string& what,
                                                       const Picture& want) {
    return WaitFor(
        what, [&](const Picture& p) { return p == want; }, &want);
}

::testing::AssertionResult WindowWatch::WaitForPlace(const std::string& what, const Rect& r,
                                                     const Picture& reference, bool equal) {
    // With equal false the wait is for the place to stop looking like the reference, whatever it
    // shows instead.
    Picture want = reference.Cut(r);
    return WaitFor(
        what, [&](const Picture& p) { return (p.Cut(r) == want) == equal; }, &reference);
}

::testing::AssertionResult WindowWatch::Stays(const std::string& what, const Rect& r,
                                              const Picture& want, Seconds watch) {
    // At least three screenshots are taken even if the watch is shorter than that needs, so a slow
    // machine cannot pass on a single look.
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

bool WindowWatch::Click(Point at) {
    // The window is measured anew for each click, as it may have moved. With the client area at
    // (100, 60), a click at (47, 76) lands on the screen at (147, 136).
    WindowPlace p = Place();
    return desktop_.Click(p.client.left + at.x, p.client.top + at.y);
}

} // namespace e2e
