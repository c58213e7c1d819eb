// SPDX-License-Identifier: MIT
#include "user32_control_common.h"

#include "gdi_font.h"
#include "gdi_internal.h"
#include "user32_ext.h"

namespace w32::ctl {

bool CommonMessage(const ControlShape& shape, HWND control, UINT message, WPARAM wparam,
                   LPARAM lparam, LRESULT* result) {
    // Input is tested before the switch, so a message the shape claims never reaches the cases
    // below. A disabled control still answers true: the message is used up with result 0, and its
    // own procedure must not handle it again.
    if (shape.is_input(message)) {
        *result = IsWindowEnabled(control) ? shape.input(control, message, wparam, lparam) : 0;
        return true;
    }
    switch (message) {
    case WM_CREATE:
        shape.create(control);
        *result = 0;
        return true;
    case WM_PAINT:
        shape.paint(control);
        *result = 0;
        return true;
    case WM_ERASEBKGND:
        *result = 1;
        return true;
    case WM_SETFONT:
        SetWindowFont(control, reinterpret_cast<HFONT>(wparam));
        // The font is stored either way; lparam only says whether to repaint now.
        if (lparam)
            Redraw(control);
        *result = 0;
        return true;
    case WM_GETFONT:
        *result = reinterpret_cast<LRESULT>(WindowFont(control));
        return true;
    default:
        return false;
    }
}

void Redraw(HWND control) {
    InvalidateRect(control, nullptr, FALSE);
}

void Notify(HWND control, WORD code) {
    HWND parent = GetParent(control);
    if (!parent)
        return;
    // The identifier shares wParam with the code, so only its low 16 bits arrive: 0x12345 reaches
    // the parent as 0x2345.
    SendMessageA(parent, WM_COMMAND, MAKEWPARAM(WORD(WindowId(control)), code),
                 reinterpret_cast<LPARAM>(control));
}

bool Inside(HWND control, LPARAM point) {
    RECT r;
    if (!GetClientRect(control, &r))
        return false;
    const int x = GET_X_LPARAM(point), y = GET_Y_LPARAM(point);
    // Right and bottom are exclusive: in a client area 80 wide, x = 79 is inside and x = 80 is
    // not. The coordinates are signed, since a captured pointer can be left of or above the
    // control.
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

bool PressBegin(HWND control, Press& press) {
    if (GetFocus() != control)
        SetFocus(control);
    // The old focus's WM_KILLFOCUS runs the program's code, which may have disabled or
    // destroyed this control.
    if (!IsWindow(control) || !IsWindowEnabled(control))
        return false;
    // With the capture, moves and the release outside the control still arrive here, which
    // PressTrack and PressEnd depend on.
    SetCapture(control);
    press.held = true;
    press.inside = true;
    return true;
}

bool PressTrack(HWND control, Press& press, LPARAM point) {
    if (!press.held)
        return false;
    const bool inside = Inside(control, point);
    // Only crossing the edge counts as a change, so moves within the control cause no redraw.
    if (inside == press.inside)
        return false;
    press.inside = inside;
    return true;
}

bool PressEnd(HWND control, Press& press, LPARAM point) {
    if (!press.held)
        return false;
    // Both the last tracked state and the release point must be inside. This is worked out before
    // the reset below, which clears `inside`.
    const bool click = press.inside && Inside(control, point);
    // Cleared first: ReleaseCapture sends WM_CAPTURECHANGED, which must not see a press.
    press = Press{};
    if (GetCapture() == control)
        ReleaseCapture();
    return click;
}

bool PressCancel(Press& press) {
    // Saved before the reset. A second cancel, or one sent by PressEnd's own release, finds
    // nothing held and answers false.
    const bool was = press.held;
    press = Press{};
    return was;
}

COLORREF Sys(int index) {
    return GetSysColor(index);
}

void Fill(HDC dc, const RECT& r, COLORREF color) {
    FillRectColor(dc, r, color);
}

void DrawBevel(HDC dc, const RECT& r, COLORREF top_left, COLORREF bottom_right) {
    if (r.right <= r.left || r.bottom <= r.top)
        return;
    // For a 10 by 10 rectangle at 0,0 the first two strips cover 0 to 8, leaving pixels (9,0) and
    // (0,9) to the full-length strips below.
    Fill(dc, RECT{r.left, r.top, r.right - 1, r.top + 1}, top_left);
    Fill(dc, RECT{r.left, r.top, r.left + 1, r.bottom - 1}, top_left);
    Fill(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, bottom_right);
    Fill(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, bottom_right);
}

// Nothing is clamped: a width of 4 inset by 3 gives left 3 and right 1, which DrawBevel and
// FocusRect skip as empty.
RECT Inset(const RECT& r, int by) {
    return RECT{r.left + by, r.top + by, r.right - by, r.bottom - by};
}

void FocusRect(HDC dc, const RECT& r) {
    if (r.right <= r.left || r.bottom <= r.top)
        return;
    const COLORREF ink = Sys(COLOR_BTNTEXT);
    auto dot = [&](LONG x, LONG y) {
        // The parity comes from DC coordinates, not the rectangle's corner, so the dots keep
        // alternating around the corners.
        if (((x + y) & 1) == 0)
            SetPixel(dc, x, y, ink);
    };
    for (LONG x = r.left; x < r.right; ++x) {
        dot(x, r.top);
        dot(x, r.bottom - 1);
    }
    // The corner rows were drawn above, so the columns start and end one pixel in.
    for (LONG y = r.top + 1; y < r.bottom - 1; ++y) {
        dot(r.left, y);
        dot(r.right - 1, y);
    }
}

void DrawTextAt(HDC dc, int x, int y, const std::string& text, COLORREF color) {
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, color);
    TextOutA(dc, x, y, text.data(), int(text.size()));
}

void DrawGreyText(HDC dc, int x, int y, const std::string& text) {
    // The highlight goes first so that the grey text covers it where they overlap.
    DrawTextAt(dc, x + 1, y + 1, text, Sys(COLOR_BTNHIGHLIGHT));
    DrawTextAt(dc, x, y, text, Sys(COLOR_GRAYTEXT));
}

// The height is the font's, whatever the text, so an empty string still measures a full line high.
SIZE TextSize(HFONT font, const std::string& text) {
    return SIZE{LONG(text::TextWidth(font, text.data(), int(text.size()))),
                LONG(text::FontMetrics(font).height)};
}

} // namespace w32::ctl
