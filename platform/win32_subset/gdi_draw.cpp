// SPDX-License-Identifier: MIT
// gdi32's drawing calls: fills, lines, single pixels and block transfers. Coordinates arrive
// as any 32-bit values; they are moved to device pixels and clipped in 64-bit arithmetic, so
// nothing far away can wrap around into the picture.
#include "gdi32.h"

#include "gdi_internal.h"
#include "gdi_objects.h"
#include "user32.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace w32::gdi {

using Guard = std::lock_guard<std::recursive_mutex>;

View ViewOf(const Dc& dc) {
    View v;
    if (dc.surface) {
        Surface& s = *dc.surface;
        v.surface = &s;
        v.format = Format::Bgrx32;
        v.top = reinterpret_cast<uint8_t*>(s.pixels.data());
        v.pitch = ptrdiff_t{s.width} * 4;
        v.origin_x = dc.origin.x;
        v.origin_y = dc.origin.y;
        // The window may have shrunk since the DC was made: never reach past its pixels.
        const bool complete =
            s.width > 0 && s.height > 0 && s.pixels.size() >= size_t(s.width) * size_t(s.height);
        if (complete) {
            v.clip = RECT{std::max<LONG>(dc.clip.left, 0), std::max<LONG>(dc.clip.top, 0),
                          std::min<LONG>(dc.clip.right, s.width),
                          std::min<LONG>(dc.clip.bottom, s.height)};
        }
    } else {
        Bitmap& b = *dc.bitmap_object;
        v.bitmap = &b;
        v.format = b.format;
        v.top = b.top;
        v.pitch = b.pitch;
        v.clip = RECT{0, 0, b.width, b.height};
    }
    return v;
}

void Touched(const View& v, const RECT& r) {
    if (v.bitmap)
        ++v.bitmap->writes;
    else
        SurfaceTouch(*v.surface, r);
}

namespace {

// The colour a pixel of each format takes for a COLORREF. A monochrome pixel takes the
// nearer of black and white, judged by the sum of the three components.
struct Ink {
    uint32_t bgrx; // 0x00RRGGBB
    uint8_t b, g, r;
    uint8_t mono;
};

Ink InkOf(COLORREF c) {
    Ink k;
    k.r = GetRValue(c);
    k.g = GetGValue(c);
    k.b = GetBValue(c);
    k.bgrx = uint32_t{k.r} << 16 | uint32_t{k.g} << 8 | k.b;
    k.mono = (k.r + k.g + k.b) * 2 > 3 * 255 ? 1 : 0;
    return k;
}

// What a stored pixel reads as, as a COLORREF.
COLORREF ColorAt(const uint8_t* p, Format f) {
    switch (f) {
    case Format::Mono8:
        return *p ? 0xFFFFFF : 0x000000;
    case Format::Bgr24:
        return RGB(p[2], p[1], p[0]);
    case Format::Bgrx32:
    default:
        return RGB(p[2], p[1], p[0]);
    }
}

void Put(uint8_t* p, Format f, const Ink& k) {
    switch (f) {
    case Format::Mono8:
        *p = k.mono;
        break;
    case Format::Bgr24:
        p[0] = k.b;
        p[1] = k.g;
        p[2] = k.r;
        break;
    case Format::Bgrx32:
        std::memcpy(p, &k.bgrx, 4);
        break;
    }
}

COLORREF Written(const Ink& k, Format f) {
    if (f == Format::Mono8)
        return k.mono ? 0xFFFFFF : 0x000000;
    return RGB(k.r, k.g, k.b);
}

void FillDevice(const View& v, const RECT& r, COLORREF color) {
    const Ink k = InkOf(color);
    const int n = r.right - r.left;
    uint8_t* first = PixelAt(v, r.left, r.top);
    size_t row_bytes = 0;
    switch (v.format) {
    case Format::Mono8:
        std::memset(first, k.mono, size_t(n));
        row_bytes = size_t(n);
        break;
    case Format::Bgr24:
        for (int i = 0; i < n; ++i)
            Put(first + 3 * i, Format::Bgr24, k);
        row_bytes = size_t(n) * 3;
        break;
    case Format::Bgrx32: {
        uint32_t* p = reinterpret_cast<uint32_t*>(first);
        std::fill_n(p, n, k.bgrx);
        row_bytes = size_t(n) * 4;
        break;
    }
    }
    // Every other row is the first one again.
    for (int y = r.top + 1; y < r.bottom; ++y)
        std::memcpy(PixelAt(v, r.left, y), first, row_bytes);
    Touched(v, r);
}

bool FillLogical(HDC hdc, const RECT& rect, COLORREF color) {
    Dc* d = FindDc(hdc);
    if (!d)
        return false;
    const View v = ViewOf(*d);
    const RECT r = ClipLogical(v, rect.left, rect.top, rect.right, rect.bottom);
    if (!IsRectEmpty(&r))
        FillDevice(v, r, color);
    return true;
}

// One row of a 32-bit to 24-bit transfer; `n` pixels from `s` to `d`.
void Row32To24(uint8_t* d, const uint8_t* s, int n) {
    int i = 0;
    // Four bytes written at a time; the stray fourth byte lands on the next pixel, which is
    // written right after. The last pixel is written byte by byte to stay inside the row.
    for (; i + 1 < n; ++i) {
        uint32_t v;
        std::memcpy(&v, s + 4 * i, 4);
        std::memcpy(d + 3 * i, &v, 4);
    }
    if (i < n) {
        d[3 * i] = s[4 * i];
        d[3 * i + 1] = s[4 * i + 1];
        d[3 * i + 2] = s[4 * i + 2];
    }
}

struct BlitColors {
    COLORREF src_bk;   // colour source pixels become white in a monochrome destination
    COLORREF dst_text; // what a black monochrome source pixel becomes
    COLORREF dst_bk;   // what a white monochrome source pixel becomes
};

// Pixel by pixel, for transfers into or out of the monochrome default bitmap (Win32's rules:
// to monochrome, the source's background colour is white and every other colour black; from
// monochrome, white takes the destination's background colour and black its text colour).
void CopyMono(const View& dv, int dx, int dy, const View& sv, int sx, int sy, int n, int rows,
              const BlitColors& c) {
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < n; ++x) {
            const uint8_t* s = PixelAt(sv, sx + x, sy + y);
            uint8_t* d = PixelAt(dv, dx + x, dy + y);
            if (sv.format == Format::Mono8 && dv.format == Format::Mono8) {
                *d = *s;
            } else if (dv.format == Format::Mono8) {
                *d = ColorAt(s, sv.format) == c.src_bk ? 1 : 0;
            } else {
                COLORREF color = sv.format == Format::Mono8 ? (*s ? c.dst_bk : c.dst_text)
                                                            : ColorAt(s, sv.format);
                Put(d, dv.format, InkOf(color));
            }
        }
    }
}

void CopyPixels(const View& dv, int dx, int dy, const View& sv, int sx, int sy, int n, int rows,
                const BlitColors& c) {
    if (dv.format == Format::Mono8 || sv.format == Format::Mono8) {
        CopyMono(dv, dx, dy, sv, sx, sy, n, rows, c);
        return;
    }
    uint8_t* d0 = PixelAt(dv, dx, dy);
    const uint8_t* s0 = PixelAt(sv, sx, sy);
    if (dv.format == sv.format) {
        const size_t bytes = size_t(n) * (dv.format == Format::Bgr24 ? 3 : 4);
        if (dv.buffer() == sv.buffer()) {
            // One buffer: as if through a temporary. Rows go from the far end of the move, so
            // no row is overwritten before it is read; memmove takes care within a row.
            const bool to_higher_address = d0 > s0;
            const bool last_row_first = to_higher_address == (dv.pitch > 0);
            for (int i = 0; i < rows; ++i) {
                const int y = last_row_first ? rows - 1 - i : i;
                std::memmove(d0 + y * dv.pitch, s0 + y * sv.pitch, bytes);
            }
        } else {
            for (int y = 0; y < rows; ++y)
                std::memcpy(d0 + y * dv.pitch, s0 + y * sv.pitch, bytes);
        }
    } else if (sv.format == Format::Bgr24) {
        const Row24To32Fn convert = Row24To32();
        for (int y = 0; y < rows; ++y)
            convert(d0 + y * dv.pitch, s0 + y * sv.pitch, n);
    } else {
        for (int y = 0; y < rows; ++y)
            Row32To24(d0 + y * dv.pitch, s0 + y * sv.pitch, n);
    }
}

// The part [lo, hi) of a span of `n` steps from d0 (destination) and s0 (source) that lies
// inside both clips along one axis.
struct Span {
    int64_t lo, hi;
};
Span Overlap(int64_t d0, int64_t s0, int64_t n, LONG dlo, LONG dhi, LONG slo, LONG shi) {
    Span r;
    r.lo = std::max({int64_t{0}, dlo - d0, slo - s0});
    r.hi = std::min({n, dhi - d0, shi - s0});
    return r;
}

} // namespace

RECT ClipLogical(const View& v, int64_t l, int64_t t, int64_t r, int64_t b) {
    l = std::max<int64_t>(l + v.origin_x, v.clip.left);
    t = std::max<int64_t>(t + v.origin_y, v.clip.top);
    r = std::min<int64_t>(r + v.origin_x, v.clip.right);
    b = std::min<int64_t>(b + v.origin_y, v.clip.bottom);
    if (l >= r || t >= b)
        return RECT{0, 0, 0, 0};
    return RECT{LONG(l), LONG(t), LONG(r), LONG(b)};
}

} // namespace w32::gdi

using namespace w32;
using namespace w32::gdi;

int WINAPI FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
    if (!rect)
        return 0;
    Guard g(GdiLock());
    auto* b = Get<Brush>(Raw(brush), Kind::Brush);
    if (!b)
        return 0;
    return FillLogical(hdc, *rect, b->color) ? 1 : 0;
}

namespace w32 {
bool FillRectColor(HDC dc, const RECT& rect, COLORREF color) {
    Guard g(GdiLock());
    return gdi::FillLogical(dc, rect, color & 0xFFFFFF);
}
} // namespace w32

BOOL WINAPI MoveToEx(HDC hdc, int x, int y, LPPOINT previous) {
    Guard g(GdiLock());
    Dc* d = FindDc(hdc);
    if (!d)
        return FALSE;
    if (previous)
        *previous = d->position;
    d->position = POINT{x, y};
    return TRUE;
}

// The line's pixels: along the major axis (the one with the larger change; x on a tie, so
// 45-degree lines step both at once), one pixel a step for every step but the last. Step i
// puts the minor coordinate at i * minor / major of the way, rounded to the nearest pixel;
// an exact half stays on the start's side. So horizontal, vertical and 45-degree lines cover
// exactly the pixels Win32 covers, and other slopes follow the midpoint rule.
BOOL WINAPI LineTo(HDC hdc, int x, int y) {
    Guard g(GdiLock());
    Dc* d = FindDc(hdc);
    if (!d)
        return FALSE;
    const View v = ViewOf(*d);
    const int64_t x0 = d->position.x + v.origin_x, y0 = d->position.y + v.origin_y;
    const int64_t x1 = x + v.origin_x, y1 = y + v.origin_y;
    d->position = POINT{x, y};

    const bool x_major = (x1 > x0 ? x1 - x0 : x0 - x1) >= (y1 > y0 ? y1 - y0 : y0 - y1);
    // Both axes are walked in the same terms: a = major, b = minor.
    const int64_t a0 = x_major ? x0 : y0, a1 = x_major ? x1 : y1;
    const int64_t b0 = x_major ? y0 : x0, b1 = x_major ? y1 : x1;
    const LONG alo = x_major ? v.clip.left : v.clip.top,
               ahi = x_major ? v.clip.right : v.clip.bottom;
    const LONG blo = x_major ? v.clip.top : v.clip.left,
               bhi = x_major ? v.clip.bottom : v.clip.right;
    const int64_t as = a1 >= a0 ? 1 : -1, bs = b1 >= b0 ? 1 : -1;
    const uint64_t da = uint64_t(as * (a1 - a0)), db = uint64_t(bs * (b1 - b0));
    if (da == 0)
        return TRUE;

    // Only the steps whose major coordinate is inside the clip can draw, which bounds the
    // work by the clip's size however long the line is.
    int64_t first, last; // steps [first, last)
    if (as > 0) {
        first = std::max<int64_t>(0, alo - a0);
        last = std::min<int64_t>(int64_t(da), ahi - a0);
    } else {
        first = std::max<int64_t>(0, a0 - ahi + 1);
        last = std::min<int64_t>(int64_t(da), a0 - alo + 1);
    }
    const Ink k = InkOf(d->pen_object->color);
    int64_t lo_x = INT64_MAX, lo_y = INT64_MAX, hi_x = INT64_MIN, hi_y = INT64_MIN;
    for (int64_t i = first; i < last; ++i) {
        // i * db can reach 2^64; the doubled numerator needs more than 64 bits.
        const unsigned __int128 num = (unsigned __int128)(uint64_t(i)) * db * 2 + da - 1;
        const int64_t off = int64_t(num / ((unsigned __int128)da * 2));
        const int64_t b = b0 + bs * off;
        if (b < blo || b >= bhi)
            continue;
        const int64_t a = a0 + as * i;
        const int64_t px = x_major ? a : b, py = x_major ? b : a;
        Put(PixelAt(v, int(px), int(py)), v.format, k);
        lo_x = std::min(lo_x, px);
        lo_y = std::min(lo_y, py);
        hi_x = std::max(hi_x, px);
        hi_y = std::max(hi_y, py);
    }
    if (lo_x <= hi_x)
        Touched(v, RECT{LONG(lo_x), LONG(lo_y), LONG(hi_x + 1), LONG(hi_y + 1)});
    return TRUE;
}

namespace {

// The device pixel of the DC's logical (x, y), as the one-pixel rectangle it is, and the
// DC's view; false for a handle that is no DC or a pixel outside the DC's clip. The caller
// holds GdiLock.
bool ClippedPixel(HDC hdc, int x, int y, View* v, RECT* r) {
    Dc* d = FindDc(hdc);
    if (!d)
        return false;
    *v = ViewOf(*d);
    *r = ClipLogical(*v, x, y, int64_t{x} + 1, int64_t{y} + 1);
    return !IsRectEmpty(r);
}

} // namespace

COLORREF WINAPI SetPixel(HDC hdc, int x, int y, COLORREF color) {
    Guard g(GdiLock());
    View v;
    RECT r;
    if (!ClippedPixel(hdc, x, y, &v, &r))
        return CLR_INVALID;
    const Ink k = InkOf(color);
    Put(PixelAt(v, r.left, r.top), v.format, k);
    Touched(v, r);
    return Written(k, v.format);
}

COLORREF WINAPI GetPixel(HDC hdc, int x, int y) {
    Guard g(GdiLock());
    View v;
    RECT r;
    if (!ClippedPixel(hdc, x, y, &v, &r))
        return CLR_INVALID;
    return ColorAt(PixelAt(v, r.left, r.top), v.format);
}

BOOL WINAPI BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int src_x, int src_y,
                   DWORD rop) {
    if (rop != SRCCOPY)
        return FALSE;
    Guard g(GdiLock());
    Dc* d = FindDc(dst);
    Dc* s = FindDc(src);
    if (!d || !s)
        return FALSE;
    if (width <= 0 || height <= 0)
        return TRUE;
    const View dv = ViewOf(*d);
    const View sv = ViewOf(*s);
    const int64_t dx0 = x + dv.origin_x, dy0 = y + dv.origin_y;
    const int64_t sx0 = src_x + sv.origin_x, sy0 = src_y + sv.origin_y;
    // Pixels whose source lies outside the source's clip are left as they were, as are those
    // outside the destination's.
    const Span across =
        Overlap(dx0, sx0, width, dv.clip.left, dv.clip.right, sv.clip.left, sv.clip.right);
    const Span down =
        Overlap(dy0, sy0, height, dv.clip.top, dv.clip.bottom, sv.clip.top, sv.clip.bottom);
    if (across.lo >= across.hi || down.lo >= down.hi)
        return TRUE;
    const int dx = int(dx0 + across.lo), dy = int(dy0 + down.lo);
    const int n = int(across.hi - across.lo), rows = int(down.hi - down.lo);
    CopyPixels(dv, dx, dy, sv, int(sx0 + across.lo), int(sy0 + down.lo), n, rows,
               BlitColors{s->bk_color, d->text_color, d->bk_color});
    Touched(dv, RECT{dx, dy, dx + n, dy + rows});
    return TRUE;
}
