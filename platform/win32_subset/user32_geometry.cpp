// SPDX-License-Identifier: MIT
// Where windows are: the frame a style gives a window, client areas, and the origin and clips
// in surface pixels that every DC of a window is made from.
#include "gdi_internal.h"
#include "user32_internal.h"

#include <mutex>

namespace w32::user {
namespace {

// The frame of a top-level window with a caption: a classic 19-pixel caption over a 3-pixel
// fixed border (4 pixels when the window can be sized).
constexpr int kCaption = 19;
constexpr int kFixedBorder = 3;
constexpr int kSizingBorder = 4;

const RECT kNothing{0, 0, 0, 0};

} // namespace

FrameMetrics FrameOf(DWORD style) {
    FrameMetrics f;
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

void UpdateClips(Window* w) {
    std::lock_guard<std::recursive_mutex> g(GdiLock());
    bool shown = (w->style & WS_VISIBLE) && !(w->style & WS_MINIMIZE);
    Window* p = w->parent ? Find(w->parent) : nullptr;
    if (!p) {
        w->origin = POINT{0, 0};
        RECT all{0, 0, ClientWidth(w), ClientHeight(w)};
        w->clip = shown ? all : kNothing;
        w->frame_clip = w->clip;
    } else {
        RECT frame{p->origin.x + w->rect.left, p->origin.y + w->rect.top,
                   p->origin.x + w->rect.right, p->origin.y + w->rect.bottom};
        w->frame_clip = kNothing;
        if (shown)
            IntersectRect(&w->frame_clip, &p->clip, &frame);
        w->origin = POINT{p->origin.x + w->client.left, p->origin.y + w->client.top};
        RECT client{w->origin.x, w->origin.y, w->origin.x + ClientWidth(w),
                    w->origin.y + ClientHeight(w)};
        IntersectRect(&w->clip, &w->frame_clip, &client);
    }
    for (HWND c : w->children)
        if (Window* cw = Find(c))
            UpdateClips(cw);
}

} // namespace w32::user

using namespace w32;
using namespace w32::user;

BOOL WINAPI GetClientRect(HWND hwnd, LPRECT rect) {
    Window* w = OnWindowThread() ? Find(hwnd) : nullptr;
    if (!w || !rect)
        return FALSE;
    if (w->style & WS_MINIMIZE)
        *rect = kNothing;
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
