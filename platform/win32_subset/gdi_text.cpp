// SPDX-License-Identifier: MIT
// Text drawing: glyphs from the font's cache laid on the DC's pixels in the text colour,
// coverage blended with what is there, after an opaque background when the DC asks for one.
#include "gdi32.h"

#include "gdi_font.h"
#include "gdi_internal.h"
#include "gdi_objects.h"
#include "user32.h"

#include <mutex>

namespace w32::gdi {
namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// Mixes `alpha` (0 to 255) of the colour into one stored pixel.
void Blend(uint8_t* p, Format f, COLORREF color, int alpha) {
    const int r = GetRValue(color), g = GetGValue(color), b = GetBValue(color);
    auto mix = [alpha](int under, int over) {
        // Adding 127 rounds to the nearest value: under 200, over 0 and alpha 100 give (31000 +
        // 127) / 255 = 122. Alpha 255 yields `over` exactly.
        return uint8_t((over * alpha + under * (255 - alpha) + 127) / 255);
    };
    switch (f) {
    // White needs a channel sum above 382, so pure red (255) turns black and yellow (510) white.
    case Format::Mono8:
        // A one-bit target takes the colour where the glyph covers at least half the pixel.
        if (alpha >= 128)
            *p = (r + g + b) * 2 > 3 * 255 ? 1 : 0;
        break;
    case Format::Bgr24:
    // The fourth byte of a Bgrx32 pixel is left as it was.
    case Format::Bgrx32:
        p[0] = mix(p[0], b);
        p[1] = mix(p[1], g);
        p[2] = mix(p[2], r);
        break;
    }
}

} // namespace
} // namespace w32::gdi

using namespace w32;
using namespace w32::gdi;

// The lock is held throughout because the face, its glyphs and the view are used in place.
BOOL WINAPI TextOutA(HDC hdc, int x, int y, LPCSTR text, int count) {
    std::lock_guard<std::recursive_mutex> g(GdiLock());
    Dc* d = FindDc(hdc);
    if (!d || count < 0 || (count > 0 && !text))
        return FALSE;
    text::Face* face = text::FaceOf(As<HFONT>(d->font));
    if (!face)
        return FALSE;
    const View v = ViewOf(*d);
    const text::Metrics& m = text::MetricsOf(*face);
    RECT written{0, 0, 0, 0};
    // The whole background goes down before any glyph, so one character's cell cannot erase a
    // neighbour's overhang.
    if (d->bk_mode == OPAQUE) {
        int64_t width = 0;
        for (int i = 0; i < count; ++i)
            width += text::GlyphOf(*face, static_cast<unsigned char>(text[i])).advance;
        RECT r = ClipLogical(v, x, y, x + width, int64_t{y} + m.height);
        for (LONG py = r.top; py < r.bottom; ++py)
            for (LONG px = r.left; px < r.right; ++px)
                Blend(PixelAt(v, px, py), v.format, d->bk_color, 255);
        UnionRect(&written, &written, &r);
    }
    int64_t pen = x;
    const int64_t baseline = int64_t{y} + m.ascent;
    for (int i = 0; i < count; ++i) {
        const text::Glyph& gl = text::GlyphOf(*face, static_cast<unsigned char>(text[i]));
        const int64_t left = pen + gl.left, top = baseline - gl.top;
        RECT r = ClipLogical(v, left, top, left + gl.width, top + gl.rows);
        for (LONG py = r.top; py < r.bottom; ++py) {
            // Subtracting the origin and `top` turns a device row back into a glyph row. With
            // origin 0, `top` -3 and a clip starting at 0, drawing begins at glyph row 3.
            const uint8_t* row = gl.cover.data() + size_t(py - v.origin_y - top) * size_t(gl.width);
            for (LONG px = r.left; px < r.right; ++px)
                if (int a = row[px - v.origin_x - left])
                    Blend(PixelAt(v, px, py), v.format, d->text_color, a);
        }
        UnionRect(&written, &written, &r);
        // The pen moves even when the glyph was clipped away, so later characters keep their
        // places.
        pen += gl.advance;
    }
    // One call covers background and glyphs together; text clipped away entirely records no write
    // but still returns TRUE.
    if (!IsRectEmpty(&written))
        Touched(v, written);
    return TRUE;
}

BOOL WINAPI GetTextExtentPoint32A(HDC hdc, LPCSTR text, int count, LPSIZE size) {
    std::lock_guard<std::recursive_mutex> g(GdiLock());
    Dc* d = FindDc(hdc);
    if (!d || !size || count < 0 || (count > 0 && !text))
        return FALSE;
    HFONT font = As<HFONT>(d->font);
    // TextWidth and FontMetrics take GdiLock again, which works because it is recursive.
    size->cx = text::TextWidth(font, text, count);
    size->cy = text::FontMetrics(font).height;
    return TRUE;
}

COLORREF WINAPI SetTextColor(HDC hdc, COLORREF color) {
    return DcSetTextColor(hdc, color);
}

// TextOutA reads this colour only while the background mode is OPAQUE.
COLORREF WINAPI SetBkColor(HDC hdc, COLORREF color) {
    return DcSetBkColor(hdc, color);
}

int WINAPI SetBkMode(HDC hdc, int mode) {
    return DcSetBkMode(hdc, mode);
}
