// Rectangle arithmetic as user32 gives it to every program: right and bottom lie just outside,
// and a rectangle without area is empty.
#include "user32.h"

#include <algorithm>

namespace {

const RECT kNothing{0, 0, 0, 0};

} // namespace

BOOL WINAPI IntersectRect(LPRECT dst, const RECT* a, const RECT* b) {
    if (!dst || !a || !b)
        return FALSE;
    // As Win32 documents it: no common pixel (an empty source among the cases) leaves the
    // destination all zeros.
    const RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
                 std::min(a->bottom, b->bottom)};
    if (IsRectEmpty(&r)) {
        *dst = kNothing;
        return FALSE;
    }
    *dst = r;
    return TRUE;
}

BOOL WINAPI UnionRect(LPRECT dst, const RECT* a, const RECT* b) {
    if (!dst || !a || !b)
        return FALSE;
    // An empty rectangle adds nothing; two empty ones give all zeros.
    const bool a_empty = IsRectEmpty(a), b_empty = IsRectEmpty(b);
    if (a_empty && b_empty) {
        *dst = kNothing;
        return FALSE;
    }
    if (a_empty || b_empty) {
        *dst = a_empty ? *b : *a;
        return TRUE;
    }
    *dst = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                std::max(a->bottom, b->bottom)};
    return TRUE;
}

BOOL WINAPI IsRectEmpty(const RECT* r) {
    return !r || r->right <= r->left || r->bottom <= r->top ? TRUE : FALSE;
}
