// SPDX-License-Identifier: MIT
// The program under a long run of random user actions while its worker runs: Go and Stop,
// Reset, Visible, clicks into the divisor box and typing there, the clipboard keys,
// minimising and restoring, paints, and pauses in which the gas moves. After every action
// the controls must agree with the flags (the caption of Go with Running, Reset and the box
// enabled only while paused, the check mark with ShowFrames) and every body must be
// finite. Built under ThreadSanitizer, this is where a race between the window thread and
// the worker shows.
#include "platform/win32_subset/user32_ext.h"
#include "tests/program/program_support.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>

namespace program_test {
namespace {

// Enough for every kind of action to come hundreds of times, in about a minute under
// ThreadSanitizer on a loaded machine.
constexpr int Actions = 8000;

enum class Action {
    Go,
    Reset,
    Visible,
    ClickIntoTheBox,
    TypeCharacter,
    TypeDivisor,
    EditingKey,
    ClipboardKey,
    SpaceOnTheFocus,
    MinimiseAndRestore,
    Paint,
    LetTheGasRun,
};

const char* Name(Action a) {
    static const char* const names[] = {"Go/Stop",   "Reset",    "Visible",     "click in box",
                                        "character", "divisor",  "editing key", "clipboard key",
                                        "space",     "minimise", "paint",       "gas runs"};
    return names[static_cast<int>(a)];
}

// How often each comes, out of the sum of the weights.
const std::pair<Action, int> Weights[] = {
    {Action::Go, 14},
    {Action::Reset, 6},
    {Action::Visible, 6},
    {Action::ClickIntoTheBox, 6},
    {Action::TypeCharacter, 14},
    {Action::TypeDivisor, 8},
    {Action::EditingKey, 8},
    {Action::ClipboardKey, 10},
    {Action::SpaceOnTheFocus, 6},
    {Action::MinimiseAndRestore, 1},
    {Action::Paint, 10},
    {Action::LetTheGasRun, 11},
};

// Texts worth typing into the box: ordinary divisors, the smallest and largest the format
// holds, and texts that are no positive number.
const char* const Divisors[] = {"150", "7",  "0.01",  "0.0001", "1e-4940", "4e-4951", "1e4931",
                                "0",   "-5", "1.2.3", "abc",    "1e",      "2,5"};

class StressTest : public ProgramTest {
  protected:
    using Random = std::mt19937;

    // Takes what is queued, as the message loop would, without the fixed pause of Click.
    static void Settle() { Pump(0); }

    static void Inject(bool injected) { ASSERT_TRUE(injected); }

    static void Chord(unsigned modifier, unsigned vk) {
        Inject(headless::KeyDown(MainWindow, modifier));
        Inject(headless::Key(MainWindow, vk));
        Inject(headless::KeyUp(MainWindow, modifier));
    }

    static void Type(const std::string& text) {
        for (char c : text)
            Inject(headless::Text(MainWindow, std::string(1, c)));
    }

    void Do(Action a, Random& random) {
        switch (a) {
        case Action::Go:
            Inject(headless::Click(MainWindow, 47, 76));
            break;
        case Action::Reset:
            Inject(headless::Click(MainWindow, 47, 24));
            break;
        case Action::Visible:
            Inject(headless::Click(MainWindow, 20, 122));
            break;
        case Action::ClickIntoTheBox:
            Inject(headless::Click(MainWindow, 12 + int(random() % 70), 150));
            break;
        case Action::TypeCharacter: {
            static const std::string typed = "0123456789.,e-+ ";
            Type(std::string(1, typed[random() % typed.size()]));
            break;
        }
        case Action::TypeDivisor:
            // Everything selected first, so that the divisor replaces the text.
            Chord(VK_CONTROL, 'A');
            Type(Divisors[random() % std::size(Divisors)]);
            break;
        case Action::EditingKey: {
            static const unsigned keys[] = {VK_BACK, VK_DELETE, VK_LEFT, VK_RIGHT, VK_HOME, VK_END};
            unsigned vk = keys[random() % std::size(keys)];
            if (random() % 3 == 0)
                Chord(VK_SHIFT, vk);
            else
                Inject(headless::Key(MainWindow, vk));
            break;
        }
        case Action::ClipboardKey: {
            // Now and then another program has put a divisor on the clipboard.
            if (random() % 4 == 0)
                w32::SetClipboardText(Divisors[random() % std::size(Divisors)]);
            static const unsigned keys[] = {'A', 'C', 'X', 'V', 'Z'};
            Chord(VK_CONTROL, keys[random() % std::size(keys)]);
            break;
        }
        case Action::SpaceOnTheFocus:
            Inject(headless::Key(MainWindow, VK_SPACE));
            break;
        case Action::MinimiseAndRestore:
            Inject(headless::Minimize(MainWindow));
            ASSERT_TRUE(PumpUntil([] { return IsIconic(MainWindow) != FALSE; }));
            Check("minimised");
            Inject(headless::Restore(MainWindow));
            ASSERT_TRUE(PumpUntil([] { return !IsIconic(MainWindow); }));
            break;
        case Action::Paint:
            InvalidateRect(MainWindow, nullptr, random() % 2);
            break;
        case Action::LetTheGasRun: {
            unsigned long long steps = WorkerSteps;
            unsigned long long want = 1 + random() % 300;
            if (Running)
                PumpUntil([&] { return !Running || WorkerSteps >= steps + want; }, 1000);
            break;
        }
        }
        Settle();
    }

    // What must hold after every action.
    static void Check(const char* after) {
        const bool stop = TextOf(ButtonGo) == "Stop";
        ASSERT_EQ(stop, Running.load()) << "after " << after;
        ASSERT_EQ(bool(IsWindowEnabled(ButtonReset)), !stop) << "after " << after;
        ASSERT_EQ(bool(IsWindowEnabled(EditDivisor)), !stop) << "after " << after;
        ASSERT_EQ(SendMessageA(CheckVisible, BM_GETCHECK, 0, 0) == BST_CHECKED, ShowFrames.load())
            << "after " << after;
        WorkerHold hold;
        for (int k = 1; k <= 25; ++k)
            for (long double v : {Bodies[k].x, Bodies[k].y, Bodies[k].vx, Bodies[k].vy})
                ASSERT_TRUE(std::isfinite(v)) << "body " << k << " after " << after;
    }
};

TEST_F(StressTest, ControlsAgreeWithTheFlagsAndBodiesStayFiniteThroughRandomActions) {
    const uint32_t seed = std::random_device{}();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    Random random(seed);
    std::vector<Action> deck;
    for (auto [action, weight] : Weights)
        deck.insert(deck.end(), size_t(weight), action);

    std::map<Action, int> done;
    int starts = 0;
    const unsigned long long steps = WorkerSteps;
    for (int n = 0; n < Actions; ++n) {
        const Action a = deck[random() % deck.size()];
        const bool wasRunning = Running;
        ASSERT_NO_FATAL_FAILURE(Do(a, random)) << "action " << n + 1;
        ASSERT_NO_FATAL_FAILURE(Check(Name(a))) << "action " << n + 1;
        starts += !wasRunning && Running;
        ++done[a];
    }

    std::string tally;
    for (auto [action, count] : done)
        tally +=
            std::string(tally.empty() ? "" : ", ") + Name(action) + " " + std::to_string(count);
    std::printf("%d actions (%s); the gas started %d times and made %llu steps\n", Actions,
                tally.c_str(), starts, WorkerSteps - steps);
    RecordProperty("actions", Actions);
    // The run was a run: the gas went many times, and every kind of action came.
    EXPECT_GT(starts, 20);
    EXPECT_EQ(done.size(), std::size(Weights));
}

} // namespace
} // namespace program_test
