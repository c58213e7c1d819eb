// SPDX-License-Identifier: MIT
// The built-in "EDIT" class, single line: a white field in a one-pixel border, the text, a
// selection and a blinking caret. Without ES_AUTOHSCROLL the field never scrolls, so it
// accepts only text that fits its width: a typed character that would not fit is refused,
// a paste keeps only as much of its text as fits, and either way the parent is told with
// EN_MAXTEXT, as Win32 truncates an insertion that would pass the field's width. Text is
// Windows-1252; what the code page cannot hold is refused too.
//
// Every change of the text tells the parent EN_UPDATE before the field is redrawn and
// EN_CHANGE after, as Win32 does. WM_SETTEXT counts as a change (Win32 sends both for a
// single-line edit; only multi-line edits keep quiet), but the text the window is created
// with does not.
#include "cp1252.h"
#include "gdi_font.h"
#include "user32_control_common.h"
#include "user32_internal.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace w32::user {
namespace {

using namespace w32::ctl;

constexpr int kMargin = 1;             // between the field's edges and the text
constexpr int kTextTop = 1;            // single-line text sits at the top of the field
constexpr UINT_PTR kCaretTimer = 1;    // the edit's own timer
constexpr UINT kCaretBlinkMs = 500;    // half a blink period
constexpr DWORD kAutoHScroll = 0x0080; // ES_AUTOHSCROLL

struct State {
    std::string text;
    int anchor = 0; // the fixed end of the selection
    int caret = 0;  // the moving end, where the caret is
};

// Win32's single level of undo: the text last inserted at `at` (`inserted` characters) and
// the text the same change removed from there. One change grows while the next one joins
// it in place: an insertion right at its start or its end, a deletion beside a deletion
// (Backspace and Delete in a row), an insertion where a deletion left the caret. So typing
// `1234`, Backspace and `5` is two changes, and undo takes back the Backspace and the `5`.
struct UndoRecord {
    int at = 0;
    int inserted = 0;
    std::string removed;
};

struct Edit {
    State now;
    UndoRecord undo;
    bool can_undo = false;
    bool caret_on = false;
    bool dragging = false;
};

// A new record starts with the text the window was created with.
Edit& Data(HWND hwnd) {
    return Record<Edit>(hwnd, [](HWND h, Edit& e) {
        if (const std::string* t = WindowText(h))
            e.now.text = *t;
    });
}

int SelStart(const State& s) {
    return std::min(s.anchor, s.caret);
}
int SelEnd(const State& s) {
    return std::max(s.anchor, s.caret);
}
bool HasSelection(const State& s) {
    return s.anchor != s.caret;
}

bool Focused(HWND hwnd) {
    return GetFocus() == hwnd;
}

int FieldWidth(HWND hwnd) {
    RECT r;
    GetClientRect(hwnd, &r);
    return r.right - r.left;
}

// What the text may measure: the field less its two margins, so that the caret after the
// last character still shows.
bool Fits(HWND hwnd, const std::string& text) {
    if (WindowStyle(hwnd) & kAutoHScroll)
        return true;
    return ctl::TextSize(WindowFont(hwnd), text).cx <= FieldWidth(hwnd) - 2 * kMargin;
}

// The x of the boundary before character `i`, in client coordinates.
int BoundaryX(HWND hwnd, const std::string& text, int i) {
    return kMargin + text::TextWidth(WindowFont(hwnd), text.data(), i);
}

// The character boundary nearest to a client x.
int Hit(HWND hwnd, const std::string& text, int x) {
    std::vector<int> ends(text.size());
    text::CharacterEnds(WindowFont(hwnd), text.data(), int(text.size()), ends.data());
    int start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (x - kMargin < (start + ends[i] + 1) / 2)
            return int(i);
        start = ends[i];
    }
    return int(text.size());
}

// ---- Drawing --------------------------------------------------------------------------------

// The border is the window's frame, outside its client area: drawn through a DC of the
// whole window, as the non-client paint of a bordered window would.
void PaintBorder(HWND hwnd) {
    if (!(WindowStyle(hwnd) & WS_BORDER))
        return;
    Window* w = Find(hwnd);
    if (!w || !w->surface)
        return;
    const POINT origin{w->origin.x - (w->client.left - w->rect.left),
                       w->origin.y - (w->client.top - w->rect.top)};
    HDC dc;
    {
        std::lock_guard<std::recursive_mutex> g(GdiLock());
        dc = CreateSurfaceDC(w->surface, origin, w->frame_clip);
    }
    if (!dc)
        return;
    const RECT all{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    // A WS_BORDER line is drawn in the window frame colour, as Win32 draws it.
    DrawBevel(dc, all, Sys(COLOR_WINDOWFRAME), Sys(COLOR_WINDOWFRAME));
    ReleaseSurfaceDC(dc);
}

// The parent chooses the colours as the box is about to be drawn: asked with
// WM_CTLCOLOREDIT while the box can be typed in and with WM_CTLCOLORSTATIC while it is
// disabled, it sets the DC's text and background colours and answers the field's brush
// (DefWindowProcA: white, or the button face for a disabled box). A box without a parent,
// or a parent that answers no brush, gets the system's colours. The parent may destroy the
// box while it is asked: false then, and nothing of it is touched.
bool AskColours(HWND hwnd, HDC dc, bool enabled, HBRUSH* brush) {
    const UINT message = enabled ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC;
    const WPARAM wparam = reinterpret_cast<WPARAM>(dc);
    const LPARAM lparam = reinterpret_cast<LPARAM>(hwnd);
    HWND parent = GetParent(hwnd);
    *brush =
        parent ? reinterpret_cast<HBRUSH>(SendMessageA(parent, message, wparam, lparam)) : nullptr;
    if (!IsWindow(hwnd))
        return false;
    if (HandleKind(Raw(*brush)) != Kind::Brush)
        *brush = reinterpret_cast<HBRUSH>(DefWindowProcA(hwnd, message, wparam, lparam));
    return true;
}

void Paint(HWND hwnd) {
    PaintBorder(hwnd);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (!dc)
        return;
    if (HFONT font = WindowFont(hwnd))
        SelectObject(dc, font);
    const bool enabled = IsWindowEnabled(hwnd);
    HBRUSH field;
    if (!AskColours(hwnd, dc, enabled, &field)) {
        EndPaint(hwnd, &ps);
        return;
    }
    const Edit& e = Data(hwnd);
    RECT r;
    GetClientRect(hwnd, &r);
    FillRect(dc, &r, field);
    const std::string& t = e.now.text;
    // The text stands on the DC's background colour as the parent left it; disabled text is
    // grey whatever the parent chose, as Win32 draws it.
    if (!enabled)
        SetTextColor(dc, Sys(COLOR_GRAYTEXT));
    SetBkMode(dc, OPAQUE);
    TextOutA(dc, kMargin, kTextTop, t.data(), int(t.size()));
    // The selection shows only while the field has the focus.
    if (Focused(hwnd) && HasSelection(e.now)) {
        const int a = SelStart(e.now), b = SelEnd(e.now);
        const std::string part = t.substr(size_t(a), size_t(b - a));
        SetBkMode(dc, OPAQUE);
        SetBkColor(dc, Sys(COLOR_HIGHLIGHT));
        SetTextColor(dc, Sys(COLOR_HIGHLIGHTTEXT));
        TextOutA(dc, BoundaryX(hwnd, t, a), kTextTop, part.data(), int(part.size()));
    }
    if (enabled && Focused(hwnd) && e.caret_on) {
        const int x = std::min(BoundaryX(hwnd, t, e.now.caret), int(r.right) - 1);
        const int h = text::FontMetrics(WindowFont(hwnd)).height;
        Fill(dc, RECT{x, kTextTop, x + 1, kTextTop + h}, Sys(COLOR_WINDOWTEXT));
    }
    EndPaint(hwnd, &ps);
}

// The caret shows at once after anything the user does, and blinks from there.
void WakeCaret(HWND hwnd, Edit& e) {
    if (!Focused(hwnd))
        return;
    e.caret_on = true;
    SetTimer(hwnd, kCaretTimer, kCaretBlinkMs, nullptr);
}

// ---- Changes ----------------------------------------------------------------------------------

// The text now in `e` is mirrored in the window's text, announced before and after it is
// shown. The parent may destroy the edit while it hears of it; nothing of it is touched after.
void Announce(HWND hwnd, const Edit& e) {
    DefWindowProcA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(e.now.text.c_str()));
    Notify(hwnd, EN_UPDATE);
    if (!IsWindow(hwnd))
        return;
    Redraw(hwnd);
    UpdateWindow(hwnd);
    Notify(hwnd, EN_CHANGE);
}

// Whether replacing text[a, b) with `insert` continues the change undo keeps.
bool Joins(const Edit& e, int a, int b, const std::string& insert) {
    if (!e.can_undo)
        return false;
    const UndoRecord& u = e.undo;
    if (a == b) // an insertion
        return a == u.at || a == u.at + u.inserted;
    if (!insert.empty() || u.inserted != 0)
        return false;
    return b == u.at || a == u.at; // a deletion beside the one before it
}

// text[a, b) replaced by `insert`, remembered for undo, mirrored in the window's text and
// announced, with the caret after the inserted text.
void Change(HWND hwnd, Edit& e, int a, int b, const std::string& insert) {
    const std::string removed = e.now.text.substr(size_t(a), size_t(b - a));
    if (Joins(e, a, b, insert)) {
        UndoRecord& u = e.undo;
        if (a == b)
            u.inserted += int(insert.size());
        else if (b == u.at)
            u.removed.insert(0, removed), u.at = a;
        else
            u.removed += removed;
    } else {
        e.undo = UndoRecord{a, int(insert.size()), removed};
        e.can_undo = true;
    }
    e.now.text.replace(size_t(a), size_t(b - a), insert);
    e.now.anchor = e.now.caret = a + int(insert.size());
    WakeCaret(hwnd, e);
    Announce(hwnd, e);
}

// The selection replaced by `insert` if the result fits, EN_MAXTEXT when it does not. A
// typed character is taken whole or not at all; of other text (`truncate`) as much as fits
// goes in.
void Replace(HWND hwnd, Edit& e, const std::string& insert, bool truncate) {
    const int a = SelStart(e.now), b = SelEnd(e.now);
    std::string rest = e.now.text;
    rest.erase(size_t(a), size_t(b - a));
    auto fits = [&](size_t n) {
        std::string t = rest;
        t.insert(size_t(a), insert, 0, n);
        return Fits(hwnd, t);
    };
    size_t n = insert.size();
    if (!fits(n)) {
        // The longest start of the text that fits: widths grow with every character.
        size_t lo = 0, hi = n;
        while (truncate && lo + 1 < hi) {
            const size_t mid = lo + (hi - lo) / 2;
            (fits(mid) ? lo : hi) = mid;
        }
        n = truncate && fits(lo) ? lo : 0;
        Notify(hwnd, EN_MAXTEXT);
        if (!IsWindow(hwnd) || n == 0)
            return;
    }
    Change(hwnd, e, a, b, insert.substr(0, n));
}

// Characters [a, b) deleted, as Backspace and Delete do without a selection.
void Delete(HWND hwnd, Edit& e, int a, int b) {
    a = std::max(a, 0);
    b = std::min(b, int(e.now.text.size()));
    if (a < b)
        Change(hwnd, e, a, b, std::string());
}

// The caret (and with `extend` only the caret, so the selection grows) moves to `to`.
void MoveCaret(HWND hwnd, Edit& e, int to, bool extend) {
    to = std::clamp(to, 0, int(e.now.text.size()));
    e.now.caret = to;
    if (!extend)
        e.now.anchor = to;
    WakeCaret(hwnd, e);
    Redraw(hwnd);
}

void Copy(const Edit& e) {
    if (!HasSelection(e.now))
        return;
    const int a = SelStart(e.now), b = SelEnd(e.now);
    SetClipboardText(text::Cp1252ToUtf8(e.now.text.substr(size_t(a), size_t(b - a))));
}

void DeleteSelection(HWND hwnd, Edit& e) {
    if (HasSelection(e.now))
        Delete(hwnd, e, SelStart(e.now), SelEnd(e.now));
}

void Paste(HWND hwnd, Edit& e) {
    std::string text;
    if (!text::Utf8ToCp1252(GetClipboardText(), &text))
        return; // something the code page cannot hold: nothing is pasted
    // A single line takes the clipboard's first line; a clipboard text ends at a zero byte,
    // as Win32's text formats do.
    text = text.substr(0, text.find_first_of(std::string_view("\r\n\0", 3)));
    if (!text.empty())
        Replace(hwnd, e, text, true);
}

// The change undo keeps is taken back, and becomes the one the next undo takes back: what
// it inserted goes, what it removed comes back selected.
void Undo(HWND hwnd, Edit& e) {
    if (!e.can_undo)
        return;
    const UndoRecord u = e.undo;
    const std::string inserted = e.now.text.substr(size_t(u.at), size_t(u.inserted));
    e.now.text.replace(size_t(u.at), size_t(u.inserted), u.removed);
    e.undo = UndoRecord{u.at, int(u.removed.size()), inserted};
    e.now.anchor = u.at;
    e.now.caret = u.at + int(u.removed.size());
    WakeCaret(hwnd, e);
    Announce(hwnd, e);
}

// Words, as the default word breaking has them: a word runs up to and with the blanks after
// it, so a word starts at the beginning of the text and at every non-blank after a blank.
bool IsDelimiter(char c) {
    return c == ' ' || c == '\t';
}
bool IsWordStart(const std::string& t, int i) {
    return i == 0 || i >= int(t.size()) ||
           (IsDelimiter(t[size_t(i - 1)]) && !IsDelimiter(t[size_t(i)]));
}
// The start of the word before `i` (Ctrl+Left), and of the word after it (Ctrl+Right; the
// end of the text after the last word).
int WordLeft(const std::string& t, int i) {
    while (i > 0 && !IsWordStart(t, --i)) {
    }
    return std::max(i, 0);
}
int WordRight(const std::string& t, int i) {
    const int n = int(t.size());
    while (i < n && !IsWordStart(t, ++i)) {
    }
    return std::min(i, n);
}

// One step left or right from the caret; with a selection and no Shift the caret goes to
// the selection's end on that side.
void Step(HWND hwnd, Edit& e, int direction, bool shift) {
    if (!shift && HasSelection(e.now))
        MoveCaret(hwnd, e, direction < 0 ? SelStart(e.now) : SelEnd(e.now), false);
    else
        MoveCaret(hwnd, e, e.now.caret + direction, shift);
}

void KeyDown(HWND hwnd, Edit& e, WPARAM vk) {
    const bool shift = IsKeyDown(VK_SHIFT), ctrl = IsKeyDown(VK_CONTROL);
    switch (vk) {
    // With Ctrl the caret goes by words, from where it is, whatever is selected.
    case VK_LEFT:
        if (ctrl)
            MoveCaret(hwnd, e, WordLeft(e.now.text, e.now.caret), shift);
        else
            Step(hwnd, e, -1, shift);
        break;
    case VK_RIGHT:
        if (ctrl)
            MoveCaret(hwnd, e, WordRight(e.now.text, e.now.caret), shift);
        else
            Step(hwnd, e, +1, shift);
        break;
    case VK_HOME:
        MoveCaret(hwnd, e, 0, shift);
        break;
    case VK_END:
        MoveCaret(hwnd, e, int(e.now.text.size()), shift);
        break;
    case VK_DELETE:
        // A selection: Shift cuts it, Delete or Ctrl+Delete clears it. Without one, Delete
        // takes the character after the caret, Ctrl+Delete everything after the caret, and
        // Shift+Delete the character before it. With both Shift and Ctrl, nothing.
        if (shift && ctrl)
            break;
        if (HasSelection(e.now)) {
            if (shift)
                Copy(e);
            DeleteSelection(hwnd, e);
        } else if (ctrl) {
            Delete(hwnd, e, e.now.caret, int(e.now.text.size()));
        } else if (shift) {
            Delete(hwnd, e, e.now.caret - 1, e.now.caret);
        } else {
            Delete(hwnd, e, e.now.caret, e.now.caret + 1);
        }
        break;
    case VK_INSERT: // Ctrl+Insert copies, Shift+Insert pastes
        if (ctrl)
            Copy(e);
        else if (shift)
            Paste(hwnd, e);
        break;
    default:
        break;
    }
}

void Char(HWND hwnd, Edit& e, WPARAM ch) {
    switch (ch) {
    case 0x01: // Ctrl+A
        e.now.anchor = 0;
        MoveCaret(hwnd, e, int(e.now.text.size()), true);
        return;
    case 0x03: // Ctrl+C
        Copy(e);
        return;
    case 0x16: // Ctrl+V
        Paste(hwnd, e);
        return;
    case 0x18: // Ctrl+X
        Copy(e);
        DeleteSelection(hwnd, e);
        return;
    case 0x1A: // Ctrl+Z
        Undo(hwnd, e);
        return;
    case '\b':
        if (HasSelection(e.now))
            DeleteSelection(hwnd, e);
        else
            Delete(hwnd, e, e.now.caret - 1, e.now.caret);
        return;
    default:
        break;
    }
    // Other control characters (Tab, Return, Escape) are not text for a single line, and a
    // character must be one the code page defines.
    if (ch < 0x20 || ch == 0x7F || ch > 0xFF || !text::FromCp1252(static_cast<unsigned char>(ch)))
        return;
    Replace(hwnd, e, std::string(1, static_cast<char>(ch)), false);
}

// ---- Mouse and focus ------------------------------------------------------------------------

void MouseDown(HWND hwnd, WPARAM flags, LPARAM point) {
    if (!Focused(hwnd)) {
        SetFocus(hwnd);
        // The focus change ran the parent's code, which may have disabled or destroyed us.
        if (!IsWindow(hwnd) || !IsWindowEnabled(hwnd) || !Focused(hwnd))
            return;
    }
    Edit& e = Data(hwnd);
    MoveCaret(hwnd, e, Hit(hwnd, e.now.text, GET_X_LPARAM(point)), (flags & MK_SHIFT) != 0);
    e.dragging = true;
    SetCapture(hwnd);
}

// A double click selects a word with the blanks after it: the one that ends at the caret
// boundary nearest the pointer, or that begins there at the start of the text.
void SelectWord(HWND hwnd, Edit& e, LPARAM point) {
    const std::string& t = e.now.text;
    const int a = WordLeft(t, Hit(hwnd, t, GET_X_LPARAM(point)));
    e.now.anchor = a;
    MoveCaret(hwnd, e, WordRight(t, a), true);
}

void EndDrag(HWND hwnd, Edit& e) {
    if (!e.dragging)
        return;
    e.dragging = false;
    if (GetCapture() == hwnd)
        ReleaseCapture();
}

// The standard shortcut menu of an edit, each item enabled as Win32 enables it. Each
// command is the message the edit answers for it, as in Win32's own menu.
std::vector<MenuItem> ShortcutMenu(const Edit& e) {
    const bool selection = HasSelection(e.now);
    const bool everything = SelStart(e.now) == 0 && SelEnd(e.now) == int(e.now.text.size());
    return {
        {"&Undo", EM_UNDO, e.can_undo},
        {"", 0, false},
        {"Cu&t", WM_CUT, selection},
        {"&Copy", WM_COPY, selection},
        {"&Paste", WM_PASTE, !GetClipboardText().empty()},
        {"&Delete", WM_CLEAR, selection},
        {"", 0, false},
        {"Select &All", EM_SETSEL, !everything},
    };
}

// A right click (or the keyboard's menu request, at the caret) shows the shortcut menu;
// the command chosen is sent to the edit, which may be gone by then.
void ShowShortcutMenu(HWND hwnd, LPARAM where) {
    Edit& e = Data(hwnd);
    POINT p{GET_X_LPARAM(where), GET_Y_LPARAM(where)};
    if (where == LPARAM(-1) || DWORD(where) == 0xFFFFFFFFu) {
        RECT r;
        GetWindowRect(hwnd, &r);
        p = POINT{r.left + BoundaryX(hwnd, e.now.text, e.now.caret), (r.top + r.bottom) / 2};
    }
    const UINT command = TrackMenu(hwnd, p, ShortcutMenu(e));
    if (command && IsWindow(hwnd))
        SendMessageA(hwnd, command, 0, command == EM_SETSEL ? -1 : 0);
}

bool IsInput(UINT message) {
    switch (message) {
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_RBUTTONUP:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP:
    case WM_MOUSEMOVE:
    case WM_KEYDOWN:
    case WM_CHAR:
        return true;
    default:
        return false;
    }
}

LRESULT Input(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    Edit& e = Data(hwnd);
    switch (message) {
    case WM_LBUTTONDOWN:
        MouseDown(hwnd, wparam, lparam);
        break;
    case WM_LBUTTONDBLCLK:
        SelectWord(hwnd, e, lparam);
        break;
    // A right press takes the focus, and leaves the caret and the selection where they are.
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
        if (!Focused(hwnd))
            SetFocus(hwnd);
        break;
    case WM_RBUTTONUP:
        return DefWindowProcA(hwnd, message, wparam, lparam);
    case WM_MOUSEMOVE:
        if (e.dragging)
            if (int to = Hit(hwnd, e.now.text, GET_X_LPARAM(lparam)); to != e.now.caret)
                MoveCaret(hwnd, e, to, true);
        break;
    case WM_LBUTTONUP:
        EndDrag(hwnd, e);
        break;
    case WM_KEYDOWN:
        KeyDown(hwnd, e, wparam);
        break;
    case WM_CHAR:
        Char(hwnd, e, wparam);
        break;
    }
    return 0;
}

void SetText(HWND hwnd, LPCSTR text) {
    Edit& e = Data(hwnd);
    e.now = State{text ? text : "", 0, 0};
    e.can_undo = false;
    Announce(hwnd, e);
}

const ControlShape kEditShape{&IsInput, &Input, [](HWND hwnd) { Data(hwnd); }, &Paint};

} // namespace

LRESULT CALLBACK EditProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (LRESULT result; CommonMessage(kEditShape, hwnd, message, wparam, lparam, &result))
        return result;
    switch (message) {
    case WM_SETFOCUS: {
        Edit& e = Data(hwnd);
        WakeCaret(hwnd, e);
        Redraw(hwnd);
        Notify(hwnd, EN_SETFOCUS);
        return 0;
    }
    case WM_KILLFOCUS: {
        Edit& e = Data(hwnd);
        KillTimer(hwnd, kCaretTimer);
        e.caret_on = false;
        EndDrag(hwnd, e);
        Redraw(hwnd);
        Notify(hwnd, EN_KILLFOCUS);
        return 0;
    }
    case WM_TIMER:
        if (wparam == kCaretTimer) {
            Edit& e = Data(hwnd);
            e.caret_on = Focused(hwnd) && IsWindowEnabled(hwnd) && !e.caret_on;
            Redraw(hwnd);
        }
        return 0;
    case WM_CAPTURECHANGED:
        if (reinterpret_cast<HWND>(lparam) != hwnd)
            Data(hwnd).dragging = false;
        return 0;
    case WM_ENABLE:
        if (!wparam) {
            Edit& e = Data(hwnd);
            e.caret_on = false;
            EndDrag(hwnd, e);
        }
        Redraw(hwnd);
        return 0;
    case WM_SETTEXT:
        SetText(hwnd, reinterpret_cast<LPCSTR>(lparam));
        return TRUE;
    case EM_GETSEL: {
        const State& s = Data(hwnd).now;
        if (auto* start = reinterpret_cast<DWORD*>(wparam))
            *start = DWORD(SelStart(s));
        if (auto* end = reinterpret_cast<DWORD*>(lparam))
            *end = DWORD(SelEnd(s));
        return LRESULT(DWORD(MAKELONG(SelStart(s), SelEnd(s))));
    }
    case EM_SETSEL: {
        Edit& e = Data(hwnd);
        const int size = int(e.now.text.size());
        int a = int(wparam), b = int(lparam);
        if (a < 0) {
            a = b = e.now.caret;
        } else {
            if (b < 0 || b > size)
                b = size;
            a = std::min(a, size);
        }
        e.now.anchor = a;
        MoveCaret(hwnd, e, b, true);
        return 0;
    }
    case WM_CONTEXTMENU:
        if (IsWindowEnabled(hwnd))
            ShowShortcutMenu(hwnd, lparam);
        return 0;
    case EM_CANUNDO:
        return Data(hwnd).can_undo ? TRUE : FALSE;
    case EM_UNDO:
    case WM_UNDO: {
        Edit& e = Data(hwnd);
        const bool could = e.can_undo;
        Undo(hwnd, e);
        return could ? TRUE : FALSE;
    }
    case WM_CUT: {
        Edit& e = Data(hwnd);
        Copy(e);
        DeleteSelection(hwnd, e);
        return 0;
    }
    case WM_COPY:
        Copy(Data(hwnd));
        return 0;
    case WM_PASTE:
        Paste(hwnd, Data(hwnd));
        return 0;
    case WM_CLEAR:
        DeleteSelection(hwnd, Data(hwnd));
        return 0;
    case EM_POSFROMCHAR: {
        const std::string& t = Data(hwnd).now.text;
        if (wparam >= t.size())
            return -1;
        return LRESULT(DWORD(MAKELONG(BoundaryX(hwnd, t, int(wparam)), kTextTop)));
    }
    case WM_DESTROY:
        KillTimer(hwnd, kCaretTimer);
        return 0;
    default:
        return DefWindowProcA(hwnd, message, wparam, lparam);
    }
}

} // namespace w32::user
