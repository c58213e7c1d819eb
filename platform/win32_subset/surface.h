// SPDX-License-Identifier: MIT
// A top-level window's pixels: one surface for the window and all its children, drawn by
// GDI through window device contexts and shown by the display backend. Shared between
// user32 (which creates, resizes and presents it) and gdi32 (which draws into it).
#pragma once

#include "wintypes.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace w32 {

struct Surface {
    int width = 0;
    int height = 0;
    // 0x00RRGGBB, top-down rows of `width` pixels.
    std::vector<uint32_t> pixels;
    // The union of everything written since the presenter last took it; empty when
    // right <= left. Kept by gdi32 under GdiLock, taken by the presenter under GdiLock.
    RECT dirty{0, 0, 0, 0};
    // Counts writes, so that a presenter or a test can tell that something changed.
    uint64_t writes = 0;
    // Called by gdi32 under GdiLock after each write, on whatever thread wrote (the worker
    // blits from its own thread). user32 points it at a thread-safe wake-up of the window
    // thread; it must not call back into GDI.
    void (*on_write)(void* context) = nullptr;
    void* on_write_context = nullptr;
};

// Marks a rectangle of the surface as written (clipped to it), bumps `writes` and calls
// `on_write`. Caller holds GdiLock. gdi32 calls it after every drawing operation.
void SurfaceTouch(Surface& s, const RECT& r);

// A device context that draws into `surface` with the logical origin (0, 0) at `origin`
// (surface coordinates) and everything clipped to `clip` (surface coordinates, already
// within the surface). This is what GetDC and BeginPaint hand out for a window's client
// area. The DC keeps the surface alive; releasing it is DeleteDC or ReleaseDC.
HDC CreateSurfaceDC(std::shared_ptr<Surface> surface, POINT origin, RECT clip);

} // namespace w32

namespace w32 {
// Releases a DC made by CreateSurfaceDC (what ReleaseDC and EndPaint use); false, and
// nothing done, for any other handle.
bool ReleaseSurfaceDC(HDC dc);
} // namespace w32
