// SPDX-License-Identifier: MIT
// Creation and destruction of windows: the messages and their order, the frame and client
// geometry, classes, and what a handle does once its window is gone.
#include "user_support.h"

#include "platform/win32_subset/handles.h"
#include "platform/win32_subset/user32_ext.h"

using namespace user_test;

namespace {

// Windows of the fixture's "UserTest" class are created, shown and destroyed, and the results are
// checked against Win32's rules. Their window procedure logs each message first and then lets the
// current hook answer it, falling back to DefWindowProcA. The log and the hook are shared by every
// window, so a test clears the log to look at one step alone. The later tests cover class
// registration, the built-in controls and the frame arithmetic behind WM_NCCALCSIZE.
class Creation : public WindowTest {};

TEST_F(Creation, VisibleTopLevelGetsWin32CreationSequence) {
    HWND h = MakeTop();
    ASSERT_NE(h, nullptr);
    // The whole list is compared, so an extra, missing or reordered message fails the test.
    EXPECT_EQ(MessagesOf(h), (std::vector<UINT>{WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE,
                                                WM_CREATE, WM_SHOWWINDOW, WM_SIZE, WM_MOVE}));
    for (const Sent& s : Log()) {
        if (s.message == WM_SIZE) {
            EXPECT_EQ(s.wparam, WPARAM(SIZE_RESTORED));
            // The border takes 3 on each side and the caption 19 more at the top: 450 - 6 = 444
            // wide and 350 - 6 - 19 = 325 high.
            EXPECT_EQ(LOWORD(s.lparam), 444);
            EXPECT_EQ(HIWORD(s.lparam), 325);
        }
        // The client area's position on the screen: inside the border and the caption.
        if (s.message == WM_MOVE) {
            EXPECT_EQ(GET_X_LPARAM(s.lparam), 10 + 3);
            EXPECT_EQ(GET_Y_LPARAM(s.lparam), 20 + 3 + 19);
        }
        if (s.message == WM_SHOWWINDOW) {
            EXPECT_EQ(s.wparam, WPARAM(TRUE));
        }
    }
}

TEST_F(Creation, CreateStructCarriesTheArguments) {
    int seen = 0;
    // The hook returns false so that DefWindowProcA still answers; WM_NCCREATE needs a nonzero
    // result or creation stops there. It captures a local by reference, which is sound because
    // TearDown drops the hook before it destroys the windows.
    CurrentHook() = [&](HWND, UINT m, WPARAM, LPARAM l, LRESULT*) {
        if (m == WM_NCCREATE || m == WM_CREATE) {
            auto* cs = reinterpret_cast<CREATESTRUCTA*>(l);
            EXPECT_EQ(cs->x, 10);
            EXPECT_EQ(cs->y, 20);
            EXPECT_EQ(cs->cx, 450);
            EXPECT_EQ(cs->cy, 350);
            EXPECT_STREQ(cs->lpszName, "Test");
            EXPECT_STREQ(cs->lpszClass, "UserTest");
            EXPECT_TRUE(cs->style & WS_VISIBLE);
            ++seen;
        }
        return false;
    };
    ASSERT_NE(MakeTop(), nullptr);
    // Expectations inside a hook that is never called would pass unnoticed, so the count proves
    // that both messages came, once each.
    EXPECT_EQ(seen, 2);
}

TEST_F(Creation, InvisibleWindowIsSizedWhenFirstShown) {
    HWND h = MakeTop(WS_SYSMENU);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(MessagesOf(h),
              (std::vector<UINT>{WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE}));
    EXPECT_FALSE(headless::IsShown(h));
    Log().clear();
    // ShowWindow returns whether the window was visible before the call, not whether it succeeded:
    // false here, true for the second call below.
    EXPECT_FALSE(ShowWindow(h, SW_SHOW));
    // The size and move messages that a visible window gets during creation are held back until
    // this first showing.
    EXPECT_EQ(MessagesOf(h), (std::vector<UINT>{WM_SHOWWINDOW, WM_SIZE, WM_MOVE}));
    EXPECT_TRUE(headless::IsShown(h));
    EXPECT_TRUE(ShowWindow(h, SW_SHOW));
}

TEST_F(Creation, ClientAreaIsWhatCaptionAndFixedBorderLeave) {
    HWND h = MakeTop();
    RECT c, w;
    ASSERT_TRUE(GetClientRect(h, &c));
    EXPECT_EQ(c.left, 0);
    EXPECT_EQ(c.top, 0);
    EXPECT_EQ(c.right, 444);
    EXPECT_EQ(c.bottom, 325);
    ASSERT_TRUE(GetWindowRect(h, &w));
    // The window rectangle is in screen coordinates and includes the frame: 10 + 450 = 460 and 20
    // + 350 = 370.
    EXPECT_EQ(w.left, 10);
    EXPECT_EQ(w.top, 20);
    EXPECT_EQ(w.right, 460);
    EXPECT_EQ(w.bottom, 370);
}

TEST_F(Creation, VisibleChildSequenceAndPosition) {
    HWND top = MakeTop();
    // Drops the parent's own creation messages, so that its log below holds only what the child's
    // creation sent it.
    Log().clear();
    HWND c = MakeChild(top, "UserTest", 10, 12, 75, 25);
    ASSERT_NE(c, nullptr);
    // Unlike a top-level window, a child gets no WM_GETMINMAXINFO.
    EXPECT_EQ(MessagesOf(c), (std::vector<UINT>{WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE,
                                                WM_SHOWWINDOW, WM_SIZE, WM_MOVE}));
    EXPECT_EQ(MessagesOf(top), (std::vector<UINT>{WM_PARENTNOTIFY}));
    EXPECT_EQ(GetParent(c), top);
    for (const Sent& s : Log())
        if (s.hwnd == c && s.message == WM_MOVE) {
            // A child's WM_MOVE is relative to its parent's client area, so the creation
            // coordinates come back unchanged.
            EXPECT_EQ(GET_X_LPARAM(s.lparam), 10);
            EXPECT_EQ(GET_Y_LPARAM(s.lparam), 12);
        }
    RECT r;
    ASSERT_TRUE(GetClientRect(c, &r));
    EXPECT_EQ(r.right, 75);
    EXPECT_EQ(r.bottom, 25);
    // A bordered child keeps a one-pixel frame outside its client area.
    HWND e = MakeChild(top, "EDIT", 10, 140, 75, 20, WS_CHILD | WS_VISIBLE | WS_BORDER);
    ASSERT_TRUE(GetClientRect(e, &r));
    // One pixel goes from each side: 75 - 2 = 73 and 20 - 2 = 18.
    EXPECT_EQ(r.right, 73);
    EXPECT_EQ(r.bottom, 18);
}

TEST_F(Creation, CreateReturningMinusOneDestroysTheWindow) {
    HWND failing = nullptr;
    CurrentHook() = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT* out) {
        if (m == WM_CREATE) {
            // The handle has to be caught here, since CreateWindowExA will return null and the log
            // can only be searched by handle.
            failing = h;
            *out = -1;
            // Returning true makes LoggingProc pass the -1 on instead of asking DefWindowProcA.
            return true;
        }
        return false;
    };
    int before = w32::HandleCount(w32::Kind::Window);
    EXPECT_EQ(MakeTop(), nullptr);
    ASSERT_NE(failing, nullptr);
    EXPECT_FALSE(IsWindow(failing));
    auto got = MessagesOf(failing);
    // Stops the test before size() - 2 could wrap around on a log that is too short.
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[got.size() - 2], WM_DESTROY);
    EXPECT_EQ(got.back(), WM_NCDESTROY);
    EXPECT_EQ(w32::HandleCount(w32::Kind::Window), before);
}

TEST_F(Creation, RefusesWhatWin32Refuses) {
    // A child needs a live parent; an unknown class makes nothing.
    EXPECT_EQ(MakeChild(nullptr, "UserTest", 0, 0, 10, 10), nullptr);
    EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr,
                              nullptr, nullptr),
              nullptr);
    HWND top = MakeTop();
    HWND c = MakeChild(top, "UserTest", 0, 0, 10, 10);
    // Destroying the parent destroys its child too, so c is now a stale handle rather than a null
    // one.
    DestroyWindow(top);
    EXPECT_EQ(MakeChild(c, "UserTest", 0, 0, 10, 10), nullptr);
}

class Classes : public WindowTest {};

TEST_F(Classes, RegisterTwiceFailsAndUnregisterWaitsForTheLastWindow) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = &LoggingProc;
    wc.lpszClassName = "usertest"; // class names ignore case
    // SetUp has already registered "UserTest", so the same name in another case is a duplicate.
    EXPECT_EQ(RegisterClassA(&wc), 0);
    HWND h = MakeTop();
    EXPECT_FALSE(UnregisterClassA("UserTest", nullptr));
    // The module's own instance and 0 name the same module.
    EXPECT_FALSE(UnregisterClassA("UserTest", GetModuleHandleA(nullptr)));
    DestroyWindow(h);
    EXPECT_TRUE(UnregisterClassA("UserTest", GetModuleHandleA(nullptr)));
    EXPECT_FALSE(UnregisterClassA("UserTest", nullptr));
    // With the class gone nothing can be created. The null that MakeTop records is skipped by
    // TearDown's IsWindow check.
    EXPECT_EQ(MakeTop(), nullptr);
}

TEST_F(Classes, BuiltinControlsKeepTextFontAndCheck) {
    HWND top = MakeTop();
    HWND b = MakeChild(top, "BUTTON", 10, 110, 75, 25, WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX);
    HWND e = MakeChild(top, "edit", 10, 140, 75, 20);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(e, nullptr);
    char text[16];
    // The length returned leaves out the terminating NUL; "child" is the title MakeChild gives
    // every window.
    EXPECT_EQ(GetWindowTextA(b, text, sizeof text), 5);
    EXPECT_STREQ(text, "child");
    EXPECT_TRUE(SetWindowTextA(e, "150"));
    EXPECT_EQ(GetWindowTextA(e, text, sizeof text), 3);
    EXPECT_STREQ(text, "150");
    // An arbitrary value, not a font that was created: the control has only to hand back the
    // handle it was given.
    HFONT font = reinterpret_cast<HFONT>(UINT_PTR(0x1234));
    SendMessageA(e, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    EXPECT_EQ(SendMessageA(e, WM_GETFONT, 0, 0), reinterpret_cast<LRESULT>(font));
    EXPECT_EQ(SendMessageA(b, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    SendMessageA(b, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_EQ(SendMessageA(b, BM_GETCHECK, 0, 0), BST_CHECKED);
}

// WM_NCCALCSIZE may bring any rectangle. Its edges move by the frame (a border of 3 and a
// caption of 19 for the main window's style) in Win32's 32-bit arithmetic, which wraps past
// the ends of a LONG's range rather than overflowing, and the client area left is never
// less than empty. Every row is what Wine's DefWindowProcA gives for the same style.
struct FrameCase {
    // Also becomes the last part of the test's name, so it must be unique and free of spaces and
    // punctuation.
    const char* name;
    RECT window, client;
};
// GoogleTest finds this by argument-dependent lookup; without it a failing case would be printed
// as raw bytes.
void PrintTo(const FrameCase& c, std::ostream* out) {
    *out << c.name;
}

// WindowTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class FrameOfAnyRectangle : public WindowTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(FrameOfAnyRectangle, LeavesTheClientAreaWrappedAsWin32Does) {
    HWND h = MakeTop();
    ASSERT_NE(h, nullptr);
    RECT r = GetParam().window;
    // With wParam FALSE, lParam points to a single RECT, which is changed in place from window to
    // client area; hence the copy of the parameter.
    EXPECT_EQ(DefWindowProcA(h, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&r)), 0);
    const RECT& want = GetParam().client;
    EXPECT_EQ(r.left, want.left);
    EXPECT_EQ(r.top, want.top);
    EXPECT_EQ(r.right, want.right);
    EXPECT_EQ(r.bottom, want.bottom);
}

constexpr LONG kLeast = INT32_MIN, kMost = INT32_MAX;

// In "NarrowerThanItsFrame" the left edge becomes 0 + 3 = 3 and the right 4 - 3 = 1, which is
// raised to 3. In "RightAtTheLeast" the right edge, kLeast - 3, wraps to kMost - 2. In
// "JustInside" the right edge reaches kLeast without wrapping and is then raised to the left edge,
// kMost.
INSTANTIATE_TEST_SUITE_P(
    Edges, FrameOfAnyRectangle,
    ::testing::Values(
        FrameCase{"Ordinary", {10, 20, 460, 370}, {13, 42, 457, 367}},
        FrameCase{"NarrowerThanItsFrame", {0, 0, 4, 100}, {3, 22, 3, 97}},
        FrameCase{"LowerThanItsFrame", {0, 0, 100, 4}, {3, 22, 97, 22}},
        FrameCase{"InsideOut", {50, 50, 0, 0}, {53, 72, 53, 72}},
        // The input the window procedure's fuzz target found: right at the least LONG.
        FrameCase{"RightAtTheLeast", {-1, 0, kLeast, 5}, {2, 22, kMost - 2, 22}},
        FrameCase{"AllAtTheLeast",
                  {kLeast, kLeast, kLeast, kLeast},
                  {kLeast + 3, kLeast + 22, kMost - 2, kMost - 2}},
        FrameCase{"AllAtTheMost",
                  {kMost, kMost, kMost, kMost},
                  {kLeast + 2, kLeast + 21, kMost - 3, kMost - 3}},
        FrameCase{"JustInside",
                  {kMost - 3, kMost - 22, kLeast + 3, kLeast + 3},
                  {kMost, kMost, kMost, kMost}}),
    [](const ::testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.name); });

} // namespace
