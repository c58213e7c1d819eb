// SPDX-License-Identifier: MIT
// Windows: the table of live windows, their creation and destruction, and their text.
#include "gdi_internal.h"
#include "platform/win32_subset/display.h"
#include "user32_internal.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

namespace w32::user {
namespace {

// The smallest a captioned window may be tracked to, as the system reports it.
constexpr int kMinTrackWidth = 112;
constexpr int kMinTrackHeight = 27;

// Top-level handles stand in creation order; children are listed only in their parent's own
// vector. The count covers both kinds, and its step to and from zero decides which thread owns the
// windows.
struct WindowTable {
    std::vector<HWND> top_levels;
    int windows = 0;
};

WindowTable& Windows() {
    static WindowTable t;
    return t;
}

// The thread that owns the windows; empty while there are none.
std::atomic<std::thread::id> g_window_thread{};

} // namespace

// The pointer holds only until a window procedure runs, since any procedure may destroy windows.
// Callers keep the HWND and look it up again after each Send before using the Window.
Window* Find(HWND hwnd) {
    return Get<Window>(Raw(hwnd), Kind::Window);
}

// While no window exists every thread passes, so the first thread to create a window can claim
// ownership.
bool OnWindowThread() {
    std::thread::id owner = g_window_thread.load();
    return owner == std::thread::id() || owner == std::this_thread::get_id();
}

LRESULT Send(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    Window* w = Find(hwnd);
    if (!w || !w->proc)
        return 0;
    // The window may be destroyed inside its own procedure, so nothing reads w once the call has
    // begun.
    WNDPROC proc = w->proc;
    return proc(hwnd, message, wparam, lparam);
}

const std::vector<HWND>& TopLevels() {
    return Windows().top_levels;
}

namespace {

// Sends WM_DESTROY to the window, then to each of its children, parents first.
void SendDestroy(HWND hwnd) {
    Send(hwnd, WM_DESTROY, 0, 0);
    Window* w = Find(hwnd);
    if (!w)
        return;
    // A copy, because a child's WM_DESTROY handler may change the parent's list or delete the
    // parent during the loop. Children already gone by their turn are skipped.
    std::vector<HWND> children = w->children;
    for (HWND c : children)
        if (Find(c))
            SendDestroy(c);
}

// Unlinks the window from its parent or the top-level list, then drops what still refers to it,
// and deletes it last. No message is sent from here; WM_NCDESTROY must already have gone out.
void FreeWindow(HWND hwnd) {
    WindowTable& t = Windows();
    Window* w = Find(hwnd);
    if (!w)
        return;
    if (Window* p = Find(w->parent)) {
        auto& sib = p->children;
        sib.erase(std::remove(sib.begin(), sib.end(), hwnd), sib.end());
    } else {
        auto& tl = t.top_levels;
        tl.erase(std::remove(tl.begin(), tl.end(), hwnd), tl.end());
    }
    ForgetTargets(hwnd);
    DropInputFor(hwnd);
    if (w->native)
        if (const display::Backend* b = display::Get())
            b->close_window(w->native);
    if (w->control_release)
        w->control_release(w->control_data);
    w->cls->windows--;
    {
        // Handle and object go under one hold of the GDI lock, so code holding that lock never
        // gets a Window already deleted through its handle.
        std::lock_guard<std::recursive_mutex> g(GdiLock());
        HandleFree(Raw(hwnd), Kind::Window);
        delete w;
    }
    // With the last window gone ownership is given up, and another thread may create the next one.
    if (--t.windows == 0)
        g_window_thread.store(std::thread::id());
}

// WM_NCDESTROY goes to the children before their parent; each handle dies right after it.
void FreeTree(HWND hwnd) {
    Window* w = Find(hwnd);
    if (!w)
        return;
    // Always takes the front child, because FreeWindow removes it from this list as it dies. A
    // stale handle is erased here instead, or the loop would never end.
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

// Marks the whole subtree before teardown messages go out. A marked window refuses a nested
// DestroyWindow and takes no new children, so handlers cannot start a second teardown of it.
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

// Registers the window first, then sends WM_GETMINMAXINFO (top-level only), WM_NCCREATE,
// WM_NCCALCSIZE and WM_CREATE, and shows it last. The handle is live from the first message, so a
// procedure can use it or destroy it, and a window lost on the way makes the result null.
HWND WINAPI CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR window_name, DWORD style,
                            int x, int y, int width, int height, HWND parent, HMENU menu,
                            HINSTANCE instance, LPVOID param) {
    if (!OnWindowThread() || !class_name)
        return nullptr;
    Class* cls = ClassForWindow(class_name, instance);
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

    WindowTable& t = Windows();
    auto* w = new Window;
    w->cls = cls;
    w->proc = cls->proc;
    // Visibility is held back so that the ShowWindow call at the end sees a hidden window becoming
    // visible and does the full work. The local style keeps the bit for that test and for
    // CREATESTRUCTA.
    w->style = style & ~WS_VISIBLE;
    w->parent = child ? parent : nullptr;
    // For a child the menu argument carries its control identifier.
    w->id = child ? reinterpret_cast<UINT_PTR>(menu) : 0;
    w->rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
    w->client = w->rect;
    {
        std::lock_guard<std::recursive_mutex> g(GdiLock());
        w->self = As<HWND>(HandleNew(Kind::Window, w));
    }
    HWND hwnd = w->self;
    if (t.windows++ == 0)
        g_window_thread.store(std::this_thread::get_id());
    cls->windows++;
    if (child)
        pw->children.push_back(hwnd);
    else
        t.top_levels.push_back(hwnd);

    if (!child) {
        // The system's suggestion first, then whatever the procedure makes of it.
        SIZE screen = backend->screen_size();
        FrameMetrics f = FrameOf(w->style);
        MINMAXINFO mmi{};
        mmi.ptMaxSize = POINT{screen.cx + 2 * f.border, screen.cy + 2 * f.border};
        mmi.ptMaxPosition = POINT{-f.border, -f.border};
        mmi.ptMinTrackSize = POINT{kMinTrackWidth, kMinTrackHeight};
        // A 1920 by 1080 screen gives a largest tracking size of 1932 by 1092.
        mmi.ptMaxTrackSize = POINT{screen.cx + 12, screen.cy + 12};
        Send(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
        if (!(w = Find(hwnd)))
            return nullptr;
        // The inner max keeps the upper bound from falling below the lower, which std::clamp
        // requires. If the procedure sets a minimum of 112 and a maximum of 50, the width becomes
        // 112.
        width = std::clamp<int>(width, mmi.ptMinTrackSize.x,
                                std::max(mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x));
        height = std::clamp<int>(height, mmi.ptMinTrackSize.y,
                                 std::max(mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y));
        w->rect = RECT{x, y, x + width, y + height};
        w->client = w->rect;
    }

    // The window's name is not stored by this function; it reaches the procedure only through this
    // structure. The size is the clamped one for a top-level window.
    CREATESTRUCTA cs{
        param,       instance,   menu,    parent, height, width, y, x, static_cast<LONG>(style),
        window_name, class_name, ex_style};
    // A refusal here frees the window with WM_NCDESTROY alone, without WM_DESTROY. If the window
    // is already gone, Send gives 0 and FreeTree does nothing.
    if (!Send(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        FreeTree(hwnd);
        return nullptr;
    }
    if (!(w = Find(hwnd)))
        return nullptr;
    // Goes in as the window rectangle and comes back as the client area; a procedure that leaves
    // it alone gets a client area as large as the window.
    RECT r = w->rect;
    Send(hwnd, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&r));
    if (!(w = Find(hwnd)))
        return nullptr;
    // An inverted result collapses to zero size: left 10 and right 4 give right 10. The surface
    // size below is computed from these values.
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
        // Children share the surface of their parent, and through it that of the top-level window,
        // rather than owning pixels.
        w->surface = p->surface;
    }
    if (!child && !w->native) {
        FreeTree(hwnd);
        return nullptr;
    }
    UpdateClips(w);

    // Unlike a refused WM_NCCREATE, this takes the full DestroyWindow path, so the procedure gets
    // WM_DESTROY as well.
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

// Notifies the parent, marks the subtree, hides it, moves capture and focus away, and only then
// destroys. WM_DESTROY runs over the whole tree while its handles still work; a second pass sends
// WM_NCDESTROY and frees from the children up.
BOOL WINAPI DestroyWindow(HWND hwnd) {
    if (!OnWindowThread())
        return FALSE;
    Window* w = Find(hwnd);
    if (!w || w->destroying)
        return FALSE;
    if (w->parent)
        Send(w->parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, w->id),
             reinterpret_cast<LPARAM>(hwnd));
    // The parent's handler may itself have destroyed this window, or begun to.
    if (!(w = Find(hwnd)) || w->destroying)
        return FALSE;
    MarkDestroying(w);
    // The window leaves the screen first: a child uncovers its parent, a top-level window
    // takes its native window away.
    if (w->style & WS_VISIBLE) {
        w->style &= ~WS_VISIBLE;
        UpdateClips(w);
        if (Window* p = Find(w->parent))
            Invalidate(p, &w->rect, true);
        else if (const display::Backend* b = display::Get(); b && w->native)
            b->set_state(w->native, display::WindowState::Hidden);
    }
    if (IsSelfOrDescendant(hwnd, Targets().capture))
        ReleaseCapture();
    if (IsSelfOrDescendant(hwnd, Targets().focus)) {
        Window* p = Find(w->parent);
        SetFocus(p && !p->destroying ? w->parent : nullptr);
        // A parent that cannot take the focus (disabled, minimised) leaves it with no one.
        if (IsSelfOrDescendant(hwnd, Targets().focus))
            SetFocus(nullptr);
    }
    SendDestroy(hwnd);
    FreeTree(hwnd);
    return TRUE;
}

// Asks only the handle table, so unlike its neighbours it answers on any thread.
BOOL WINAPI IsWindow(HWND hwnd) {
    return HandleKind(Raw(hwnd)) == Kind::Window ? TRUE : FALSE;
}

HWND WINAPI GetParent(HWND hwnd) {
    Window* w = OnWindowThread() ? Find(hwnd) : nullptr;
    return w ? w->parent : nullptr;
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
    // The procedure decides what becomes of the text, so a control or subclass can handle it in
    // its own way.
    return Send(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

int WINAPI GetWindowTextA(HWND hwnd, LPSTR buffer, int buffer_size) {
    if (!buffer || buffer_size <= 0)
        return 0;
    // Terminated before the checks, so a failed call still leaves an empty string.
    buffer[0] = '\0';
    if (!OnWindowThread() || !Find(hwnd))
        return 0;
    LRESULT n = Send(hwnd, WM_GETTEXT, WPARAM(buffer_size), reinterpret_cast<LPARAM>(buffer));
    // Whatever the procedure did, the caller gets a terminated string within its buffer.
    n = std::clamp<LRESULT>(n, 0, buffer_size - 1);
    // With a buffer of 8, a reported length of 20 is cut to 7 and a negative one to 0.
    buffer[n] = '\0';
    return int(n);
}

int WINAPI GetWindowTextLengthA(HWND hwnd) {
    if (!OnWindowThread() || !Find(hwnd))
        return 0;
    return int(Send(hwnd, WM_GETTEXTLENGTH, 0, 0));
}
