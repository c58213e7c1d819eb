// SPDX-License-Identifier: MIT
// Input from the display becomes queued messages, each addressed when it is taken from the
// queue, as Win32 addresses it: the mouse to the capture or else to the window under the
// pointer (with the windows enabled and placed as they are then), the keyboard to the focus
// of that moment. So a click right behind the click that enables or captures goes where the
// first one left things. The window manager's close, minimise and restore come as the
// WM_SYSCOMMAND that a click on the frame would give.
//
// Keys held with Alt (and not Ctrl: Ctrl+Alt is AltGr's), F10, and every key while no
// window of the thread has the focus, are system keys: WM_SYSKEYDOWN and WM_SYSKEYUP, whose
// characters TranslateMessage makes WM_SYSCHAR. The release of Alt itself is a system key
// only when Alt was pressed alone (after Alt with another key it is a WM_KEYUP), as Wine
// gives it.
//
// Characters. The printable ones are the display's, what the window system's layout and
// input method typed (display.h): those of a key press are kept with its WM_KEYDOWN and
// posted as WM_CHAR by TranslateMessage, as Win32's TranslateMessage types by the layout;
// those of no key are queued as WM_CHAR themselves. The control characters (Backspace, Tab,
// Return, Escape, Ctrl with a letter) are the same on every layout and come from
// TranslateMessage by the virtual key alone; one reported as text is dropped. So each
// character is made in one place only: none twice, none lost.
#include "cp1252.h"
#include "platform/win32_subset/display.h"
#include "user32_internal.h"

#include <utility>

#include <cstdlib>

namespace w32::user {
namespace {

// Double clicks: within this many milliseconds and pixels of the first click.
constexpr DWORD kDoubleClickTime = 500;
constexpr int kDoubleClickSlop = 2;

// The deepest visible child under the point (client coordinates of `w`). A disabled child
// takes no mouse input, so the window under it gets the click, as with WindowFromPoint.
Window* HitTest(Window* w, POINT p) {
    for (HWND c : w->children) {
        Window* cw = Find(c);
        if (!cw || !(cw->style & WS_VISIBLE))
            continue;
        if (p.x < cw->rect.left || p.x >= cw->rect.right || p.y < cw->rect.top ||
            p.y >= cw->rect.bottom)
            continue;
        if (cw->style & WS_DISABLED)
            return w;
        return HitTest(cw, POINT{p.x - cw->client.left, p.y - cw->client.top});
    }
    return w;
}

void Push(const QueuedInput& input) {
    auto& q = Input().queue;
    const MSG& m = input.msg;
    // Only the latest position of a run of moves matters, as on Win32.
    if (input.mouse && m.message == WM_MOUSEMOVE && !q.empty() && q.back().mouse &&
        q.back().msg.message == WM_MOUSEMOVE && q.back().msg.hwnd == m.hwnd) {
        q.back().msg = m;
        return;
    }
    q.push_back(input);
}

void Push(const MSG& m, bool keyboard = false) {
    QueuedInput input;
    input.msg = m;
    input.keyboard = keyboard;
    Push(input);
}

bool IsStateChange(const MSG& m) {
    return m.message == WM_SYSCOMMAND &&
           ((m.wParam & 0xFFF0) == SC_MINIMIZE || (m.wParam & 0xFFF0) == SC_RESTORE);
}

// The window manager's minimise and restore. Each handled one resizes the window, which a
// program may take its time over (the main window's WM_SIZE holds the thread 50 ms), so the
// changes that came while the thread was busy are not handed out one by one: as Win32 gives
// a window the state it is in, not the history of how it got there, a change still queued
// is replaced by the newest, and one that leaves the window as user32 has it asks nothing.
void QueueStateChange(Window* top, bool minimize, DWORD now) {
    auto& q = Input().queue;
    for (auto it = q.begin(); it != q.end();)
        it = it->msg.hwnd == top->self && IsStateChange(it->msg) ? q.erase(it) : it + 1;
    if (minimize == ((top->style & WS_MINIMIZE) != 0))
        return;
    Push(MSG{top->self, WM_SYSCOMMAND, WPARAM(minimize ? SC_MINIMIZE : SC_RESTORE), 0, now,
             CursorPos()});
}

UINT ButtonMessage(int button, bool down) {
    switch (button) {
    case 1:
        return down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    case 2:
        return down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
    default:
        return down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    }
}

unsigned ButtonBit(int button) {
    return button == 1 ? MK_RBUTTON : button == 2 ? MK_MBUTTON : MK_LBUTTON;
}

HWND KeyboardTarget(Window* top) {
    HWND focus = Targets().focus;
    Window* f = Find(focus);
    if (f && Root(f) == top)
        return focus;
    return top->self;
}

void TranslateEvent(const display::Event& e) {
    HWND top_hwnd = As<HWND>(e.window);
    Window* top = Find(top_hwnd);
    if (!top || top->parent)
        return;
    InputState& in = Input();
    DWORD now = Tick();
    switch (e.type) {
    case display::EventType::MouseDown:
    case display::EventType::MouseUp:
    case display::EventType::MouseMove: {
        SetCursorPos(POINT{top->client.left + e.x, top->client.top + e.y});
        bool down = e.type == display::EventType::MouseDown;
        if (e.type == display::EventType::MouseDown)
            in.buttons |= ButtonBit(e.button);
        else if (e.type == display::EventType::MouseUp)
            in.buttons &= ~ButtonBit(e.button);
        UINT message =
            e.type == display::EventType::MouseMove ? WM_MOUSEMOVE : ButtonMessage(e.button, down);
        WPARAM flags = in.buttons | (in.async_keys[VK_SHIFT] ? MK_SHIFT : 0) |
                       (in.async_keys[VK_CONTROL] ? MK_CONTROL : 0);
        // The top-level window and the point in its client area; the window the message is
        // for, and the point in that window, are found when it is taken (Addressed).
        QueuedInput input;
        input.msg = MSG{top_hwnd, message, flags, MAKELPARAM(e.x, e.y), now, CursorPos()};
        input.mouse = true;
        Push(input);
        return;
    }
    case display::EventType::KeyDown:
    case display::EventType::KeyUp: {
        unsigned vk = e.vk & 0xFF;
        bool down = e.type == display::EventType::KeyDown;
        bool was_down = in.async_keys[vk];
        in.async_keys[vk] = down;
        // Whether Alt is pressed alone so far: its release is then a system key.
        if (down && vk == VK_MENU && !was_down)
            in.alt_alone = true;
        else if (down && vk != VK_MENU)
            in.alt_alone = false;
        const bool alt = in.async_keys[VK_MENU], ctrl = in.async_keys[VK_CONTROL];
        bool system = vk == VK_F10 || (alt && !ctrl);
        if (!down && vk == VK_MENU)
            system = in.alt_alone && !ctrl;
        // The release of a key that typed the layout's character with Alt (AltGr, below).
        if (!down && in.alt_typed[vk]) {
            in.alt_typed[vk] = false;
            system = false;
        }
        // Repeat count 1; bit 29 Alt held, bit 30 the previous state, bit 31 set on release.
        LPARAM l = 1 | (alt ? (1 << 29) : 0) | (was_down ? (1 << 30) : 0) |
                   (down ? 0 : LPARAM(0x80000000u));
        UINT message =
            system ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
        Push(MSG{top_hwnd, message, vk, l, now, CursorPos()}, true);
        return;
    }
    case display::EventType::Text: {
        // A character the code page cannot hold is not typed, and a control character is
        // TranslateMessage's to make.
        const int c = text::ToCp1252(e.ch);
        if (c < 0x20 || c == 0x7F)
            return;
        auto& q = in.queue;
        if (e.of_key && !q.empty() && q.back().keyboard && q.back().msg.hwnd == top_hwnd &&
            (q.back().msg.message == WM_KEYDOWN || q.back().msg.message == WM_SYSKEYDOWN)) {
            MSG& key = q.back().msg;
            // A key that types a character with Alt held is AltGr's, the layout's third
            // character of a key (an '@' on many European layouts): Win32 reports AltGr as
            // Ctrl+Alt, whose keys are no system keys, and so is this one, up and down.
            if (key.message == WM_SYSKEYDOWN && (key.lParam & (1 << 29))) {
                key.message = WM_KEYDOWN;
                in.alt_typed[key.wParam & 0xFF] = true;
            }
            q.back().typed.push_back(static_cast<char>(c));
            return;
        }
        // Of no key, or of one already taken from the queue: a character of its own.
        Push(MSG{top_hwnd, WM_CHAR, WPARAM(c), 1, now, CursorPos()}, true);
        return;
    }
    case display::EventType::Close:
        Push(MSG{top_hwnd, WM_SYSCOMMAND, SC_CLOSE, 0, now, CursorPos()});
        return;
    case display::EventType::Minimize:
    case display::EventType::Restore:
        QueueStateChange(top, e.type == display::EventType::Minimize, now);
        return;
    case display::EventType::Expose: {
        std::lock_guard<std::recursive_mutex> g(GdiLock());
        if (top->surface)
            SurfaceTouch(*top->surface, RECT{0, 0, top->surface->width, top->surface->height});
        return;
    }
    }
}

// The control character a key gives with Ctrl held or not, the same on every layout; 0 for
// none.
unsigned ControlCharacter(unsigned vk, bool ctrl) {
    if (ctrl && vk >= 'A' && vk <= 'Z')
        return vk - 'A' + 1;
    switch (vk) {
    case VK_BACK:
        return ctrl ? 0x7F : '\b';
    case VK_TAB:
        return ctrl ? 0 : '\t';
    case VK_RETURN:
        return ctrl ? '\n' : '\r';
    case VK_ESCAPE:
        return 0x1B;
    default:
        return 0;
    }
}

// The character a system key gives when the display reported none with it (Alt holds the
// layout back): the control character, or the digit or letter of the key itself; 0 for none.
unsigned SystemCharacter(unsigned vk, bool shift) {
    if (unsigned c = ControlCharacter(vk, false))
        return c;
    if (vk >= '0' && vk <= '9')
        return vk;
    if (vk >= 'A' && vk <= 'Z')
        return shift ? vk : vk - 'A' + 'a';
    return 0;
}

bool SameMessage(const MSG& a, const MSG& b) {
    return a.hwnd == b.hwnd && a.message == b.message && a.wParam == b.wParam &&
           a.lParam == b.lParam && a.time == b.time;
}

} // namespace

InputState& Input() {
    static InputState s;
    return s;
}

void PumpDisplay() {
    // A stop signal closes every top-level window, as the window manager's close does.
    if (display::TakeCloseRequest())
        for (HWND top : TopLevels())
            Push(MSG{top, WM_SYSCOMMAND, SC_CLOSE, 0, Tick(), CursorPos()});
    const display::Backend* b = display::Get();
    if (!b)
        return;
    display::Event e;
    while (b->poll_event(&e))
        TranslateEvent(e);
}

bool Addressed(const QueuedInput& input, MSG* out) {
    *out = input.msg;
    if (!input.keyboard && !input.mouse)
        return true;
    Window* top = Find(input.msg.hwnd);
    if (!top)
        return false;
    if (input.keyboard) {
        out->hwnd = KeyboardTarget(top);
        // With no focus in the window, its keys are the system's, sent to it as the active
        // window; their context bit still says whether Alt is held.
        if (out->hwnd == top->self && Targets().focus != top->self) {
            if (out->message == WM_KEYDOWN)
                out->message = WM_SYSKEYDOWN;
            else if (out->message == WM_KEYUP)
                out->message = WM_SYSKEYUP;
        }
        return true;
    }
    // A disabled window takes no mouse input at all.
    if (top->style & WS_DISABLED)
        return false;
    const POINT at{GET_X_LPARAM(input.msg.lParam), GET_Y_LPARAM(input.msg.lParam)};
    Window* target = nullptr;
    if (Window* cap = Find(Targets().capture); cap && Root(cap) == top)
        target = cap;
    else
        target = HitTest(top, at);
    // The top-level client is at surface (0, 0), so surface origins convert the point.
    const POINT local{at.x - target->origin.x, at.y - target->origin.y};
    out->hwnd = target->self;
    out->lParam = MAKELPARAM(local.x, local.y);
    const InputState& in = Input();
    const UINT message = input.msg.message;
    if ((message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN) &&
        (target->cls->style & CS_DBLCLKS) && in.last_click == target->self &&
        in.last_click_message == message &&
        input.msg.time - in.last_click_time <= kDoubleClickTime &&
        std::abs(local.x - in.last_click_point.x) <= kDoubleClickSlop &&
        std::abs(local.y - in.last_click_point.y) <= kDoubleClickSlop) {
        // WM_xBUTTONDBLCLK is its button-down message plus two.
        out->message = message + 2;
    }
    return true;
}

// Key state follows the messages as the program takes them, so TranslateMessage and
// IsKeyDown see the modifiers as they were when the key was pressed.
void Retrieved(const MSG& m, std::string typed) {
    InputState& in = Input();
    const bool key_down = m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN;
    if (key_down || m.message == WM_KEYUP || m.message == WM_SYSKEYUP)
        in.keys[m.wParam & 0xFF] = key_down;
    if (key_down) {
        in.typed_key = m;
        in.typed = std::move(typed);
    }
    // A double click is two presses taken one after the other; the second ends the pair.
    switch (m.message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        in.last_click = m.hwnd;
        in.last_click_message = m.message;
        in.last_click_time = m.time;
        in.last_click_point = POINT{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)};
        break;
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
        in.last_click = nullptr;
        break;
    }
}

void DropInputFor(HWND hwnd) {
    InputState& in = Input();
    auto& q = in.queue;
    for (auto it = q.begin(); it != q.end();) {
        if (it->msg.hwnd != hwnd) {
            ++it;
            continue;
        }
        // A key released while its window goes away is released all the same, so that no
        // modifier stays held for the windows that come after.
        const UINT m = it->msg.message;
        if (it->keyboard && (m == WM_KEYUP || m == WM_SYSKEYUP))
            in.keys[it->msg.wParam & 0xFF] = false;
        it = q.erase(it);
    }
    if (in.last_click == hwnd)
        in.last_click = nullptr;
    if (in.typed_key.hwnd == hwnd) {
        in.typed_key = MSG{};
        in.typed.clear();
    }
}

} // namespace w32::user

using namespace w32;
using namespace w32::user;

// The characters of the key press taken last, once: those the display reported with it, or
// else its control character. Each goes to the window the key went to, as WM_CHAR posted
// for the next GetMessageA, as on Win32; those of a system key as WM_SYSCHAR.
BOOL WINAPI TranslateMessage(const MSG* msg) {
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_KEYUP &&
                 msg->message != WM_SYSKEYDOWN && msg->message != WM_SYSKEYUP))
        return FALSE;
    const bool system = msg->message == WM_SYSKEYDOWN;
    if ((msg->message == WM_KEYDOWN || system) && OnWindowThread()) {
        InputState& in = Input();
        std::string typed;
        if (SameMessage(*msg, in.typed_key))
            typed = std::exchange(in.typed, std::string());
        if (system && in.keys[VK_MENU]) {
            if (typed.empty())
                if (unsigned c = SystemCharacter(unsigned(msg->wParam), in.keys[VK_SHIFT]))
                    typed.push_back(static_cast<char>(c));
        } else if (typed.empty() && !in.keys[VK_MENU]) {
            // Ctrl+Alt combinations type nothing by themselves.
            if (unsigned c = ControlCharacter(unsigned(msg->wParam), in.keys[VK_CONTROL]))
                typed.push_back(static_cast<char>(c));
        }
        for (char c : typed)
            PostMessageA(msg->hwnd, system ? WM_SYSCHAR : WM_CHAR, static_cast<unsigned char>(c),
                         msg->lParam);
    }
    return TRUE;
}

bool w32::IsKeyDown(int vk) {
    return OnWindowThread() && vk >= 0 && vk < 256 && Input().keys[vk];
}
