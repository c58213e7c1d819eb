// SPDX-License-Identifier: MIT
// Input and window state: the mouse at the window under the pointer, capture, double
// clicks, the keyboard at the focus, typed characters, focus and enabled state, window
// text, and the display's minimise, restore and close.
#include "user_support.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

#include <unistd.h>

using namespace user_test;

namespace {

class Input : public WindowTest {
  protected:
    std::vector<Sent> Only(std::initializer_list<UINT> messages) {
        std::vector<Sent> out;
        for (const Sent& s : Log())
            for (UINT m : messages)
                if (s.message == m)
                    out.push_back(s);
        return out;
    }
};

TEST_F(Input, MouseGoesToTheChildUnderThePointInItsCoordinates) {
    HWND top = MakeTop();
    HWND child = MakeChild(top, "UserTest", 10, 64, 75, 25);
    HWND off = MakeChild(top, "UserTest", 10, 110, 75, 25);
    EnableWindow(off, FALSE);
    Pump();
    Log().clear();
    headless::MouseDown(top, 20, 70);
    headless::MouseMove(top, 30, 75);
    headless::MouseUp(top, 30, 75);
    headless::Click(top, 200, 200);
    headless::Click(top, 20, 115); // on the disabled child: its parent gets it
    Pump();
    auto got = Only({WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP});
    ASSERT_EQ(got.size(), 7u);
    struct Want {
        HWND hwnd;
        UINT message;
        int x, y;
        WPARAM flags;
    } want[] = {{child, WM_LBUTTONDOWN, 10, 6, MK_LBUTTON},
                {child, WM_MOUSEMOVE, 20, 11, MK_LBUTTON},
                {child, WM_LBUTTONUP, 20, 11, 0},
                {top, WM_LBUTTONDOWN, 200, 200, MK_LBUTTON},
                {top, WM_LBUTTONUP, 200, 200, 0},
                {top, WM_LBUTTONDOWN, 20, 115, MK_LBUTTON},
                {top, WM_LBUTTONUP, 20, 115, 0}};
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].hwnd, want[i].hwnd);
        EXPECT_EQ(got[i].message, want[i].message);
        EXPECT_EQ(GET_X_LPARAM(got[i].lparam), want[i].x);
        EXPECT_EQ(GET_Y_LPARAM(got[i].lparam), want[i].y);
        EXPECT_EQ(got[i].wparam, want[i].flags);
    }
}

TEST_F(Input, CaptureTakesTheMouseWhereverThePointerIs) {
    HWND top = MakeTop();
    HWND child = MakeChild(top, "UserTest", 10, 64, 75, 25);
    Pump();
    EXPECT_EQ(SetCapture(child), nullptr);
    EXPECT_EQ(GetCapture(), child);
    Log().clear();
    headless::MouseMove(top, 300, 5);
    Pump();
    auto got = Only({WM_MOUSEMOVE});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].hwnd, child);
    EXPECT_EQ(GET_X_LPARAM(got[0].lparam), 290);
    EXPECT_EQ(GET_Y_LPARAM(got[0].lparam), -59);
    EXPECT_TRUE(ReleaseCapture());
    EXPECT_EQ(CountOf(child, WM_CAPTURECHANGED), 1);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(Input, DoubleClicksOnlyForClassesThatAskForThem) {
    struct Case {
        UINT style;
        std::vector<UINT> want;
    } cases[] = {
        {0, {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP}},
        {CS_DBLCLKS, {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        Register(HBRUSH(UINT_PTR(COLOR_BTNFACE + 1)), c.style);
        HWND h = MakeTop();
        Pump();
        Log().clear();
        headless::Click(h, 50, 50);
        headless::Click(h, 51, 50);
        Pump();
        std::vector<UINT> got;
        for (const Sent& s : Only({WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK}))
            got.push_back(s.message);
        EXPECT_EQ(got, c.want);
        DestroyWindow(h);
    }
}

TEST_F(Input, KeysGoToTheFocusAndCharactersFollowTheKeyboard) {
    HWND top = MakeTop();
    HWND child = MakeChild(top, "UserTest", 10, 64, 75, 25);
    Pump();
    struct Case {
        std::vector<unsigned> held; // pressed before, released after
        unsigned vk;
        int want; // the WM_CHAR, or -1 for none
    } cases[] = {
        {{}, 'A', 'a'},           {{VK_SHIFT}, 'A', 'A'}, {{}, '7', '7'},
        {{VK_SHIFT}, '1', '!'},   {{}, VK_SPACE, ' '},    {{}, VK_BACK, '\b'},
        {{}, VK_OEM_PERIOD, '.'}, {{}, VK_SUBTRACT, '-'}, {{VK_CONTROL}, 'A', 1},
        {{VK_CONTROL}, 'V', 22},  {{}, VK_LEFT, -1},      {{}, VK_DELETE, -1},
    };
    for (HWND focus : {child, HWND(nullptr)}) {
        SetFocus(focus);
        // With no focus the window itself hears the key, as a system key: WM_SYSKEYDOWN and
        // WM_SYSKEYUP, and the characters as WM_SYSCHAR.
        HWND target = focus ? focus : top;
        const UINT down = focus ? WM_KEYDOWN : WM_SYSKEYDOWN, up = focus ? WM_KEYUP : WM_SYSKEYUP,
                   character = focus ? WM_CHAR : WM_SYSCHAR;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.vk);
            Log().clear();
            for (unsigned k : c.held)
                headless::KeyDown(top, k);
            headless::Key(top, c.vk);
            for (unsigned k : c.held)
                headless::KeyUp(top, k);
            Pump();
            auto chars = Only({character});
            if (c.want < 0) {
                EXPECT_TRUE(chars.empty());
            } else {
                ASSERT_EQ(chars.size(), 1u);
                EXPECT_EQ(chars[0].hwnd, target);
                EXPECT_EQ(chars[0].wparam, WPARAM(c.want));
            }
            EXPECT_TRUE(Only({focus ? WM_SYSCHAR : WM_CHAR}).empty());
            auto keys = Only({down, up});
            ASSERT_EQ(keys.size(), 2 + 2 * c.held.size());
            EXPECT_EQ(keys[c.held.size()].hwnd, target);
            EXPECT_EQ(keys[c.held.size()].wparam, WPARAM(c.vk));
            EXPECT_EQ(keys[c.held.size() + 1].lparam & LPARAM(0xC0000001u), LPARAM(0xC0000001u));
        }
    }
}

TEST_F(Input, KeysAreAddressedToTheFocusTheyFindWhenTakenFromTheQueue) {
    HWND top = MakeTop();
    HWND a = MakeChild(top, "UserTest", 10, 10, 50, 20);
    HWND b = MakeChild(top, "UserTest", 10, 40, 50, 20);
    // A press takes the focus, as a control's does.
    CurrentHook() = [](HWND h, UINT m, WPARAM, LPARAM, LRESULT*) {
        if (m == WM_LBUTTONDOWN)
            SetFocus(h);
        return false;
    };
    Pump();
    SetFocus(a);
    Log().clear();
    // One burst, taken in one go: each key goes where the click before it put the focus.
    headless::Click(top, 20, 45); // on b
    headless::Key(top, '7');
    headless::Click(top, 20, 15); // on a
    headless::Key(top, '8');
    Pump();
    struct Want {
        HWND hwnd;
        UINT message;
        WPARAM wparam;
    } want[] = {{b, WM_KEYDOWN, '7'}, {b, WM_CHAR, '7'}, {b, WM_KEYUP, '7'},
                {a, WM_KEYDOWN, '8'}, {a, WM_CHAR, '8'}, {a, WM_KEYUP, '8'}};
    auto got = Only({WM_KEYDOWN, WM_CHAR, WM_KEYUP});
    ASSERT_EQ(got.size(), std::size(want));
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].hwnd, want[i].hwnd);
        EXPECT_EQ(got[i].message, want[i].message);
        EXPECT_EQ(got[i].wparam, want[i].wparam);
    }

    // A queue filtered to one window hands it a key only while it has the focus.
    headless::KeyDown(top, '1');
    MSG m;
    EXPECT_FALSE(PeekMessageA(&m, b, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
    SetFocus(b);
    ASSERT_TRUE(PeekMessageA(&m, b, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
    EXPECT_EQ(m.wParam, WPARAM('1'));
    headless::KeyUp(top, '1');
    Pump();
}

TEST_F(Input, CharactersAreTheDisplaysAndTranslateMessageTypesEachOnce) {
    HWND top = MakeTop();
    Pump();
    SetFocus(top);
    struct Case {
        const char* what;
        std::vector<unsigned> held; // pressed before, released after (typing nothing)
        unsigned vk;
        std::string typed; // what the display reports the press typed
        std::vector<WPARAM> want;
    } cases[] = {
        {"German Shift+2", {VK_SHIFT}, '2', "\"", {'"'}},
        {"French Shift with the ';' key", {VK_SHIFT}, VK_OEM_1, ".", {'.'}},
        {"French Shift with the '&' key", {VK_SHIFT}, '1', "1", {'1'}},
        {"AltGr: Alt is down, the layout's character still comes", {VK_MENU}, 'Q', "@", {'@'}},
        {"a dead key types nothing yet", {}, VK_OEM_6, "", {}},
        {"a dead key's accent and a letter it cannot go on", {}, 'X', "\xC2\xB4x", {0xB4, 'x'}},
        {"a character the code page has not", {}, 'S', "\xE2\x98\x83", {}},
        {"an ill-formed report: one '?' per part", {}, 'S', "\xFF\xC3", {'?', '?'}},
        // Control characters come from the virtual key alone, whatever the display says.
        {"Backspace", {}, VK_BACK, "", {'\b'}},
        {"Backspace reported as text too", {}, VK_BACK, "\b", {'\b'}},
        {"Ctrl+A reported as text too", {VK_CONTROL}, 'A', "\x01", {1}},
        {"Ctrl+Z", {VK_CONTROL}, 'Z', "", {26}},
        {"Alt+Backspace is the menu's", {VK_MENU}, VK_BACK, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Log().clear();
        for (unsigned k : c.held)
            headless::KeyDown(top, k, "");
        headless::Key(top, c.vk, c.typed);
        for (unsigned k : c.held)
            headless::KeyUp(top, k);
        Pump();
        std::vector<WPARAM> got;
        for (const Sent& s : Only({WM_CHAR})) {
            got.push_back(s.wparam);
            EXPECT_EQ(s.hwnd, top);
        }
        EXPECT_EQ(got, c.want);
    }

    // The characters of a key press come from TranslateMessage, once; a program that does
    // not translate gets none of them, but those of no key it gets all the same.
    Log().clear();
    headless::Key(top, 'A');
    headless::Text(top, "b");
    MSG m;
    for (int i = 0; i < 100 && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE); ++i) {
        if (m.message == WM_KEYDOWN) {
            TranslateMessage(&m);
            TranslateMessage(&m);
        }
        DispatchMessageA(&m);
    }
    std::vector<WPARAM> got;
    for (const Sent& s : Only({WM_CHAR}))
        got.push_back(s.wparam);
    EXPECT_EQ(got, (std::vector<WPARAM>{'a', 'b'}));
    Log().clear();
    headless::Key(top, 'A');
    headless::Text(top, "b");
    Drain(); // dispatches without TranslateMessage
    got.clear();
    for (const Sent& s : Only({WM_CHAR}))
        got.push_back(s.wparam);
    EXPECT_EQ(got, (std::vector<WPARAM>{'b'}));
}

TEST_F(Input, TextArrivesAsAnsiCharactersAndTheRestIsRefused) {
    HWND top = MakeTop();
    Pump();
    SetFocus(top);
    Log().clear();
    // 1, e-acute, euro, snowman, a bad byte, a control character
    headless::Text(top, "1\xC3\xA9\xE2\x82\xAC\xE2\x98\x83\xFF\x01");
    Pump();
    std::vector<WPARAM> got;
    for (const Sent& s : Only({WM_CHAR}))
        got.push_back(s.wparam);
    EXPECT_EQ(got, (std::vector<WPARAM>{'1', 0xE9, 0x80, '?'}));
}

TEST_F(Input, SetFocusSendsKillThenSetAndReturnsThePrevious) {
    HWND top = MakeTop();
    HWND a = MakeChild(top, "UserTest", 0, 0, 10, 10);
    HWND b = MakeChild(top, "UserTest", 0, 20, 10, 10);
    EXPECT_EQ(SetFocus(a), nullptr);
    Log().clear();
    EXPECT_EQ(SetFocus(b), a);
    auto got = Only({WM_KILLFOCUS, WM_SETFOCUS});
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].hwnd, a);
    EXPECT_EQ(got[0].message, WM_KILLFOCUS);
    EXPECT_EQ(got[0].wparam, WPARAM(b));
    EXPECT_EQ(got[1].hwnd, b);
    EXPECT_EQ(got[1].message, WM_SETFOCUS);
    EXPECT_EQ(got[1].wparam, WPARAM(a));
    EXPECT_EQ(GetFocus(), b);
    Log().clear();
    EXPECT_EQ(SetFocus(b), b);
    EXPECT_TRUE(Log().empty());
}

TEST_F(Input, EnableWindowReportsThePreviousStateAndTakesTheFocus) {
    HWND top = MakeTop();
    HWND a = MakeChild(top, "UserTest", 0, 0, 10, 10);
    SetFocus(a);
    Log().clear();
    EXPECT_FALSE(EnableWindow(a, FALSE)); // was enabled
    EXPECT_FALSE(IsWindowEnabled(a));
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_EQ(MessagesOf(a), (std::vector<UINT>{WM_KILLFOCUS, WM_ENABLE}));
    EXPECT_EQ(Log().back().wparam, WPARAM(FALSE));
    EXPECT_EQ(SetFocus(a), nullptr); // a disabled window cannot take it
    EXPECT_EQ(GetFocus(), nullptr);
    Log().clear();
    EXPECT_TRUE(EnableWindow(a, FALSE)); // already disabled: nothing sent
    EXPECT_TRUE(Log().empty());
    EXPECT_TRUE(EnableWindow(a, -1)); // any non-zero enables
    EXPECT_TRUE(IsWindowEnabled(a));
    EXPECT_EQ(MessagesOf(a), (std::vector<UINT>{WM_ENABLE}));
    EXPECT_EQ(Log().back().wparam, WPARAM(TRUE));
}

TEST_F(Input, WindowTextGoesThroughTheProcedureAndIsTruncated) {
    HWND top = MakeTop();
    ASSERT_TRUE(SetWindowTextA(top, " Halverd Sprune"));
    EXPECT_EQ(headless::Caption(top), " Halverd Sprune");
    EXPECT_EQ(CountOf(top, WM_SETTEXT), 1);
    struct Case {
        int size;
        int want;
        const char* text;
    } cases[] = {{256, 15, " Halverd Sprune"},
                 {16, 15, " Halverd Sprune"},
                 {15, 14, " Halverd Sprun"},
                 {5, 4, " Hal"},
                 {1, 0, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        char buf[300];
        std::memset(buf, '#', sizeof buf);
        EXPECT_EQ(GetWindowTextA(top, buf, c.size), c.want);
        EXPECT_STREQ(buf, c.text);
        EXPECT_EQ(buf[c.size], '#'); // nothing written past the buffer
    }
    char untouched = '#';
    EXPECT_EQ(GetWindowTextA(top, &untouched, 0), 0);
    EXPECT_EQ(untouched, '#');
    EXPECT_EQ(GetWindowTextLengthA(top), 15);
    ASSERT_TRUE(SetWindowTextA(top, nullptr));
    EXPECT_EQ(GetWindowTextLengthA(top), 0);
}

TEST_F(Input, MinimiseAndRestoreFromTheDisplay) {
    HWND top = MakeTop();
    Pump();
    Log().clear();
    ASSERT_TRUE(headless::Minimize(top));
    Pump();
    EXPECT_TRUE(IsIconic(top));
    EXPECT_TRUE(headless::IsMinimized(top));
    RECT r{1, 1, 1, 1};
    ASSERT_TRUE(GetClientRect(top, &r));
    EXPECT_EQ(r.left | r.top | r.right | r.bottom, 0);
    auto sizes = Only({WM_SIZE});
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].wparam, WPARAM(SIZE_MINIMIZED));
    EXPECT_EQ(sizes[0].lparam, 0);
    EXPECT_EQ(CountOf(top, WM_PAINT), 0);

    Log().clear();
    ASSERT_TRUE(headless::Restore(top));
    Pump();
    EXPECT_FALSE(IsIconic(top));
    EXPECT_FALSE(headless::IsMinimized(top));
    ASSERT_TRUE(GetClientRect(top, &r));
    EXPECT_EQ(r.right, 444);
    EXPECT_EQ(r.bottom, 325);
    sizes = Only({WM_SIZE});
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].wparam, WPARAM(SIZE_RESTORED));
    EXPECT_EQ(LOWORD(sizes[0].lparam), 444);
    EXPECT_EQ(HIWORD(sizes[0].lparam), 325);
    // The restored client area is painted again, erase first.
    EXPECT_EQ(CountOf(top, WM_ERASEBKGND), 1);
    EXPECT_EQ(CountOf(top, WM_PAINT), 1);
}

// The window manager's minimise and restore that came while the window thread was busy
// (all injected before the queue is pumped) give the window the state the last of them left
// it in, with no WM_SIZE for the states it passed through; the input behind them is not held
// up. Each row starts from the window as it is shown, or minimised first.
struct StateBurst {
    const char* name;
    bool start_minimised;
    std::string changes; // 'm' minimise, 'r' restore, in the order the display reports them
    std::vector<WPARAM> sizes;
};
void PrintTo(const StateBurst& b, std::ostream* out) {
    *out << b.name;
}

class StateChangesWhileBusy : public Input, public ::testing::WithParamInterface<StateBurst> {};

TEST_P(StateChangesWhileBusy, ComeAsThePresentStateOnly) {
    const StateBurst& b = GetParam();
    HWND top = MakeTop();
    Pump();
    if (b.start_minimised) {
        ASSERT_TRUE(headless::Minimize(top));
        Pump();
        ASSERT_TRUE(IsIconic(top));
    }
    Log().clear();
    for (char c : b.changes)
        ASSERT_TRUE(c == 'm' ? headless::Minimize(top) : headless::Restore(top));
    ASSERT_TRUE(headless::Click(top, 30, 40));
    Pump();
    std::vector<WPARAM> sizes;
    for (const auto& s : Only({WM_SIZE}))
        sizes.push_back(s.wparam);
    EXPECT_EQ(sizes, b.sizes);
    const bool minimised = b.changes.empty() ? b.start_minimised : b.changes.back() == 'm';
    EXPECT_EQ(bool(IsIconic(top)), minimised);
    EXPECT_EQ(headless::IsMinimized(top), minimised);
    // The click behind the burst arrives, once the window is shown again; a minimised
    // window has no client area to click.
    if (!minimised) {
        EXPECT_EQ(CountOf(top, WM_LBUTTONDOWN), 1);
        EXPECT_EQ(CountOf(top, WM_LBUTTONUP), 1);
    }
}

std::string Cycles(int n, const char* cycle) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += cycle;
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Bursts, StateChangesWhileBusy,
    ::testing::Values(
        StateBurst{"TwoHundredCyclesEndShown", false, Cycles(200, "mr"), {}},
        StateBurst{
            "TwoHundredCyclesThenMinimised", false, Cycles(200, "mr") + "m", {SIZE_MINIMIZED}},
        StateBurst{"MinimisedThriceOnce", false, "mmm", {SIZE_MINIMIZED}},
        StateBurst{"RestoredWhileShown", false, "r", {}},
        StateBurst{"FromMinimisedCyclesEndShown", true, Cycles(200, "rm") + "r", {SIZE_RESTORED}},
        StateBurst{"FromMinimisedCyclesEndMinimised", true, Cycles(200, "rm"), {}}),
    [](const ::testing::TestParamInfo<StateBurst>& info) { return std::string(info.param.name); });

TEST_F(Input, CloseRequestBecomesCloseThenDestroy) {
    HWND top = MakeTop();
    Pump();
    Log().clear();
    ASSERT_TRUE(headless::RequestClose(top));
    Pump();
    EXPECT_EQ(MessagesOf(top),
              (std::vector<UINT>{WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY, WM_NCDESTROY}));
    EXPECT_FALSE(IsWindow(top));
    // A procedure that keeps WM_CLOSE to itself keeps its window.
    HWND stubborn = MakeTop();
    CurrentHook() = [](HWND, UINT m, WPARAM, LPARAM, LRESULT* out) {
        *out = 0;
        return m == WM_CLOSE;
    };
    headless::RequestClose(stubborn);
    Pump();
    EXPECT_TRUE(IsWindow(stubborn));
}

// A stop signal to the process comes as the window manager's close of its window, on the
// window thread, whichever thread the signal was sent to.
TEST_F(Input, StopSignalClosesAsTheWindowManagersCloseDoes) {
    HWND top = MakeTop();
    Pump();
    Log().clear();
    ASSERT_EQ(kill(getpid(), SIGTERM), 0);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (IsWindow(top) && std::chrono::steady_clock::now() < end) {
        Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(IsWindow(top));
    EXPECT_EQ(MessagesOf(top),
              (std::vector<UINT>{WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY, WM_NCDESTROY}));
}

} // namespace
