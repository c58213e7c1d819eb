// SPDX-License-Identifier: MIT
// Rectangle arithmetic as user32 gives it to every program: right and bottom lie just outside,
// and a rectangle without area is empty.
#include "user32.h"

#include "rect_rules.h"

// As Win32 documents them: no common pixel (an empty source among the cases) leaves the
// destination all zeros; an empty rectangle adds nothing to a union, and two empty ones give
// all zeros.
BOOL WINAPI IntersectRect(LPRECT dst, const RECT* a, const RECT* b) {
    if (!dst || !a || !b)
        return FALSE;
    return w32::rect::Intersect(*dst, *a, *b) ? TRUE : FALSE;
}

BOOL WINAPI UnionRect(LPRECT dst, const RECT* a, const RECT* b) {
    if (!dst || !a || !b)
        return FALSE;
    return w32::rect::Union(*dst, *a, *b) ? TRUE : FALSE;
}

BOOL WINAPI IsRectEmpty(const RECT* r) {
    return !r || w32::rect::Empty(*r) ? TRUE : FALSE;
}
