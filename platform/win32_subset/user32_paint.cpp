// SPDX-License-Identifier: MIT
// Update regions, WM_PAINT, window device contexts and presenting surfaces to the display.
#include "gdi_internal.h"
#include "platform/win32_subset/display.h"
#include "user32_internal.h"

#include <atomic>
#include <mutex>

namespace w32::user {
namespace {

// Set by any thread that draws into a surface; the window thread clears it before it
// presents, so a worker's frame costs one wake-up until the window thread has shown it.
std::atomic<bool> g_present_wanted{false};
DWORD g_last_present = 0;

RECT Offset(RECT r, LONG dx, LONG dy) {
    return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

bool Showing(Window* w) {
    for (; w; w = Find(w->parent)) {
        if (!(w->style & WS_VISIBLE) || (w->style & WS_MINIMIZE))
            return false;
        if (!w->parent)
            return true;
    }
    return false;
}

HWND FirstToPaint(Window* w, HWND filter) {
    if (!(w->style & WS_VISIBLE) || (w->style & WS_MINIMIZE))
        return nullptr;
    if (w->has_update && (!filter || filter == w->self))
        return w->self;
    for (HWND c : w->children)
        if (Window* cw = Find(c))
            if (HWND h = FirstToPaint(cw, filter))
                return h;
    return nullptr;
}

} // namespace

// A window without WS_CLIPCHILDREN paints over its children, so invalidating it invalidates
// the children it covers too (the program's main window is such a window).
void Invalidate(Window* w, const RECT* rect, bool erase) {
    if (!Showing(w))
        return;
    RECT all{0, 0, ClientWidth(w), ClientHeight(w)};
    RECT r = all;
    if (rect)
        IntersectRect(&r, rect, &all);
    if (IsRectEmpty(&r))
        return;
    if (w->has_update)
        UnionRect(&w->update, &w->update, &r);
    else
        w->update = r;
    w->has_update = true;
    w->erase = w->erase || erase;
    for (HWND c : w->children) {
        Window* cw = Find(c);
        if (!cw)
            continue;
        // The child's client area in this window's client coordinates.
        RECT mine = Offset(r, -cw->client.left, -cw->client.top);
        Invalidate(cw, &mine, erase);
    }
}

void ClearUpdates(Window* w) {
    w->has_update = false;
    w->erase = false;
    w->update = RECT{0, 0, 0, 0};
    for (HWND c : w->children)
        if (Window* cw = Find(c))
            ClearUpdates(cw);
}

HWND PaintCandidate(HWND filter) {
    for (HWND t : TopLevels())
        if (Window* w = Find(t))
            if (HWND h = FirstToPaint(w, filter))
                return h;
    return nullptr;
}

void SurfaceWritten(void*) {
    if (!g_present_wanted.exchange(true))
        display::Wake();
}

void PresentDirty() {
    const display::Backend* b = display::Get();
    if (!b)
        return;
    g_present_wanted.store(false);
    g_last_present = Tick();
    for (HWND t : TopLevels()) {
        Window* w = Find(t);
        if (!w || !w->native || !w->surface || !Showing(w))
            continue;
        std::lock_guard<std::recursive_mutex> g(GdiLock());
        Surface& s = *w->surface;
        if (IsRectEmpty(&s.dirty))
            continue;
        const RECT whole{0, 0, s.width, s.height};
        RECT changed;
        const bool on_surface = IntersectRect(&changed, &s.dirty, &whole);
        s.dirty = RECT{0, 0, 0, 0};
        if (on_surface)
            b->present(w->native, s, changed);
    }
}

// A surface is presented at most once a display refresh (16 ms), however often the worker
// draws: until the present is due the flag stays set, so the worker's further frames wake
// nobody, and the window thread waits out the rest of the 16 ms instead of presenting.
void PresentIfDue() {
    if (g_present_wanted.load() && Tick() - g_last_present >= 16)
        PresentDirty();
}

int PresentDelay() {
    if (!g_present_wanted.load())
        return -1;
    DWORD since = Tick() - g_last_present;
    return since >= 16 ? 0 : static_cast<int>(16 - since);
}

} // namespace w32::user

using namespace w32;
using namespace w32::user;

BOOL WINAPI InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    if (!OnWindowThread())
        return FALSE;
    if (!hwnd) {
        // No window: every window on the screen.
        for (HWND t : TopLevels())
            if (Window* w = Find(t))
                Invalidate(w, nullptr, erase);
        return TRUE;
    }
    Window* w = Find(hwnd);
    if (!w)
        return FALSE;
    Invalidate(w, rect, erase);
    return TRUE;
}

BOOL WINAPI ValidateRect(HWND hwnd, const RECT* rect) {
    Window* w = OnWindowThread() ? Find(hwnd) : nullptr;
    if (!w)
        return FALSE;
    // The region is kept as one rectangle, so only a rectangle that covers it all can
    // validate it; painting a little more than needed is harmless.
    if (!rect || (rect->left <= w->update.left && rect->top <= w->update.top &&
                  rect->right >= w->update.right && rect->bottom >= w->update.bottom)) {
        w->has_update = false;
        w->erase = false;
        w->update = RECT{0, 0, 0, 0};
    }
    return TRUE;
}

HDC WINAPI BeginPaint(HWND hwnd, LPPAINTSTRUCT paint) {
    Window* w = OnWindowThread() ? Find(hwnd) : nullptr;
    if (!w || !paint)
        return nullptr;
    RECT area = w->has_update ? w->update : RECT{0, 0, 0, 0};
    bool erase = w->has_update && w->erase;
    // Validated before the erase, so that whatever the erase handler invalidates stays.
    w->has_update = false;
    w->erase = false;
    w->update = RECT{0, 0, 0, 0};
    HDC dc;
    {
        std::lock_guard<std::recursive_mutex> g(GdiLock());
        const RECT on_surface = Offset(area, w->origin.x, w->origin.y);
        RECT clip;
        IntersectRect(&clip, &w->clip, &on_surface);
        dc = CreateSurfaceDC(w->surface, w->origin, clip);
    }
    if (!dc)
        return nullptr;
    *paint = PAINTSTRUCT{};
    paint->hdc = dc;
    paint->rcPaint = area;
    if (erase)
        paint->fErase = Send(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
    return dc;
}

BOOL WINAPI EndPaint(HWND, const PAINTSTRUCT* paint) {
    if (!paint)
        return FALSE;
    ReleaseSurfaceDC(paint->hdc);
    return TRUE;
}

// The worker's path every frame: one lock, one handle lookup, one DC.
HDC WINAPI GetDC(HWND hwnd) {
    std::lock_guard<std::recursive_mutex> g(GdiLock());
    auto* w = Get<Window>(Raw(hwnd), Kind::Window);
    if (!w || !w->surface)
        return nullptr;
    return CreateSurfaceDC(w->surface, w->origin, w->clip);
}

int WINAPI ReleaseDC(HWND, HDC dc) {
    return ReleaseSurfaceDC(dc) ? 1 : 0;
}

BOOL WINAPI UpdateWindow(HWND hwnd) {
    Window* w = OnWindowThread() ? Find(hwnd) : nullptr;
    if (!w)
        return FALSE;
    if (w->has_update && Showing(w))
        Send(hwnd, WM_PAINT, 0, 0);
    if (!(w = Find(hwnd)))
        return TRUE;
    std::vector<HWND> children = w->children;
    for (HWND c : children)
        if (Find(c))
            UpdateWindow(c);
    return TRUE;
}

bool w32::CopyClientPixels(HWND hwnd, int* width, int* height, std::vector<uint32_t>* pixels) {
    std::lock_guard<std::recursive_mutex> g(GdiLock());
    auto* w = Get<Window>(Raw(hwnd), Kind::Window);
    if (!w || !w->surface || !width || !height || !pixels)
        return false;
    const Surface& s = *w->surface;
    // The client area as far as the surface holds it; a hidden or minimised window still
    // has the pixels it last drew.
    RECT area{w->origin.x, w->origin.y, w->origin.x + ClientWidth(w),
              w->origin.y + ClientHeight(w)};
    if (!w->parent)
        area = RECT{0, 0, s.width, s.height};
    const RECT whole{0, 0, s.width, s.height};
    RECT in;
    IntersectRect(&in, &area, &whole);
    *width = ClientWidth(w);
    *height = ClientHeight(w);
    if (!w->parent) {
        *width = s.width;
        *height = s.height;
    }
    pixels->assign(size_t(*width) * size_t(*height), 0);
    for (LONG y = in.top; y < in.bottom; ++y)
        for (LONG x = in.left; x < in.right; ++x)
            (*pixels)[size_t(y - area.top) * size_t(*width) + size_t(x - area.left)] =
                s.pixels[size_t(y) * size_t(s.width) + size_t(x)];
    return true;
}
