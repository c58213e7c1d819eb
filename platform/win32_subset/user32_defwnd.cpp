// SPDX-License-Identifier: MIT
// DefWindowProcA: what a window does with a message its procedure leaves to the system.
#include "gdi_internal.h"
#include "platform/win32_subset/display.h"
#include "rect_rules.h"
#include "user32_internal.h"

#include <algorithm>
#include <cstring>

using namespace w32;
using namespace w32::user;

LRESULT WINAPI DefWindowProcA(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    Window* w = OnWindowThread() ? Find(hwnd) : nullptr;
    if (!w)
        return 0;
    switch (message) {
    case WM_NCCREATE: {
        auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lparam);
        if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName))
            w->text = cs->lpszName;
        return TRUE;
    }
    case WM_NCCALCSIZE: {
        // The client area is what the caption and the border leave of the window, and never
        // less than nothing: a window smaller than its frame has an empty client area at the
        // frame's inner corner. The sender may hand any rectangle; its edges move with
        // Win32's wrapping 32-bit arithmetic (Wine gives the same for every edge case).
        if (wparam || !lparam)
            return 0;
        auto* r = reinterpret_cast<RECT*>(lparam);
        FrameMetrics f = FrameOf(w->style);
        r->left = rect::Moved(r->left, f.border);
        r->right = rect::Moved(r->right, -f.border);
        r->top = rect::Moved(r->top, f.border + f.caption);
        r->bottom = rect::Moved(r->bottom, -f.border);
        r->right = std::max(r->right, r->left);
        r->bottom = std::max(r->bottom, r->top);
        return 0;
    }
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_ACTIVATE:
        // A window activated, and not minimised, takes the keyboard focus itself.
        if (LOWORD(wparam) != WA_INACTIVE && !(w->style & WS_MINIMIZE))
            SetFocus(hwnd);
        return 0;
    case WM_SYSKEYDOWN:
        // Alt+F4 closes the window the key is in, as its close button does: the close is
        // posted to the top-level window (a control passes the key on to here too).
        if ((lparam & (1 << 29)) && wparam == VK_F4)
            PostMessageA(Root(w)->self, WM_SYSCOMMAND, SC_CLOSE, 0);
        // Shift+F10 asks the window with the focus for its shortcut menu, as a right click
        // does; -1 for the point says that it came from the keyboard.
        if (wparam == VK_F10 && IsKeyDown(VK_SHIFT) && !(lparam & (1 << 29)))
            SendMessageA(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), LPARAM(-1));
        return 0;
    case WM_KEYUP:
        // So does the menu key, once it is let go.
        if (wparam == VK_APPS)
            SendMessageA(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), LPARAM(-1));
        return 0;
    case WM_SYSKEYUP:
        // Alt pressed alone, or F10, asks the top-level window for its menu.
        if (wparam == VK_MENU || wparam == VK_F10)
            Send(Root(w)->self, WM_SYSCOMMAND, SC_KEYMENU, 0);
        return 0;
    case WM_SYSCHAR:
        // Alt with a character asks for the menu item of that mnemonic.
        if (lparam & (1 << 29))
            Send(Root(w)->self, WM_SYSCOMMAND, SC_KEYMENU, wparam);
        return 0;
    case WM_SYSCOMMAND:
        switch (wparam & 0xFFF0) {
        case SC_CLOSE:
            Send(hwnd, WM_CLOSE, 0, 0);
            break;
        case SC_MINIMIZE:
            ShowWindow(hwnd, SW_MINIMIZE);
            break;
        case SC_RESTORE:
            ShowWindow(hwnd, SW_RESTORE);
            break;
        case SC_KEYMENU:
            // The windows of the subset have no menu bar, and the window menu's own keyboard
            // loop is not kept: the request changes nothing, as on a window with no menu
            // whose keys go on as before.
            break;
        }
        return 0;
    case WM_ERASEBKGND: {
        HBRUSH brush = w->cls->background;
        HDC dc = reinterpret_cast<HDC>(wparam);
        if (!brush || !dc)
            return 0;
        // The DC of BeginPaint is clipped to the update region already; fill the client
        // area through it and the clip keeps the rest.
        RECT all{0, 0, ClientWidth(w), ClientHeight(w)};
        if (IsSysColorBrush(brush))
            FillRectColor(dc, all, GetSysColor(int(reinterpret_cast<UINT_PTR>(brush)) - 1));
        else
            FillRect(dc, &all, brush);
        return 1;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        if (BeginPaint(hwnd, &ps))
            EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_SETTEXT: {
        auto* text = reinterpret_cast<LPCSTR>(lparam);
        w->text = text ? text : "";
        if (!w->parent && w->native)
            if (const display::Backend* b = display::Get())
                b->set_caption(w->native, w->text.c_str());
        return TRUE;
    }
    case WM_GETTEXT: {
        auto* buffer = reinterpret_cast<LPSTR>(lparam);
        if (!buffer || wparam == 0)
            return 0;
        size_t n = std::min<size_t>(w->text.size(), wparam - 1);
        std::memcpy(buffer, w->text.data(), n);
        buffer[n] = '\0';
        return LRESULT(n);
    }
    case WM_GETTEXTLENGTH:
        return LRESULT(w->text.size());
    // A right click asks for a shortcut menu where the pointer is; a child that does not
    // show one leaves the question to its parent.
    case WM_RBUTTONUP: {
        const POINT p = CursorPos();
        SendMessageA(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(p.x, p.y));
        return 0;
    }
    case WM_CONTEXTMENU: {
        Window* w = Find(hwnd);
        if (w && (w->style & WS_CHILD) && w->parent)
            return SendMessageA(w->parent, WM_CONTEXTMENU, wparam, lparam);
        return 0;
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC: {
        // The system's colours for a control about to be drawn: an edit box that can be
        // typed in has the window's, anything else (a disabled edit box among them) the
        // button face's, both with the window text colour.
        const int background = message == WM_CTLCOLOREDIT ? COLOR_WINDOW : COLOR_BTNFACE;
        HDC dc = reinterpret_cast<HDC>(wparam);
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(dc, GetSysColor(background));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(background));
    }
    default:
        return 0;
    }
}
