// Window classes, creation and destruction, showing, focus, capture, text and the default
// window procedure.
#include "gdi_internal.h"
#include "platform/display/display.h"
#include "user32_internal.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <strings.h>
#include <thread>

namespace w32::user {
namespace {

// The frame of a top-level window with a caption: a classic 19-pixel caption over a 3-pixel
// fixed border (4 pixels when the window can be sized).
constexpr int kCaption = 19;
constexpr int kFixedBorder = 3;
constexpr int kSizingBorder = 4;
// The smallest a captioned window may be tracked to, as the system reports it.
constexpr int kMinTrackWidth = 112;
constexpr int kMinTrackHeight = 27;

struct State {
    std::vector<std::unique_ptr<Class>> classes;
    ATOM next_atom = 0xC000;
    std::vector<HWND> top_levels;
    HWND focus = nullptr;
    HWND capture = nullptr;
    int windows = 0;
};

State& S() {
    static State s;
    return s;
}

// The thread that owns the windows; empty while there are none.
std::atomic<std::thread::id> g_window_thread{};

HINSTANCE ModuleInstance(HINSTANCE instance) {
    return instance ? instance : GetModuleHandleA(nullptr);
}

bool SameName(const std::string& a, LPCSTR b) {
    return strcasecmp(a.c_str(), b) == 0;
}

Class* FindClass(LPCSTR name, HINSTANCE instance, bool builtin_too) {
    State& s = S();
    for (auto& c : s.classes) {
        bool match = IS_INTRESOURCE(name) ? c->atom == static_cast<ATOM>(ULONG_PTR(name))
                                          : SameName(c->name, name);
        if (match && c->instance == instance)
            return c.get();
    }
    if (!builtin_too)
        return nullptr;
    for (auto& c : s.classes) {
        bool match = IS_INTRESOURCE(name) ? c->atom == static_cast<ATOM>(ULONG_PTR(name))
                                          : SameName(c->name, name);
        if (match && c->instance == nullptr)
            return c.get();
    }
    return nullptr;
}

// "BUTTON" and "EDIT" are there before the program registers anything, as in Win32; they
// take double clicks like the system's own control classes do.
void AddBuiltins() {
    State& s = S();
    if (!s.classes.empty())
        return;
    for (auto [name, proc] : {std::pair{"BUTTON", &ButtonProc}, std::pair{"EDIT", &EditProc}}) {
        auto c = std::make_unique<Class>();
        c->name = name;
        c->style = CS_DBLCLKS;
        c->proc = proc;
        c->atom = s.next_atom++;
        c->cursor = LoadCursorA(nullptr, IDC_ARROW);
        s.classes.push_back(std::move(c));
    }
}

struct Frame {
    int caption = 0;
    int border = 0;
};

Frame FrameOf(DWORD style) {
    Frame f;
    bool child = style & WS_CHILD;
    bool captioned = (style & WS_CAPTION) == WS_CAPTION || (!child && !(style & WS_POPUP));
    if (captioned) {
        f.caption = kCaption;
        f.border = (style & WS_THICKFRAME) ? kSizingBorder : kFixedBorder;
    } else if (style & WS_THICKFRAME) {
        f.border = kSizingBorder;
    } else if (style & WS_BORDER) {
        f.border = 1;
    }
    return f;
}

void FreeWindow(HWND hwnd);

} // namespace

Window* Find(HWND hwnd) {
    return Get<Window>(Raw(hwnd), Kind::Window);
}

bool OnWindowThread() {
    std::thread::id owner = g_window_thread.load();
    return owner == std::thread::id() || owner == std::this_thread::get_id();
}

LRESULT Send(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    Window* w = Find(hwnd);
    if (!w || !w->proc)
        return 0;
    WNDPROC proc = w->proc;
    return proc(hwnd, message, wparam, lparam);
}

const std::vector<HWND>& TopLevels() {
    return S().top_levels;
}

Window* Root(Window* w) {
    while (w && w->parent)
        w = Find(w->parent);
    return w;
}

bool IsSelfOrDescendant(HWND ancestor, HWND hwnd) {
    if (!ancestor)
        return false;
    for (Window* w = Find(hwnd); w; w = Find(w->parent))
        if (w->self == ancestor)
            return true;
    return false;
}

int ClientWidth(const Window* w) {
    return w->client.right - w->client.left;
}
int ClientHeight(const Window* w) {
    return w->client.bottom - w->client.top;
}

RECT Intersect(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    if (IsEmpty(r))
        r = RECT{0, 0, 0, 0};
    return r;
}

void Place(Window* w) {
    std::lock_guard<std::recursive_mutex> g(GdiLock());
    bool shown = (w->style & WS_VISIBLE) && !(w->style & WS_MINIMIZE);
    Window* p = w->parent ? Find(w->parent) : nullptr;
    if (!p) {
        w->origin = POINT{0, 0};
        RECT all{0, 0, ClientWidth(w), ClientHeight(w)};
        w->clip = shown ? all : RECT{0, 0, 0, 0};
        w->frame_clip = w->clip;
    } else {
        RECT frame{p->origin.x + w->rect.left, p->origin.y + w->rect.top,
                   p->origin.x + w->rect.right, p->origin.y + w->rect.bottom};
        w->frame_clip = shown ? Intersect(p->clip, frame) : RECT{0, 0, 0, 0};
        w->origin = POINT{p->origin.x + w->client.left, p->origin.y + w->client.top};
        RECT client{w->origin.x, w->origin.y, w->origin.x + ClientWidth(w),
                    w->origin.y + ClientHeight(w)};
        w->clip = Intersect(w->frame_clip, client);
    }
    for (HWND c : w->children)
        if (Window* cw = Find(c))
            Place(cw);
}

HWND& FocusSlot() {
    return S().focus;
}
HWND& CaptureSlot() {
    return S().capture;
}

namespace {

// Sends WM_DESTROY to the window, then to each of its children, parents first.
void SendDestroy(HWND hwnd) {
    Send(hwnd, WM_DESTROY, 0, 0);
    Window* w = Find(hwnd);
    if (!w)
        return;
    std::vector<HWND> children = w->children;
    for (HWND c : children)
        if (Find(c))
            SendDestroy(c);
}

// WM_NCDESTROY goes to the children before their parent; each handle dies right after it.
void FreeTree(HWND hwnd) {
    Window* w = Find(hwnd);
    if (!w)
        return;
    while (!w->children.empty()) {
        HWND c = w->children.front();
        if (Find(c))
            FreeTree(c);
        else
            w->children.erase(w->children.begin());
        w = Find(hwnd);
        if (!w)
            return;
    }
    Send(hwnd, WM_NCDESTROY, 0, 0);
    FreeWindow(hwnd);
}

void FreeWindow(HWND hwnd) {
    State& s = S();
    Window* w = Find(hwnd);
    if (!w)
        return;
    if (Window* p = Find(w->parent)) {
        auto& sib = p->children;
        sib.erase(std::remove(sib.begin(), sib.end(), hwnd), sib.end());
    } else {
        auto& tl = s.top_levels;
        tl.erase(std::remove(tl.begin(), tl.end(), hwnd), tl.end());
    }
    if (s.focus == hwnd)
        s.focus = nullptr;
    if (s.capture == hwnd)
        s.capture = nullptr;
    DropInputFor(hwnd);
    if (w->native)
        if (const display::Backend* b = display::Get())
            b->close_window(w->native);
    if (w->control_release)
        w->control_release(w->control_data);
    w->cls->windows--;
    {
        std::lock_guard<std::recursive_mutex> g(GdiLock());
        HandleFree(Raw(hwnd), Kind::Window);
        delete w;
    }
    if (--s.windows == 0)
        g_window_thread.store(std::thread::id());
}

void MarkDestroying(Window* w) {
    w->destroying = true;
    for (HWND c : w->children)
        if (Window* cw = Find(c))
            MarkDestroying(cw);
}

} // namespace
} // namespace w32::user

using namespace w32;
using namespace w32::user;

ATOM WINAPI RegisterClassA(const WNDCLASSA* wc) {
    if (!OnWindowThread() || !wc || !wc->lpfnWndProc || !wc->lpszClassName ||
        IS_INTRESOURCE(wc->lpszClassName) || !*wc->lpszClassName)
        return 0;
    AddBuiltins();
    HINSTANCE instance = ModuleInstance(wc->hInstance);
    if (FindClass(wc->lpszClassName, instance, false))
        return 0;
    auto c = std::make_unique<Class>();
    c->name = wc->lpszClassName;
    c->instance = instance;
    c->style = wc->style;
    c->proc = wc->lpfnWndProc;
    c->background = wc->hbrBackground;
    c->icon = wc->hIcon;
    c->cursor = wc->hCursor;
    c->atom = S().next_atom++;
    ATOM atom = c->atom;
    S().classes.push_back(std::move(c));
    return atom;
}

BOOL WINAPI UnregisterClassA(LPCSTR class_name, HINSTANCE instance) {
    if (!OnWindowThread() || !class_name)
        return FALSE;
    AddBuiltins();
    Class* c = FindClass(class_name, ModuleInstance(instance), false);
    if (!c || c->windows > 0)
        return FALSE;
    auto& all = S().classes;
    all.erase(std::find_if(all.begin(), all.end(), [&](auto& p) { return p.get() == c; }));
    return TRUE;
}

WNDPROC w32::SetBuiltinClassProc(const char* class_name, WNDPROC proc) {
    if (!class_name || !proc || !OnWindowThread())
        return nullptr;
    AddBuiltins();
    for (auto& c : S().classes)
        if (c->instance == nullptr && SameName(c->name, class_name)) {
            WNDPROC old = c->proc;
            c->proc = proc;
            return old;
        }
    return nullptr;
}

HWND WINAPI CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR window_name, DWORD style,
                            int x, int y, int width, int height, HWND parent, HMENU menu,
                            HINSTANCE instance, LPVOID param) {
    if (!OnWindowThread() || !class_name)
        return nullptr;
    AddBuiltins();
    Class* cls = FindClass(class_name, ModuleInstance(instance), true);
    if (!cls)
        return nullptr;
    bool child = style & WS_CHILD;
    Window* pw = nullptr;
    if (child) {
        pw = Find(parent);
        if (!pw || pw->destroying)
            return nullptr;
    }
    const display::Backend* backend = nullptr;
    if (!child) {
        backend = display::Get();
        if (!backend) {
            SetLastError(ERROR_MURVEL_NO_DISPLAY);
            return nullptr;
        }
        // An overlapped window always has its caption and border.
        if (!(style & WS_POPUP))
            style |= WS_CAPTION;
    }

    State& s = S();
    auto* w = new Window;
    w->cls = cls;
    w->proc = cls->proc;
    w->style = style & ~WS_VISIBLE;
    w->ex_style = ex_style;
    w->parent = child ? parent : nullptr;
    w->id = child ? reinterpret_cast<UINT_PTR>(menu) : 0;
    w->instance = instance;
    w->rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
    w->client = w->rect;
    {
        std::lock_guard<std::recursive_mutex> g(GdiLock());
        w->self = As<HWND>(HandleNew(Kind::Window, w));
    }
    HWND hwnd = w->self;
    if (s.windows++ == 0)
        g_window_thread.store(std::this_thread::get_id());
    cls->windows++;
    if (child)
        pw->children.push_back(hwnd);
    else
        s.top_levels.push_back(hwnd);

    if (!child) {
        // The system's suggestion first, then whatever the procedure makes of it.
        SIZE screen = backend->screen_size();
        Frame f = FrameOf(w->style);
        MINMAXINFO mmi{};
        mmi.ptMaxSize = POINT{screen.cx + 2 * f.border, screen.cy + 2 * f.border};
        mmi.ptMaxPosition = POINT{-f.border, -f.border};
        mmi.ptMinTrackSize = POINT{kMinTrackWidth, kMinTrackHeight};
        mmi.ptMaxTrackSize = POINT{screen.cx + 12, screen.cy + 12};
        Send(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
        if (!(w = Find(hwnd)))
            return nullptr;
        width = std::clamp<int>(width, mmi.ptMinTrackSize.x,
                                std::max(mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x));
        height = std::clamp<int>(height, mmi.ptMinTrackSize.y,
                                 std::max(mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y));
        w->rect = RECT{x, y, x + width, y + height};
        w->client = w->rect;
    }

    CREATESTRUCTA cs{
        param,       instance,   menu,    parent, height, width, y, x, static_cast<LONG>(style),
        window_name, class_name, ex_style};
    if (!Send(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        FreeTree(hwnd);
        return nullptr;
    }
    if (!(w = Find(hwnd)))
        return nullptr;
    RECT r = w->rect;
    Send(hwnd, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&r));
    if (!(w = Find(hwnd)))
        return nullptr;
    r.right = std::max(r.right, r.left);
    r.bottom = std::max(r.bottom, r.top);
    w->client = r;

    if (!child) {
        auto surface = std::make_shared<Surface>();
        surface->width = ClientWidth(w);
        surface->height = ClientHeight(w);
        surface->pixels.assign(size_t(surface->width) * size_t(surface->height), 0);
        surface->on_write = &SurfaceWritten;
        const IconImage* icon = IconImageOf(cls->icon);
        w->native = backend->open_window(Raw(hwnd), w->rect, surface->width, surface->height,
                                         w->text.c_str(), icon);
        std::lock_guard<std::recursive_mutex> g(GdiLock());
        w->surface = std::move(surface);
    } else {
        // The parent may have gone while the child's procedure ran.
        Window* p = Find(parent);
        if (!p) {
            FreeTree(hwnd);
            return nullptr;
        }
        std::lock_guard<std::recursive_mutex> g(GdiLock());
        w->surface = p->surface;
    }
    if (!child && !w->native) {
        FreeTree(hwnd);
        return nullptr;
    }
    Place(w);

    if (Send(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    if (!(w = Find(hwnd)))
        return nullptr;
    if (child)
        Send(parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, w->id), reinterpret_cast<LPARAM>(hwnd));
    if (style & WS_VISIBLE)
        ShowWindow(hwnd, SW_SHOW);
    return Find(hwnd) ? hwnd : nullptr;
}

BOOL WINAPI DestroyWindow(HWND hwnd) {
    if (!OnWindowThread())
        return FALSE;
    Window* w = Find(hwnd);
    if (!w || w->destroying)
        return FALSE;
    State& s = S();
    if (w->parent)
        Send(w->parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, w->id),
             reinterpret_cast<LPARAM>(hwnd));
    if (!(w = Find(hwnd)) || w->destroying)
        return FALSE;
    MarkDestroying(w);
    // The window leaves the screen first: a child uncovers its parent, a top-level window
    // takes its native window away.
    if (w->style & WS_VISIBLE) {
        w->style &= ~WS_VISIBLE;
        Place(w);
        if (Window* p = Find(w->parent))
            Invalidate(p, &w->rect, true);
        else if (const display::Backend* b = display::Get(); b && w->native)
            b->set_state(w->native, display::WindowState::Hidden);
    }
    if (IsSelfOrDescendant(hwnd, s.capture))
        ReleaseCapture();
    if (IsSelfOrDescendant(hwnd, s.focus)) {
        Window* p = Find(w->parent);
        SetFocus(p && !p->destroying ? w->parent : nullptr);
        // A parent that cannot take the focus (disabled, minimised) leaves it with no one.
        if (IsSelfOrDescendant(hwnd, s.focus))
            SetFocus(nullptr);
    }
    SendDestroy(hwnd);
    FreeTree(hwnd);
    return TRUE;
}

BOOL WINAPI IsWindow(HWND hwnd) {
    return HandleKind(Raw(hwnd)) == Kind::Window ? TRUE : FALSE;
}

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
        Place(w);
        ClearUpdates(w);
        if (Window* p = Find(w->parent))
            Invalidate(p, &w->rect, true);
        set_state(w, display::WindowState::Hidden);
        if (IsSelfOrDescendant(hwnd, S().focus))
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
        Place(w);
        ClearUpdates(w);
        set_state(w, display::WindowState::Minimized);
        Send(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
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
        Place(w);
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

HWND WINAPI GetParent(HWND hwnd) {
    Window* w = OnWindowThread() ? Find(hwnd) : nullptr;
    return w ? w->parent : nullptr;
}

BOOL WINAPI GetClientRect(HWND hwnd, LPRECT rect) {
    Window* w = OnWindowThread() ? Find(hwnd) : nullptr;
    if (!w || !rect)
        return FALSE;
    if (w->style & WS_MINIMIZE)
        *rect = RECT{0, 0, 0, 0};
    else
        *rect = RECT{0, 0, ClientWidth(w), ClientHeight(w)};
    return TRUE;
}

BOOL WINAPI GetWindowRect(HWND hwnd, LPRECT rect) {
    Window* w = OnWindowThread() ? Find(hwnd) : nullptr;
    if (!w || !rect)
        return FALSE;
    // Screen coordinates: add every parent's client position.
    RECT r = w->rect;
    for (Window* p = Find(w->parent); p; p = Find(p->parent)) {
        r.left += p->client.left;
        r.right += p->client.left;
        r.top += p->client.top;
        r.bottom += p->client.top;
    }
    *rect = r;
    return TRUE;
}

LRESULT WINAPI SendMessageA(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    // Only the window thread may call a window procedure; another thread posts.
    if (!OnWindowThread())
        return 0;
    return Send(hwnd, message, wparam, lparam);
}

BOOL WINAPI SetWindowTextA(HWND hwnd, LPCSTR text) {
    if (!OnWindowThread() || !Find(hwnd))
        return FALSE;
    return Send(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

int WINAPI GetWindowTextA(HWND hwnd, LPSTR buffer, int buffer_size) {
    if (!buffer || buffer_size <= 0)
        return 0;
    buffer[0] = '\0';
    if (!OnWindowThread() || !Find(hwnd))
        return 0;
    LRESULT n = Send(hwnd, WM_GETTEXT, WPARAM(buffer_size), reinterpret_cast<LPARAM>(buffer));
    // Whatever the procedure did, the caller gets a terminated string within its buffer.
    n = std::clamp<LRESULT>(n, 0, buffer_size - 1);
    buffer[n] = '\0';
    return int(n);
}

int WINAPI GetWindowTextLengthA(HWND hwnd) {
    if (!OnWindowThread() || !Find(hwnd))
        return 0;
    return int(Send(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

BOOL WINAPI EnableWindow(HWND hwnd, BOOL enable) {
    Window* w = OnWindowThread() ? Find(hwnd) : nullptr;
    if (!w)
        return FALSE;
    BOOL was_disabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
    bool want = enable != FALSE;
    if (want == !was_disabled)
        return was_disabled;
    if (!want) {
        // A disabled window takes no input: it loses the focus and the mouse.
        if (IsSelfOrDescendant(hwnd, S().focus))
            SetFocus(nullptr);
        if (IsSelfOrDescendant(hwnd, S().capture))
            ReleaseCapture();
        if (!(w = Find(hwnd)))
            return was_disabled;
        w->style |= WS_DISABLED;
    } else {
        w->style &= ~WS_DISABLED;
    }
    Send(hwnd, WM_ENABLE, want ? TRUE : FALSE, 0);
    return was_disabled;
}

BOOL WINAPI IsWindowEnabled(HWND hwnd) {
    Window* w = OnWindowThread() ? Find(hwnd) : nullptr;
    return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

HWND WINAPI SetFocus(HWND hwnd) {
    if (!OnWindowThread())
        return nullptr;
    State& s = S();
    if (hwnd) {
        Window* w = Find(hwnd);
        if (!w || w->destroying)
            return nullptr;
        // Nothing inside a disabled or minimised window can hold the keyboard.
        for (Window* a = w; a; a = Find(a->parent))
            if (a->style & (WS_DISABLED | WS_MINIMIZE))
                return nullptr;
    }
    HWND old = s.focus;
    if (old == hwnd)
        return old;
    s.focus = hwnd;
    if (old && Find(old))
        Send(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    // The old window's WM_KILLFOCUS may have moved the focus on already.
    if (hwnd && s.focus == hwnd && Find(hwnd))
        Send(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    return old;
}

HWND WINAPI GetFocus(void) {
    return OnWindowThread() ? S().focus : nullptr;
}

HWND WINAPI SetCapture(HWND hwnd) {
    if (!OnWindowThread())
        return nullptr;
    State& s = S();
    if (!Find(hwnd))
        return nullptr;
    HWND old = s.capture;
    s.capture = hwnd;
    if (old && old != hwnd)
        Send(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    return old;
}

BOOL WINAPI ReleaseCapture(void) {
    if (!OnWindowThread())
        return FALSE;
    State& s = S();
    HWND old = s.capture;
    s.capture = nullptr;
    if (old)
        Send(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND WINAPI GetCapture(void) {
    return OnWindowThread() ? S().capture : nullptr;
}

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
        // The client area is what the caption and the border leave of the window.
        if (wparam || !lparam)
            return 0;
        auto* r = reinterpret_cast<RECT*>(lparam);
        Frame f = FrameOf(w->style);
        r->left += f.border;
        r->right -= f.border;
        r->top += f.border + f.caption;
        r->bottom -= f.border;
        return 0;
    }
    case WM_CLOSE:
        DestroyWindow(hwnd);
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

// ---- What the controls keep ----------------------------------------------------------------

DWORD w32::WindowStyle(HWND hwnd) {
    Window* w = OnWindowThread() ? Find(hwnd) : nullptr;
    return w ? w->style : 0;
}

UINT_PTR w32::WindowId(HWND hwnd) {
    Window* w = OnWindowThread() ? Find(hwnd) : nullptr;
    return w ? w->id : 0;
}

HFONT w32::WindowFont(HWND hwnd) {
    Window* w = OnWindowThread() ? Find(hwnd) : nullptr;
    return w ? w->font : nullptr;
}

void w32::SetWindowFont(HWND hwnd, HFONT font) {
    if (Window* w = OnWindowThread() ? Find(hwnd) : nullptr)
        w->font = font;
}

void* w32::ControlData(HWND hwnd) {
    Window* w = OnWindowThread() ? Find(hwnd) : nullptr;
    return w ? w->control_data : nullptr;
}

bool w32::SetControlData(HWND hwnd, void* data, void (*release)(void*)) {
    Window* w = OnWindowThread() ? Find(hwnd) : nullptr;
    if (!w)
        return false;
    if (w->control_release && w->control_data != data)
        w->control_release(w->control_data);
    w->control_data = data;
    w->control_release = release;
    return true;
}

const std::string* w32::WindowText(HWND hwnd) {
    Window* w = OnWindowThread() ? Find(hwnd) : nullptr;
    return w ? &w->text : nullptr;
}

bool w32::SetClipboardText(const std::string& text) {
    const display::Backend* b = display::Get();
    return b && b->set_clipboard(text);
}

std::string w32::GetClipboardText() {
    const display::Backend* b = display::Get();
    return b ? b->get_clipboard() : std::string();
}
