// SPDX-License-Identifier: MIT
// What the built-in controls share: the messages every control answers alike, the record a
// control keeps with its window, the pressed state a mouse press or the space bar gives a
// button (with its capture and focus), their notifications to the parent, and the classic
// drawing pieces (3-D edges, the dotted focus rectangle, normal and embossed grey text).
#pragma once

#include "gdi32.h"
#include "user32.h"
#include "user32_ext.h"

#include <string>

namespace w32::ctl {

// The parts in which one control differs from another, for the messages they share.
struct ControlShape {
    // Whether a message is input the control acts on; a disabled control takes none of it.
    bool (*is_input)(UINT message);
    LRESULT (*input)(HWND control, UINT message, WPARAM wparam, LPARAM lparam);
    // WM_CREATE: the control makes its record.
    void (*create)(HWND control);
    void (*paint)(HWND control);
};
// The messages every built-in control answers alike: its input while it is enabled (0
// while it is not), WM_CREATE, WM_PAINT, WM_ERASEBKGND (nothing to erase: the paint covers
// every pixel), WM_SETFONT and WM_GETFONT. False, with *result untouched, for any other
// message, which is the control's own.
bool CommonMessage(const ControlShape& shape, HWND control, UINT message, WPARAM wparam,
                   LPARAM lparam, LRESULT* result);

// The control's own record of type T, made on first use (and handed to `init`, if given)
// and freed with the window.
template <class T> T& Record(HWND control, void (*init)(HWND control, T& record) = nullptr) {
    if (auto* r = static_cast<T*>(ControlData(control)))
        return *r;
    auto* r = new T;
    if (init)
        init(control, *r);
    SetControlData(control, r, [](void* p) { delete static_cast<T*>(p); });
    return *r;
}

// The whole control is drawn again at the next paint.
void Redraw(HWND control);

// Sends the parent WM_COMMAND with the control's identifier and `code`, lParam the control.
// The parent may destroy the control while it handles it: callers check IsWindow after.
void Notify(HWND control, WORD code);

// Whether a mouse message's point lies in the control's client area.
bool Inside(HWND control, LPARAM point);

// A press of the left button that began on the control. While it is held the control has
// the mouse capture; `inside` follows the pointer, so that leaving the control lifts the
// pressed look and coming back restores it.
struct Press {
    bool held = false;
    bool inside = false;
};
// Left button down: the control takes the focus and the capture. False when the focus
// change destroyed or disabled the control (nothing is held then).
bool PressBegin(HWND control, Press& press);
// A move while held; true when `inside` changed (the look must be redrawn).
bool PressTrack(HWND control, Press& press, LPARAM point);
// Left button up: releases the capture; true when the press counts as a click (it was held
// and ended inside).
bool PressEnd(HWND control, Press& press, LPARAM point);
// The capture went elsewhere or the focus left: the press ends without a click.
bool PressCancel(Press& press);

// Drawing, in client coordinates of the DC.
COLORREF Sys(int index);
void Fill(HDC dc, const RECT& r, COLORREF color);
// A one-pixel frame: top and left in `top_left`, bottom and right in `bottom_right` (the
// two far corners take the bottom-right colour, as the classic edges have it).
void DrawBevel(HDC dc, const RECT& r, COLORREF top_left, COLORREF bottom_right);
RECT Inset(const RECT& r, int by);
// Every other pixel of the rectangle's outline, in the text colour.
void FocusRect(HDC dc, const RECT& r);
// Text with its top-left at (x, y) in the control's font, transparent background.
void DrawTextAt(HDC dc, int x, int y, const std::string& text, COLORREF color);
// Disabled text: grey, with a white copy one pixel down and right under it.
void DrawGreyText(HDC dc, int x, int y, const std::string& text);
SIZE TextSize(HFONT font, const std::string& text);

} // namespace w32::ctl
