// SPDX-License-Identifier: MIT
// The built-in "BUTTON" class: push buttons and (auto) check boxes in the classic look on the
// button face. A button is pressed while the left button is held on it or the space bar is
// down on it while it has the focus; the click comes when that ends inside it.
#include "user32_control_common.h"
#include "user32_internal.h"

namespace w32::user {
namespace {

using namespace w32::ctl;

constexpr DWORD kTypeMask = 0x000F;
constexpr DWORD kCheckBox = 0x0002; // BS_CHECKBOX: the program sets the mark itself
constexpr int kBox = 13;            // the check box's square
constexpr int kBoxGap = 4;          // between the square and the text

struct Button {
    Press press;
    bool space = false; // the space bar went down on the focused button
    int check = BST_UNCHECKED;
};

Button& Data(HWND hwnd) {
    return Record<Button>(hwnd);
}

DWORD Type(HWND hwnd) {
    return WindowStyle(hwnd) & kTypeMask;
}

bool IsCheckBox(HWND hwnd) {
    const DWORD t = Type(hwnd);
    return (t == kCheckBox || t == BS_AUTOCHECKBOX) && !(WindowStyle(hwnd) & BS_PUSHLIKE);
}

bool Pressed(const Button& b) {
    return (b.press.held && b.press.inside) || b.space;
}

// ---- Drawing --------------------------------------------------------------------------------

void DrawLabel(HDC dc, int x, int y, const std::string& text, bool enabled) {
    if (enabled)
        DrawTextAt(dc, x, y, text, Sys(COLOR_BTNTEXT));
    else
        DrawGreyText(dc, x, y, text);
}

void DrawPush(HWND hwnd, HDC dc, const Button& b, const RECT& r, bool pushed) {
    Fill(dc, r, Sys(COLOR_BTNFACE));
    if (pushed) {
        // Held down: a dark frame with a shadow inside it, and the face sinks a pixel.
        DrawBevel(dc, r, Sys(COLOR_3DDKSHADOW), Sys(COLOR_3DDKSHADOW));
        DrawBevel(dc, Inset(r, 1), Sys(COLOR_BTNSHADOW), Sys(COLOR_BTNSHADOW));
    } else {
        DrawBevel(dc, r, Sys(COLOR_BTNHIGHLIGHT), Sys(COLOR_3DDKSHADOW));
        DrawBevel(dc, Inset(r, 1), Sys(COLOR_3DLIGHT), Sys(COLOR_BTNSHADOW));
    }
    const std::string& text = *WindowText(hwnd);
    const SIZE s = TextSize(WindowFont(hwnd), text);
    const int shift = pushed ? 1 : 0;
    const int x = (r.right - r.left - s.cx) / 2 + shift;
    const int y = (r.bottom - r.top - s.cy) / 2 + shift;
    DrawLabel(dc, x, y, text, IsWindowEnabled(hwnd));
    if (GetFocus() == hwnd)
        FocusRect(dc, Inset(r, 3));
    (void)b;
}

void DrawCheckMark(HDC dc, int x, int y, COLORREF ink) {
    // Seven by seven: a short stroke down to the bottom and a long one up to the right,
    // three pixels thick.
    static const char* const kMark[7] = {"......#", ".....##", "#...###", "##.###.",
                                         "#####..", ".###...", "..#...."};
    for (int row = 0; row < 7; ++row)
        for (int col = 0; col < 7; ++col)
            if (kMark[row][col] == '#')
                SetPixel(dc, x + col, y + row, ink);
}

void DrawCheckBox(HWND hwnd, HDC dc, const Button& b, const RECT& r) {
    const bool enabled = IsWindowEnabled(hwnd);
    Fill(dc, r, Sys(COLOR_BTNFACE));
    const int top = (r.bottom - r.top - kBox) / 2;
    const RECT box{0, top, kBox, top + kBox};
    DrawBevel(dc, box, Sys(COLOR_BTNSHADOW), Sys(COLOR_BTNHIGHLIGHT));
    DrawBevel(dc, Inset(box, 1), Sys(COLOR_3DDKSHADOW), Sys(COLOR_3DLIGHT));
    // The well greys while the box is held down or cannot be used.
    Fill(dc, Inset(box, 2), enabled && !Pressed(b) ? Sys(COLOR_WINDOW) : Sys(COLOR_BTNFACE));
    if (b.check == BST_CHECKED)
        DrawCheckMark(dc, box.left + 3, box.top + 3,
                      enabled ? Sys(COLOR_WINDOWTEXT) : Sys(COLOR_GRAYTEXT));
    const std::string& text = *WindowText(hwnd);
    const SIZE s = TextSize(WindowFont(hwnd), text);
    const int x = kBox + kBoxGap;
    const int y = (r.bottom - r.top - s.cy) / 2;
    DrawLabel(dc, x, y, text, enabled);
    if (GetFocus() == hwnd && !text.empty())
        FocusRect(dc, RECT{x - 1, y - 1, x + s.cx + 1, y + s.cy + 1});
}

void Paint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (!dc)
        return;
    if (HFONT font = WindowFont(hwnd))
        SelectObject(dc, font);
    RECT r;
    GetClientRect(hwnd, &r);
    const Button& b = Data(hwnd);
    if (IsCheckBox(hwnd))
        DrawCheckBox(hwnd, dc, b, r);
    else
        DrawPush(hwnd, dc, b, r, Pressed(b) || (Type(hwnd) >= kCheckBox && b.check));
    EndPaint(hwnd, &ps);
}

// ---- Input ---------------------------------------------------------------------------------

// The click itself: an auto check box turns its mark over first, then the parent hears of
// it. The parent's handler may destroy the button, so nothing of it is touched after.
void Click(HWND hwnd) {
    if (Type(hwnd) == BS_AUTOCHECKBOX) {
        Button& b = Data(hwnd);
        b.check = b.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
        Redraw(hwnd);
    }
    Notify(hwnd, BN_CLICKED);
}

bool IsInput(UINT message) {
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP:
    case WM_MOUSEMOVE:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case BM_CLICK:
        return true;
    default:
        return false;
    }
}

LRESULT Input(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    Button& b = Data(hwnd);
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: // the class takes double clicks; a second press is a press
        if (PressBegin(hwnd, b.press))
            Redraw(hwnd);
        return 0;
    case WM_MOUSEMOVE:
        if (PressTrack(hwnd, b.press, lparam))
            Redraw(hwnd);
        return 0;
    case WM_LBUTTONUP: {
        const bool was = b.press.held;
        const bool click = PressEnd(hwnd, b.press, lparam);
        if (was)
            Redraw(hwnd);
        if (click)
            Click(hwnd);
        return 0;
    }
    case WM_KEYDOWN:
        // Only the first down of the space bar presses; auto-repeat leaves it pressed.
        if (wparam == VK_SPACE && !b.space && !(lparam & (1 << 30))) {
            b.space = true;
            Redraw(hwnd);
        }
        return 0;
    case WM_KEYUP:
        if (wparam == VK_SPACE && b.space) {
            b.space = false;
            Redraw(hwnd);
            Click(hwnd);
        }
        return 0;
    case BM_CLICK:
        Click(hwnd);
        return 0;
    default:
        return 0;
    }
}

// Focus and capture changes end a press without a click.
void Cancel(HWND hwnd) {
    Button& b = Data(hwnd);
    const bool held = PressCancel(b.press);
    const bool space = b.space;
    b.space = false;
    if (held && GetCapture() == hwnd)
        ReleaseCapture();
    if (held || space)
        Redraw(hwnd);
}

const ControlShape kButtonShape{&IsInput, &Input, [](HWND hwnd) { Data(hwnd); }, &Paint};

} // namespace

LRESULT CALLBACK ButtonProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (LRESULT result; CommonMessage(kButtonShape, hwnd, message, wparam, lparam, &result))
        return result;
    switch (message) {
    case WM_SETFOCUS:
        Redraw(hwnd);
        return 0;
    case WM_KILLFOCUS:
        Cancel(hwnd);
        Redraw(hwnd);
        return 0;
    case WM_CAPTURECHANGED:
        if (reinterpret_cast<HWND>(lparam) != hwnd && PressCancel(Data(hwnd).press))
            Redraw(hwnd);
        return 0;
    case WM_ENABLE:
        if (!wparam)
            Cancel(hwnd);
        Redraw(hwnd);
        return 0;
    case WM_SETTEXT: {
        LRESULT r = DefWindowProcA(hwnd, message, wparam, lparam);
        Redraw(hwnd);
        return r;
    }
    case BM_SETCHECK: {
        // Push buttons have no mark; check boxes know checked and unchecked.
        if (Type(hwnd) < kCheckBox)
            return 0;
        Button& b = Data(hwnd);
        const int want = wparam == BST_CHECKED ? BST_CHECKED : BST_UNCHECKED;
        if (b.check != want) {
            b.check = want;
            Redraw(hwnd);
        }
        return 0;
    }
    case BM_GETCHECK:
        return Type(hwnd) < kCheckBox ? BST_UNCHECKED : Data(hwnd).check;
    default:
        return DefWindowProcA(hwnd, message, wparam, lparam);
    }
}

} // namespace w32::user
