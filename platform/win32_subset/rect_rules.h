// SPDX-License-Identifier: MIT
// The rectangle rules of user32's IntersectRect, UnionRect and IsRectEmpty, inline, for the
// subset's own hot paths: every block transfer to a window adds to its changed area, and a
// call through user32's checked entry points costs more than the answer. The program's
// quick frame uses them on Windows too, over the real RECT.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include "wintypes.h"
#endif

#include <algorithm>
#include <cstdint>

namespace w32::rect {

// A coordinate moved by `by`, as Win32's own 32-bit arithmetic moves it: a result past the
// range of a LONG wraps around (two's complement), so that every RECT a program or a message
// hands over gives a defined answer, the one Win32 gives, instead of an overflow.
inline LONG Moved(LONG at, LONG by) {
    return static_cast<LONG>(static_cast<uint32_t>(at) + static_cast<uint32_t>(by));
}

// Right and bottom lie just outside, so a rectangle without area is empty.
inline bool Empty(const RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

// The common part of a and b, or all zeros (and false) when they share no pixel.
inline bool Intersect(RECT& out, const RECT& a, const RECT& b) {
    const RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom)};
    const bool any = !Empty(r);
    out = any ? r : RECT{0, 0, 0, 0};
    return any;
}

// The smallest rectangle holding both: an empty one adds nothing, and two give all zeros
// (and false).
inline bool Union(RECT& out, const RECT& a, const RECT& b) {
    const bool aEmpty = Empty(a), bEmpty = Empty(b);
    if (aEmpty && bEmpty) {
        out = RECT{0, 0, 0, 0};
        return false;
    }
    if (aEmpty || bEmpty) {
        out = aEmpty ? b : a;
        return true;
    }
    out = RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
               std::max(a.bottom, b.bottom)};
    return true;
}

} // namespace w32::rect
