// The built-in "BUTTON" and "EDIT" classes until the control module installs its procedures
// (w32::SetBuiltinClassProc): they keep their text through DefWindowProcA, their font and a
// button's check state, and draw nothing of their own.
#include "user32_internal.h"

namespace w32::user {

LRESULT CALLBACK ButtonPlaceholderProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_SETFONT:
        SetWindowFont(hwnd, reinterpret_cast<HFONT>(wparam));
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(WindowFont(hwnd));
    case BM_SETCHECK:
        if (Window* w = Find(hwnd))
            w->check = int(wparam);
        return 0;
    case BM_GETCHECK: {
        Window* w = Find(hwnd);
        return w ? w->check : 0;
    }
    default:
        return DefWindowProcA(hwnd, message, wparam, lparam);
    }
}

LRESULT CALLBACK EditPlaceholderProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_SETFONT:
        SetWindowFont(hwnd, reinterpret_cast<HFONT>(wparam));
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(WindowFont(hwnd));
    default:
        return DefWindowProcA(hwnd, message, wparam, lparam);
    }
}

} // namespace w32::user
