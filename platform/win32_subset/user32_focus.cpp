// SPDX-License-Identifier: MIT
// Which window takes input ahead of the pointer: the keyboard focus and the mouse capture, and
// the enabled state that keeps a window from holding either.
#include "user32_internal.h"

namespace w32::user {

InputTargets& Targets() {
    static InputTargets t;
    return t;
}

void ForgetTargets(HWND hwnd) {
    InputTargets& t = Targets();
    if (t.focus == hwnd)
        t.focus = nullptr;
    if (t.capture == hwnd)
        t.capture = nullptr;
}

} // namespace w32::user

using namespace w32;
using namespace w32::user;

BOOL WINAPI EnableWindow(HWND hwnd, BOOL enable) {
    Window* w = OnWindowThread() ? Find(hwnd) : nullptr;
    if (!w)
        return FALSE;
    BOOL was_disabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
    bool want = enable != FALSE;
    if (want == !was_disabled)
        return was_disabled;
    if (!want) {
        // A disabled window takes no input: it loses the focus and the mouse.
        if (IsSelfOrDescendant(hwnd, Targets().focus))
            SetFocus(nullptr);
        if (IsSelfOrDescendant(hwnd, Targets().capture))
            ReleaseCapture();
        if (!(w = Find(hwnd)))
            return was_disabled;
        w->style |= WS_DISABLED;
    } else {
        w->style &= ~WS_DISABLED;
    }
    Send(hwnd, WM_ENABLE, want ? TRUE : FALSE, 0);
    return was_disabled;
}

BOOL WINAPI IsWindowEnabled(HWND hwnd) {
    Window* w = OnWindowThread() ? Find(hwnd) : nullptr;
    return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

HWND WINAPI SetFocus(HWND hwnd) {
    if (!OnWindowThread())
        return nullptr;
    InputTargets& t = Targets();
    if (hwnd) {
        Window* w = Find(hwnd);
        if (!w || w->destroying)
            return nullptr;
        // Nothing inside a disabled or minimised window can hold the keyboard.
        for (Window* a = w; a; a = Find(a->parent))
            if (a->style & (WS_DISABLED | WS_MINIMIZE))
                return nullptr;
    }
    HWND old = t.focus;
    if (old == hwnd)
        return old;
    t.focus = hwnd;
    if (old && Find(old))
        Send(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    // The old window's WM_KILLFOCUS may have moved the focus on already.
    if (hwnd && t.focus == hwnd && Find(hwnd))
        Send(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    return old;
}

HWND WINAPI GetFocus(void) {
    return OnWindowThread() ? Targets().focus : nullptr;
}

HWND WINAPI SetCapture(HWND hwnd) {
    if (!OnWindowThread())
        return nullptr;
    InputTargets& t = Targets();
    if (!Find(hwnd))
        return nullptr;
    HWND old = t.capture;
    t.capture = hwnd;
    if (old && old != hwnd)
        Send(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    return old;
}

BOOL WINAPI ReleaseCapture(void) {
    if (!OnWindowThread())
        return FALSE;
    InputTargets& t = Targets();
    HWND old = t.capture;
    t.capture = nullptr;
    if (old)
        Send(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND WINAPI GetCapture(void) {
    return OnWindowThread() ? Targets().capture : nullptr;
}
