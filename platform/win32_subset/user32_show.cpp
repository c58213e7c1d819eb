// SPDX-License-Identifier: MIT
// Show state: hidden, shown and minimised, and what a window owes when it changes. A
// top-level window minimised is deactivated, and restored is activated again, as SW_MINIMIZE
// and SW_RESTORE do on Win32; WM_ACTIVATE tells its procedure, and DefWindowProcA gives the
// keyboard focus to a window activated (so a restored window has the focus itself, not the
// control that had it before the minimise).
#include "platform/win32_subset/display.h"
#include "user32_internal.h"

using namespace w32;
using namespace w32::user;

BOOL WINAPI ShowWindow(HWND hwnd, int command) {
    if (!OnWindowThread())
        return FALSE;
    Window* w = Find(hwnd);
    if (!w)
        return FALSE;
    BOOL was_visible = (w->style & WS_VISIBLE) ? TRUE : FALSE;
    const display::Backend* b = display::Get();
    auto set_state = [&](Window* tw, display::WindowState st) {
        if (b && tw->native)
            b->set_state(tw->native, st);
    };
    switch (command) {
    case SW_HIDE: {
        if (!was_visible)
            return FALSE;
        Send(hwnd, WM_SHOWWINDOW, FALSE, 0);
        if (!(w = Find(hwnd)))
            return TRUE;
        w->style &= ~WS_VISIBLE;
        UpdateClips(w);
        ClearUpdates(w);
        if (Window* p = Find(w->parent))
            Invalidate(p, &w->rect, true);
        set_state(w, display::WindowState::Hidden);
        if (IsSelfOrDescendant(hwnd, Targets().focus))
            SetFocus(w->parent);
        return TRUE;
    }
    case SW_MINIMIZE: {
        if (w->parent || (w->style & WS_MINIMIZE))
            return was_visible;
        if (!was_visible) {
            Send(hwnd, WM_SHOWWINDOW, TRUE, 0);
            if (!(w = Find(hwnd)))
                return FALSE;
        }
        w->style |= WS_VISIBLE | WS_MINIMIZE;
        w->need_size = false;
        UpdateClips(w);
        ClearUpdates(w);
        set_state(w, display::WindowState::Minimized);
        Send(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
        if (Find(hwnd))
            Send(hwnd, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 1), 0);
        // A window that held the focus itself lets it go (a control keeps it), as Wine does;
        // its keys are then the system's (user32_input.cpp).
        if (Targets().focus == hwnd)
            SetFocus(nullptr);
        return was_visible;
    }
    case SW_SHOW:
    case SW_SHOWNORMAL:
    case SW_RESTORE: {
        if (!was_visible) {
            Send(hwnd, WM_SHOWWINDOW, TRUE, 0);
            if (!(w = Find(hwnd)))
                return FALSE;
            w->style |= WS_VISIBLE;
        }
        bool restoring = command != SW_SHOW && (w->style & WS_MINIMIZE);
        if (restoring)
            w->style &= ~WS_MINIMIZE;
        UpdateClips(w);
        if (!w->parent)
            set_state(w, (w->style & WS_MINIMIZE) ? display::WindowState::Minimized
                                                  : display::WindowState::Normal);
        if (w->need_size || restoring) {
            bool first = w->need_size;
            w->need_size = false;
            LPARAM size = MAKELPARAM(ClientWidth(w), ClientHeight(w));
            LPARAM pos = MAKELPARAM(w->client.left, w->client.top);
            Send(hwnd, WM_SIZE, SIZE_RESTORED, size);
            if (first)
                Send(hwnd, WM_MOVE, 0, pos);
            if (!(w = Find(hwnd)))
                return was_visible;
        }
        if (restoring && !w->parent) {
            Send(hwnd, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), 0);
            if (!(w = Find(hwnd)))
                return was_visible;
        }
        if (!was_visible || restoring)
            Invalidate(w, nullptr, true);
        return was_visible;
    }
    default:
        return was_visible;
    }
}

BOOL WINAPI IsIconic(HWND hwnd) {
    Window* w = OnWindowThread() ? Find(hwnd) : nullptr;
    return w && (w->style & WS_MINIMIZE) ? TRUE : FALSE;
}

BOOL WINAPI IsWindowVisible(HWND hwnd) {
    if (!OnWindowThread())
        return FALSE;
    for (Window* w = Find(hwnd); w; w = Find(w->parent)) {
        if (!(w->style & WS_VISIBLE))
            return FALSE;
        if (!w->parent)
            return TRUE;
    }
    return FALSE;
}
