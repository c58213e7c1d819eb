// SPDX-License-Identifier: MIT
// Popup menus: a top-level window of the class "#32768" without caption or frame, drawn in
// the classic look (a raised edge on the button face, the chosen item in the highlight
// colours, disabled items embossed grey, a mnemonic underlined), and a loop of its own
// that holds the caller until the menu closes, as TrackPopupMenu does.
//
// While the menu is open it takes all mouse and keyboard input itself; everything else
// (paints, timers, posted messages) is dispatched as the program's loop would. The mouse
// chooses with a release over an enabled item; a press outside closes the menu and goes on
// to where it was pressed. Up and Down move through the items (disabled ones too, never a
// separator), Return chooses, a mnemonic chooses its item, Escape closes. Return or a
// mnemonic on a disabled item closes the menu without a command.
#include "user32_control_common.h"
#include "user32_internal.h"

#include <algorithm>
#include <cctype>

namespace w32::user {
namespace {

using namespace w32::ctl;

constexpr int kEdge = 3;       // the raised edge and the gap inside it
constexpr int kItemPadY = 3;   // above and below an item's text
constexpr int kTextLeft = 17;  // where an item's text begins (room for a check mark)
constexpr int kTextRight = 17; // after the widest text
constexpr int kSeparatorHeight = 8;
constexpr UINT kF10 = 0x79; // VK_F10, which closes a menu as Alt does

struct Menu {
    std::vector<MenuItem> items;
    int hot = -1; // the highlighted item
    HFONT font = nullptr;
};

Menu& Data(HWND hwnd) {
    return Record<Menu>(hwnd);
}
bool IsMenuWindow(const Window* w) {
    return w && w->cls && w->cls->name == "#32768";
}
// A shown menu's handle is its window's: the menu lives as long as the window does.
Menu* FindMenu(HMENU handle) {
    HWND hwnd = reinterpret_cast<HWND>(handle);
    return OnWindowThread() && IsMenuWindow(Find(hwnd)) ? &Data(hwnd) : nullptr;
}

bool IsSeparator(const MenuItem& item) {
    return item.text.empty();
}
// The text as shown, and the position in it of the mnemonic (-1 for none).
std::string Shown(const std::string& text, int* mnemonic) {
    std::string out;
    *mnemonic = -1;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size()) {
            ++i;
            if (text[i] != '&')
                *mnemonic = int(out.size());
        }
        out.push_back(text[i]);
    }
    return out;
}
char Mnemonic(const MenuItem& item) {
    int at;
    const std::string shown = Shown(item.text, &at);
    return at < 0 ? 0 : char(std::toupper(static_cast<unsigned char>(shown[size_t(at)])));
}

int ItemHeight(const Menu& m, const MenuItem& item) {
    return IsSeparator(item) ? kSeparatorHeight : TextSize(m.font, "Ag").cy + 2 * kItemPadY;
}
SIZE MenuSize(const Menu& m) {
    SIZE s{0, 2 * kEdge};
    for (const MenuItem& item : m.items) {
        int at;
        s.cx = std::max<LONG>(s.cx, TextSize(m.font, Shown(item.text, &at)).cx);
        s.cy += ItemHeight(m, item);
    }
    s.cx += kTextLeft + kTextRight + 2 * kEdge;
    return s;
}
// The item at a client y; -1 for none.
int ItemAt(const Menu& m, int y) {
    int top = kEdge;
    for (size_t i = 0; i < m.items.size(); ++i) {
        const int h = ItemHeight(m, m.items[i]);
        if (y >= top && y < top + h)
            return int(i);
        top += h;
    }
    return -1;
}

void Paint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (!dc)
        return;
    const Menu& m = Data(hwnd);
    RECT all;
    GetClientRect(hwnd, &all);
    Fill(dc, all, Sys(COLOR_BTNFACE));
    // The raised edge: light outside top-left, dark outside bottom-right.
    DrawBevel(dc, all, Sys(COLOR_3DLIGHT), Sys(COLOR_3DDKSHADOW));
    DrawBevel(dc, Inset(all, 1), Sys(COLOR_BTNHIGHLIGHT), Sys(COLOR_BTNSHADOW));
    if (m.font)
        SelectObject(dc, m.font);
    int top = kEdge;
    for (size_t i = 0; i < m.items.size(); ++i) {
        const MenuItem& item = m.items[i];
        const int h = ItemHeight(m, item);
        const RECT row{kEdge, top, all.right - kEdge, top + h};
        if (IsSeparator(item)) {
            const int y = top + h / 2 - 1;
            Fill(dc, RECT{row.left + 1, y, row.right - 1, y + 1}, Sys(COLOR_BTNSHADOW));
            Fill(dc, RECT{row.left + 1, y + 1, row.right - 1, y + 2}, Sys(COLOR_BTNHIGHLIGHT));
        } else {
            int at;
            const std::string shown = Shown(item.text, &at);
            const bool hot = int(i) == m.hot;
            if (hot)
                Fill(dc, row, Sys(COLOR_HIGHLIGHT));
            const int x = row.left + kTextLeft, y = top + kItemPadY;
            COLORREF ink = hot ? Sys(COLOR_HIGHLIGHTTEXT) : Sys(COLOR_BTNTEXT);
            if (!item.enabled && !hot) {
                DrawGreyText(dc, x, y, shown);
                ink = Sys(COLOR_GRAYTEXT);
            } else {
                if (!item.enabled)
                    ink = Sys(COLOR_GRAYTEXT);
                DrawTextAt(dc, x, y, shown, ink);
            }
            if (at >= 0) {
                const int left = x + TextSize(m.font, shown.substr(0, size_t(at))).cx;
                const int right = x + TextSize(m.font, shown.substr(0, size_t(at) + 1)).cx;
                const int base = y + TextSize(m.font, "Ag").cy;
                Fill(dc, RECT{left, base - 1, right, base}, ink);
            }
        }
        top += h;
    }
    EndPaint(hwnd, &ps);
}

void SetHot(HWND hwnd, int hot) {
    Menu& m = Data(hwnd);
    if (m.hot != hot) {
        m.hot = hot;
        Redraw(hwnd);
    }
}

// The next item up or down from the highlighted one, round the ends, past separators.
int Next(const Menu& m, int direction) {
    const int n = int(m.items.size());
    int i = m.hot;
    for (int tries = 0; tries < n; ++tries) {
        i = i < 0 ? (direction > 0 ? 0 : n - 1) : (i + direction + n) % n;
        if (!IsSeparator(m.items[size_t(i)]))
            return i;
    }
    return -1;
}

bool IsMouse(UINT message) {
    return message >= WM_MOUSEMOVE && message <= WM_MBUTTONDBLCLK;
}
bool IsKeyboard(UINT message) {
    return message >= WM_KEYDOWN && message <= 0x0109; // WM_KEYFIRST .. WM_UNICHAR
}

enum class Outcome { Open, Closed, Chosen };

// One input message while the menu is open.
Outcome MenuInput(HWND hwnd, const MSG& msg, UINT* chosen) {
    Menu& m = Data(hwnd);
    RECT r;
    GetWindowRect(hwnd, &r);
    if (IsMouse(msg.message)) {
        const POINT p = msg.pt;
        const bool inside = p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
        const int item = inside ? ItemAt(m, p.y - r.top) : -1;
        switch (msg.message) {
        case WM_MOUSEMOVE:
            if (inside)
                SetHot(hwnd, item >= 0 && IsSeparator(m.items[size_t(item)]) ? -1 : item);
            return Outcome::Open;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDBLCLK:
            if (!inside) {
                // The press goes on to the window it was made on, once the menu is gone.
                PostMessageA(msg.hwnd, msg.message, msg.wParam, msg.lParam);
                return Outcome::Closed;
            }
            SetHot(hwnd, item);
            return Outcome::Open;
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
            if (item >= 0 && m.items[size_t(item)].enabled && !IsSeparator(m.items[size_t(item)])) {
                *chosen = m.items[size_t(item)].id;
                return Outcome::Chosen;
            }
            return Outcome::Open;
        default:
            return Outcome::Open;
        }
    }
    if (msg.message != WM_KEYDOWN && msg.message != 0x0104) // WM_SYSKEYDOWN
        return Outcome::Open;
    const UINT vk = UINT(msg.wParam);
    auto take = [&](int item) {
        if (item >= 0 && m.items[size_t(item)].enabled) {
            *chosen = m.items[size_t(item)].id;
            return Outcome::Chosen;
        }
        return Outcome::Closed;
    };
    switch (vk) {
    case VK_ESCAPE:
    case VK_MENU:
    case kF10:
        return Outcome::Closed;
    case VK_UP:
        SetHot(hwnd, Next(m, -1));
        return Outcome::Open;
    case VK_DOWN:
        SetHot(hwnd, Next(m, +1));
        return Outcome::Open;
    case VK_RETURN:
        return take(m.hot);
    default:
        for (size_t i = 0; i < m.items.size(); ++i)
            if (Mnemonic(m.items[i]) && UINT(Mnemonic(m.items[i])) == vk)
                return take(int(i));
        return Outcome::Open;
    }
}

} // namespace

UINT TrackMenu(HWND owner, POINT screen, const std::vector<MenuItem>& items) {
    Menu shape;
    shape.items = items;
    shape.font = WindowFont(owner);
    // Where it fits on the screen: to the left or above the point when it would pass the
    // right or bottom edge.
    const SIZE size = MenuSize(shape);
    const int screen_w = GetSystemMetrics(SM_CXSCREEN), screen_h = GetSystemMetrics(SM_CYSCREEN);
    int x = screen.x, y = screen.y;
    if (x + size.cx > screen_w)
        x = std::max(0, x - size.cx);
    if (y + size.cy > screen_h)
        y = std::max(0, y - size.cy);
    HWND hwnd = CreateWindowExA(0, "#32768", "", WS_POPUP, x, y, size.cx, size.cy, nullptr, nullptr,
                                nullptr, nullptr);
    if (!hwnd)
        return 0;
    Data(hwnd) = shape;
    ShowWindow(hwnd, SW_SHOW);
    UpdateWindow(hwnd);

    UINT chosen = 0;
    Outcome outcome = Outcome::Open;
    MSG msg;
    while (outcome == Outcome::Open && IsWindow(hwnd) && IsWindow(owner)) {
        if (GetMessageA(&msg, nullptr, 0, 0) <= 0) {
            // The program is asked to end: the menu closes and the loop above sees the quit.
            PostQuitMessage(int(msg.wParam));
            break;
        }
        if (IsMouse(msg.message) || IsKeyboard(msg.message))
            outcome = MenuInput(hwnd, msg, &chosen);
        else
            DispatchMessageA(&msg);
    }
    if (IsWindow(hwnd))
        DestroyWindow(hwnd);
    return outcome == Outcome::Chosen ? chosen : 0;
}

LRESULT CALLBACK MenuProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_PAINT:
        Paint(hwnd);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case MN_GETHMENU:
        return reinterpret_cast<LRESULT>(hwnd);
    default:
        return DefWindowProcA(hwnd, message, wparam, lparam);
    }
}

} // namespace w32::user

using namespace w32::user;

int WINAPI GetMenuItemCount(HMENU menu) {
    const Menu* m = FindMenu(menu);
    return m ? int(m->items.size()) : -1;
}

UINT WINAPI GetMenuState(HMENU menu, UINT item, UINT flags) {
    const Menu* m = FindMenu(menu);
    if (!m || !(flags & MF_BYPOSITION) || item >= m->items.size())
        return UINT(-1);
    const MenuItem& i = m->items[item];
    if (IsSeparator(i))
        return MF_SEPARATOR;
    return i.enabled ? 0 : MF_GRAYED;
}

UINT WINAPI GetMenuItemID(HMENU menu, int position) {
    const Menu* m = FindMenu(menu);
    if (!m || position < 0 || size_t(position) >= m->items.size() ||
        IsSeparator(m->items[size_t(position)]))
        return position >= 0 && m && size_t(position) < m->items.size() ? 0 : UINT(-1);
    return m->items[size_t(position)].id;
}

int WINAPI GetMenuStringA(HMENU menu, UINT item, LPSTR text, int size, UINT flags) {
    const Menu* m = FindMenu(menu);
    if (!m || !(flags & MF_BYPOSITION) || item >= m->items.size())
        return 0;
    const std::string& s = m->items[item].text;
    if (text && size > 0) {
        const size_t n = std::min(s.size(), size_t(size - 1));
        s.copy(text, n);
        text[n] = '\0';
        return int(n);
    }
    return int(s.size());
}

HWND WINAPI FindWindowA(LPCSTR class_name, LPCSTR window_name) {
    if (!OnWindowThread())
        return nullptr;
    for (HWND hwnd : TopLevels()) {
        const Window* w = Find(hwnd);
        if (!w || (class_name && (!w->cls || w->cls->name != class_name)) ||
            (window_name && w->text != window_name))
            continue;
        return hwnd;
    }
    return nullptr;
}
