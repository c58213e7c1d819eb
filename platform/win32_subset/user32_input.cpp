// SPDX-License-Identifier: MIT
// Input from the display becomes queued messages: the mouse goes to the window under the
// pointer (or to the capture), the keyboard to the focus it finds when it is taken from the
// queue; the window manager's close, minimise and restore come as the WM_SYSCOMMAND that a
// click on the frame would give.
//
// Characters. The printable ones are the display's, what the window system's layout and
// input method typed (display.h): those of a key press are kept with its WM_KEYDOWN and
// posted as WM_CHAR by TranslateMessage, as Win32's TranslateMessage types by the layout;
// those of no key are queued as WM_CHAR themselves. The control characters (Backspace, Tab,
// Return, Escape, Ctrl with a letter) are the same on every layout and come from
// TranslateMessage by the virtual key alone; one reported as text is dropped. So each
// character is made in one place only: none twice, none lost.
#include "cp1252.h"
#include "platform/display/display.h"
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

void Push(const MSG& m, bool keyboard = false) {
    auto& q = Input().queue;
    // Only the latest position of a run of moves matters, as on Win32.
    if (m.message == WM_MOUSEMOVE && !q.empty() && q.back().msg.message == WM_MOUSEMOVE &&
        q.back().msg.hwnd == m.hwnd) {
        q.back().msg = m;
        return;
    }
    q.push_back(QueuedInput{m, keyboard, {}});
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
        if (top->style & WS_DISABLED)
            return;
        SetCursorPos(POINT{top->client.left + e.x, top->client.top + e.y});
        bool down = e.type == display::EventType::MouseDown;
        if (e.type == display::EventType::MouseDown)
            in.buttons |= ButtonBit(e.button);
        else if (e.type == display::EventType::MouseUp)
            in.buttons &= ~ButtonBit(e.button);
        Window* target = nullptr;
        if (Window* cap = Find(Targets().capture); cap && Root(cap) == top)
            target = cap;
        else
            target = HitTest(top, POINT{e.x, e.y});
        // The top-level client is at surface (0, 0), so surface origins convert the point.
        POINT local{e.x - target->origin.x, e.y - target->origin.y};
        UINT message =
            e.type == display::EventType::MouseMove ? WM_MOUSEMOVE : ButtonMessage(e.button, down);
        if (down && (target->cls->style & CS_DBLCLKS) && in.last_click == target->self &&
            in.last_click_message == message && now - in.last_click_time <= kDoubleClickTime &&
            std::abs(local.x - in.last_click_point.x) <= kDoubleClickSlop &&
            std::abs(local.y - in.last_click_point.y) <= kDoubleClickSlop) {
            // WM_xBUTTONDBLCLK is its button-down message plus two.
            message += 2;
            in.last_click = nullptr;
        } else if (down) {
            in.last_click = target->self;
            in.last_click_message = message;
            in.last_click_time = now;
            in.last_click_point = local;
        }
        WPARAM flags = in.buttons | (in.async_keys[VK_SHIFT] ? MK_SHIFT : 0) |
                       (in.async_keys[VK_CONTROL] ? MK_CONTROL : 0);
        Push(MSG{target->self, message, flags, MAKELPARAM(local.x, local.y), now, CursorPos()});
        return;
    }
    case display::EventType::KeyDown:
    case display::EventType::KeyUp: {
        unsigned vk = e.vk & 0xFF;
        bool down = e.type == display::EventType::KeyDown;
        bool was_down = in.async_keys[vk];
        in.async_keys[vk] = down;
        // Repeat count 1; bit 30 the previous state, bit 31 set on release.
        LPARAM l = 1 | (was_down ? (1 << 30) : 0) | (down ? 0 : LPARAM(0x80000000u));
        Push(MSG{top_hwnd, down ? WM_KEYDOWN : WM_KEYUP, vk, l, now, CursorPos()}, true);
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
            q.back().msg.message == WM_KEYDOWN) {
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
    if (!input.keyboard)
        return true;
    Window* top = Find(input.msg.hwnd);
    if (!top)
        return false;
    out->hwnd = KeyboardTarget(top);
    return true;
}

// Key state follows the messages as the program takes them, so TranslateMessage and
// IsKeyDown see the modifiers as they were when the key was pressed.
void Retrieved(const MSG& m, std::string typed) {
    InputState& in = Input();
    if (m.message == WM_KEYDOWN || m.message == WM_KEYUP)
        in.keys[m.wParam & 0xFF] = m.message == WM_KEYDOWN;
    if (m.message == WM_KEYDOWN) {
        in.typed_key = m;
        in.typed = std::move(typed);
    }
}

void DropInputFor(HWND hwnd) {
    InputState& in = Input();
    auto& q = in.queue;
    for (auto it = q.begin(); it != q.end();)
        it = it->msg.hwnd == hwnd ? q.erase(it) : it + 1;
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
// for the next GetMessageA, as on Win32.
BOOL WINAPI TranslateMessage(const MSG* msg) {
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_KEYUP))
        return FALSE;
    if (msg->message == WM_KEYDOWN && OnWindowThread()) {
        InputState& in = Input();
        std::string typed;
        if (SameMessage(*msg, in.typed_key))
            typed = std::exchange(in.typed, std::string());
        // Alt combinations are the menu's, not text.
        if (typed.empty() && !in.keys[VK_MENU])
            if (unsigned c = ControlCharacter(unsigned(msg->wParam), in.keys[VK_CONTROL]))
                typed.push_back(static_cast<char>(c));
        for (char c : typed)
            PostMessageA(msg->hwnd, WM_CHAR, static_cast<unsigned char>(c), msg->lParam);
    }
    return TRUE;
}

bool w32::IsKeyDown(int vk) {
    return OnWindowThread() && vk >= 0 && vk < 256 && Input().keys[vk];
}
