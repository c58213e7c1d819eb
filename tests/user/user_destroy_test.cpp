// SPDX-License-Identifier: MIT
// DestroyWindow: the order of WM_DESTROY and WM_NCDESTROY over a family of windows, and the
// safe failure of every call on a handle whose window is gone.
#include "user_support.h"

#include "platform/win32_subset/handles.h"

using namespace user_test;

namespace {

// Each test builds a small family of windows and then judges the destruction by return values, by
// handle checks, or by the messages its window procedure logged.
class Destruction : public WindowTest {};

TEST_F(Destruction, DestroyGoesParentFirstAndNcDestroyChildrenFirst) {
    HWND top = MakeTop();
    HWND a = MakeChild(top, "UserTest", 0, 0, 50, 50);
    HWND a1 = MakeChild(a, "UserTest", 0, 0, 10, 10);
    HWND b = MakeChild(top, "UserTest", 60, 0, 50, 50);
    Log().clear();
    ASSERT_TRUE(DestroyWindow(top));
    std::vector<std::pair<HWND, UINT>> got;
    for (const Sent& s : Log())
        if (s.message == WM_DESTROY || s.message == WM_NCDESTROY)
            got.push_back({s.hwnd, s.message});
    // WM_DESTROY walks the tree from the top down, each window before its children and a's subtree
    // before b: top, a, a1, b. WM_NCDESTROY comes back from the bottom up, so a1 ends before a,
    // and top ends last.
    std::vector<std::pair<HWND, UINT>> want = {
        {top, WM_DESTROY},  {a, WM_DESTROY},   {a1, WM_DESTROY},  {b, WM_DESTROY},
        {a1, WM_NCDESTROY}, {a, WM_NCDESTROY}, {b, WM_NCDESTROY}, {top, WM_NCDESTROY}};
    EXPECT_EQ(got, want);
    for (HWND h : {top, a, a1, b})
        EXPECT_FALSE(IsWindow(h));
    EXPECT_FALSE(headless::IsShown(top));
}

TEST_F(Destruction, ChildrenAreStillUsableDuringTheParentsDestroy) {
    HWND top = MakeTop();
    HWND child = MakeChild(top, "UserTest", 0, 0, 50, 50);
    SetWindowTextA(child, "Stop");
    std::string read;
    bool top_alive = false;
    // The hook runs inside DestroyWindow(top), when top has its WM_DESTROY but child has not had
    // its own yet, so the child's text must still be readable. It captures locals by reference,
    // which is enough because the call returns before they go out of scope.
    CurrentHook() = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT*) {
        if (h == top && m == WM_DESTROY) {
            char buf[256];
            GetWindowTextA(child, buf, sizeof buf);
            read = buf;
            top_alive = IsWindow(top);
            // The class cannot go while its windows exist, as on Win32.
            EXPECT_FALSE(UnregisterClassA("UserTest", nullptr));
            PostQuitMessage(0);
        }
        return false;
    };
    DestroyWindow(top);
    EXPECT_EQ(read, "Stop");
    EXPECT_TRUE(top_alive);
    MSG m;
    // FALSE means WM_QUIT was retrieved. The quit request belongs to the thread's queue, so it
    // outlives the window that posted it.
    EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), FALSE);
}

TEST_F(Destruction, DestroyingFromInsideDestroyIsRefusedNotRepeated) {
    HWND top = MakeTop();
    CurrentHook() = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT*) {
        if (h == top && m == WM_DESTROY) {
            // The nested call comes while the outer one is still destroying top. If it started
            // over, WM_DESTROY would enter this hook again without end.
            EXPECT_FALSE(DestroyWindow(top));
        }
        return false;
    };
    EXPECT_TRUE(DestroyWindow(top));
    EXPECT_EQ(CountOf(top, WM_DESTROY), 1);
    EXPECT_EQ(CountOf(top, WM_NCDESTROY), 1);
}

TEST_F(Destruction, DestroyingTheFocusWindowMovesFocusToItsParent) {
    HWND top = MakeTop();
    HWND child = MakeChild(top, "UserTest", 0, 0, 50, 50);
    SetFocus(child);
    // SetFocus sends focus messages of its own, so the log is emptied to count only those caused
    // by the destruction.
    Log().clear();
    DestroyWindow(child);
    EXPECT_EQ(GetFocus(), top);
    EXPECT_EQ(CountOf(child, WM_KILLFOCUS), 1);
    EXPECT_EQ(CountOf(top, WM_SETFOCUS), 1);
    HWND other = MakeChild(top, "UserTest", 0, 0, 50, 50);
    SetFocus(other);
    // Focus is on a child here and the whole family goes, leaving no parent to take it.
    DestroyWindow(top);
    EXPECT_EQ(GetFocus(), nullptr);
}

TEST_F(Destruction, StaleHandleFailsEveryCall) {
    HWND top = MakeTop();
    HWND child = MakeChild(top, "UserTest", 0, 0, 50, 50);
    int windows = w32::HandleCount(w32::Kind::Window);
    ASSERT_TRUE(DestroyWindow(top));
    // Destroying top takes child with it, so two window handles go.
    EXPECT_EQ(w32::HandleCount(w32::Kind::Window), windows - 2);
    // A new window may reuse the slot; the old handle must still be refused.
    HWND fresh = MakeTop();
    ASSERT_NE(fresh, top);
    Log().clear();
    for (HWND h : {top, child}) {
        // The rectangle starts with known values so that a failed GetClientRect can be seen to
        // leave it alone.
        RECT r{1, 2, 3, 4};
        // Starting from "x" shows that the failed GetWindowTextA still empties the buffer.
        char buf[8] = "x";
        PAINTSTRUCT ps;
        MSG m;
        EXPECT_FALSE(IsWindow(h));
        EXPECT_FALSE(DestroyWindow(h));
        EXPECT_FALSE(PostMessageA(h, WM_USER, 0, 0));
        EXPECT_EQ(SendMessageA(h, WM_GETTEXTLENGTH, 0, 0), 0);
        EXPECT_EQ(DefWindowProcA(h, WM_GETTEXTLENGTH, 0, 0), 0);
        EXPECT_FALSE(GetClientRect(h, &r));
        EXPECT_EQ(r.left, 1);
        EXPECT_FALSE(GetWindowRect(h, &r));
        EXPECT_FALSE(SetWindowTextA(h, "y"));
        EXPECT_EQ(GetWindowTextA(h, buf, sizeof buf), 0);
        EXPECT_STREQ(buf, "");
        EXPECT_FALSE(EnableWindow(h, FALSE));
        EXPECT_FALSE(IsWindowEnabled(h));
        EXPECT_EQ(SetFocus(h), nullptr);
        EXPECT_EQ(SetCapture(h), nullptr);
        EXPECT_FALSE(InvalidateRect(h, nullptr, TRUE));
        EXPECT_EQ(BeginPaint(h, &ps), nullptr);
        EXPECT_EQ(GetDC(h), nullptr);
        EXPECT_FALSE(ShowWindow(h, SW_MINIMIZE));
        EXPECT_FALSE(IsIconic(h));
        EXPECT_EQ(GetParent(h), nullptr);
        // An invalid window gives -1, not the 0 of WM_QUIT, so a loop that tests only for nonzero
        // would keep running.
        EXPECT_EQ(GetMessageA(&m, h, 0, 0), -1);
        EXPECT_FALSE(headless::Click(h, 5, 5));
        headless::Pixels px;
        EXPECT_FALSE(headless::ReadPixels(h, &px));
    }
    // None of the refused calls may reach a window procedure, including that of the fresh window.
    EXPECT_TRUE(Log().empty());
    EXPECT_NE(GetFocus(), top);
}

TEST_F(Destruction, MessagesPostedToADestroyedWindowAreDropped) {
    HWND a = MakeTop();
    HWND b = MakeTop();
    Pump();
    PostMessageA(a, WM_USER + 1, 0, 0);
    PostMessageA(b, WM_USER + 2, 0, 0);
    // The posts to a lie on both sides of b's, so dropping them must pick by window and keep the
    // one between.
    PostMessageA(a, WM_USER + 3, 0, 0);
    DestroyWindow(a);
    Log().clear();
    Pump();
    EXPECT_EQ(CountOf(b, WM_USER + 2), 1);
    EXPECT_EQ(Log().size(), 1u);
}

} // namespace
