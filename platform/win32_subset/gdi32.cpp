// SPDX-License-Identifier: MIT
// gdi32's objects: device contexts, DIB sections, brushes, pens and the selection rules that
// keep a selected object from being deleted under a DC. The drawing calls are in gdi_draw.cpp.
#include "gdi32.h"

#include "gdi_internal.h"
#include "gdi_objects.h"
#include "rect_rules.h"
#include "user32.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

namespace w32::gdi {
namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// The objects every DC starts with. They live for the whole run and DeleteObject leaves them
// alone, so any number of DCs may hold them at once.
struct Stock {
    uint8_t default_pixel = 0;
    Bitmap default_bitmap;
    Brush white_brush;
    Pen black_pen;
    uintptr_t default_bitmap_handle = 0;
    uintptr_t white_brush_handle = 0;
    uintptr_t black_pen_handle = 0;

    Stock() {
        // Win32's default bitmap: 1 x 1, monochrome, black.
        default_bitmap.width = 1;
        default_bitmap.height = 1;
        default_bitmap.format = Format::Mono8;
        default_bitmap.top = &default_pixel;
        default_bitmap.pitch = 1;
        default_bitmap.stock = true;
        white_brush.color = 0xFFFFFF;
        white_brush.stock = true;
        black_pen.color = 0x000000;
        black_pen.stock = true;
        default_bitmap_handle = HandleNew(Kind::Bitmap, &default_bitmap);
        white_brush_handle = HandleNew(Kind::Brush, &white_brush);
        black_pen_handle = HandleNew(Kind::Pen, &black_pen);
    }
};

Stock& StockObjects() {
    static Stock stock;
    return stock;
}

// Made at start-up rather than on first use, so that counting handles around some work
// never sees the stock objects appear in the middle of it.
[[maybe_unused]] const bool kStockReady = (StockObjects(), true);

// Every live DC, so that a font's selections can be found without the font's own object,
// which belongs to the text code. Each DC knows its place in the list, so that taking it
// out costs no search.
std::vector<Dc*>& AllDcs() {
    static std::vector<Dc*> dcs;
    return dcs;
}

// DCs come and go, a window DC with every frame the worker shows. Up to SpareDcsKept
// released DC objects are kept for the next DCs, as Win32 keeps a cache of common DCs, so
// that a frame's GetDC and ReleaseDC allocate nothing. The handle is new each time: a
// released DC's is refused like any other closed handle. The list is a plain array, never
// destroyed, so that the kept DCs stay reachable until the process is gone: a vector's
// storage would be freed at exit, before a leak check looks.
constexpr size_t SpareDcsKept = 8;
struct SpareDcList {
    Dc* dcs[SpareDcsKept];
    size_t count;
};
SpareDcList g_spare_dcs{};

bool (*g_font_deleter)(HFONT) = nullptr;
uintptr_t g_default_font = 0;

Dc* NewDc() {
    Stock& s = StockObjects();
    SpareDcList& spares = g_spare_dcs;
    Dc* d;
    if (spares.count == 0)
        d = new Dc;
    else
        d = spares.dcs[--spares.count];
    d->bitmap = s.default_bitmap_handle;
    d->bitmap_object = &s.default_bitmap;
    d->brush = s.white_brush_handle;
    d->brush_object = &s.white_brush;
    d->pen = s.black_pen_handle;
    d->pen_object = &s.black_pen;
    d->font = HandleKind(g_default_font) == Kind::Font ? g_default_font : 0;
    d->handle = HandleNew(Kind::Dc, d);
    auto& dcs = AllDcs();
    d->listed_at = dcs.size();
    dcs.push_back(d);
    return d;
}

// What a DC holds goes back to being free to delete; the objects themselves stay.
void DestroyDc(Dc* d) {
    if (d->bitmap_object && !d->bitmap_object->stock)
        d->bitmap_object->selected_in = 0;
    if (!d->brush_object->stock)
        --d->brush_object->selections;
    if (!d->pen_object->stock)
        --d->pen_object->selections;
    HandleFree(d->handle, Kind::Dc);
    auto& dcs = AllDcs();
    dcs[d->listed_at] = dcs.back();
    dcs[d->listed_at]->listed_at = d->listed_at;
    dcs.pop_back();
    SpareDcList& spares = g_spare_dcs;
    if (spares.count < SpareDcsKept) {
        // Kept as a new DC starts, holding nothing: a window's pixels live no longer than
        // its DCs.
        *d = Dc{};
        spares.dcs[spares.count++] = d;
    } else {
        delete d;
    }
}

bool FontSelectedAnywhere(uintptr_t font) {
    for (const Dc* d : AllDcs())
        if (d->font == font)
            return true;
    return false;
}

HGDIOBJ SelectBitmap(Dc& d, uintptr_t handle) {
    // Only a memory DC has a bitmap to exchange; a window DC draws on its window.
    if (d.surface)
        return nullptr;
    auto* b = Get<Bitmap>(handle, Kind::Bitmap);
    if (b == d.bitmap_object)
        return As<HGDIOBJ>(handle);
    if (!b->stock && b->selected_in != 0)
        return nullptr;
    uintptr_t previous = d.bitmap;
    if (!d.bitmap_object->stock)
        d.bitmap_object->selected_in = 0;
    d.bitmap = handle;
    d.bitmap_object = b;
    if (!b->stock)
        b->selected_in = d.handle;
    return As<HGDIOBJ>(previous);
}

template <class T>
HGDIOBJ SelectCounted(uintptr_t& slot, T*& slot_object, uintptr_t handle, Kind kind) {
    auto* o = Get<T>(handle, kind);
    uintptr_t previous = slot;
    if (!slot_object->stock)
        --slot_object->selections;
    if (!o->stock)
        ++o->selections;
    slot = handle;
    slot_object = o;
    return As<HGDIOBJ>(previous);
}

template <class T> BOOL DeleteCounted(uintptr_t handle, Kind kind) {
    auto* o = Get<T>(handle, kind);
    if (o->stock)
        return TRUE;
    if (o->selections > 0)
        return FALSE;
    HandleFree(handle, kind);
    delete o;
    return TRUE;
}

} // namespace

Dc* FindDc(HDC dc) {
    return Get<Dc>(Raw(dc), Kind::Dc);
}

} // namespace w32::gdi

using namespace w32;
using namespace w32::gdi;

HDC WINAPI CreateCompatibleDC(HDC hdc) {
    Guard g(GdiLock());
    if (hdc && !FindDc(hdc))
        return nullptr;
    return As<HDC>(NewDc()->handle);
}

BOOL WINAPI DeleteDC(HDC hdc) {
    Guard g(GdiLock());
    Dc* d = FindDc(hdc);
    if (!d)
        return FALSE;
    DestroyDc(d);
    return TRUE;
}

HBITMAP WINAPI CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, VOID** bits,
                                HANDLE section, DWORD) {
    if (bits)
        *bits = nullptr;
    if (!info || usage != DIB_RGB_COLORS || section)
        return nullptr;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biPlanes != 1 || h.biCompression != BI_RGB)
        return nullptr;
    if (h.biBitCount != 24 && h.biBitCount != 32)
        return nullptr;
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN)
        return nullptr;
    const int64_t width = h.biWidth;
    const int64_t height = h.biHeight < 0 ? -int64_t{h.biHeight} : h.biHeight;
    // Rows are padded to whole 32-bit words, as every DIB is.
    const int64_t stride = (width * h.biBitCount + 31) / 32 * 4;
    // Sizes stay within what a 32-bit program could map, so row arithmetic never overflows.
    if (stride * height > INT32_MAX)
        return nullptr;
    auto* storage = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(stride * height), 1));
    if (!storage)
        return nullptr;
    auto* b = new (std::nothrow) Bitmap;
    if (!b) {
        std::free(storage);
        return nullptr;
    }
    b->width = static_cast<int>(width);
    b->height = static_cast<int>(height);
    b->format = h.biBitCount == 24 ? Format::Bgr24 : Format::Bgrx32;
    b->storage = storage;
    const bool top_down = h.biHeight < 0;
    b->top = top_down ? storage : storage + (height - 1) * stride;
    b->pitch = top_down ? stride : -stride;
    uintptr_t handle;
    {
        Guard g(GdiLock());
        handle = HandleNew(Kind::Bitmap, b);
    }
    if (bits)
        *bits = storage;
    return As<HBITMAP>(handle);
}

HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ object) {
    Guard g(GdiLock());
    Dc* d = FindDc(hdc);
    if (!d)
        return nullptr;
    const uintptr_t h = Raw(object);
    switch (HandleKind(h)) {
    case Kind::Bitmap:
        return SelectBitmap(*d, h);
    case Kind::Brush:
        return SelectCounted(d->brush, d->brush_object, h, Kind::Brush);
    case Kind::Pen:
        return SelectCounted(d->pen, d->pen_object, h, Kind::Pen);
    case Kind::Font: {
        uintptr_t previous = d->font;
        d->font = h;
        return As<HGDIOBJ>(previous);
    }
    default:
        return nullptr;
    }
}

BOOL WINAPI DeleteObject(HGDIOBJ object) {
    Guard g(GdiLock());
    const uintptr_t h = Raw(object);
    switch (HandleKind(h)) {
    case Kind::Bitmap: {
        auto* b = Get<Bitmap>(h, Kind::Bitmap);
        if (b->stock)
            return TRUE;
        if (b->selected_in != 0)
            return FALSE;
        HandleFree(h, Kind::Bitmap);
        std::free(b->storage);
        delete b;
        return TRUE;
    }
    case Kind::Brush:
        return DeleteCounted<Brush>(h, Kind::Brush);
    case Kind::Pen:
        return DeleteCounted<Pen>(h, Kind::Pen);
    case Kind::Font:
        if (FontSelectedAnywhere(h))
            return FALSE;
        if (h == g_default_font)
            g_default_font = 0;
        if (g_font_deleter)
            return g_font_deleter(As<HFONT>(h)) ? TRUE : FALSE;
        HandleFree(h, Kind::Font);
        return TRUE;
    default:
        return FALSE;
    }
}

HGDIOBJ WINAPI GetStockObject(int index) {
    Stock& s = StockObjects();
    switch (index) {
    case WHITE_BRUSH:
        return As<HGDIOBJ>(s.white_brush_handle);
    case BLACK_PEN:
        return As<HGDIOBJ>(s.black_pen_handle);
    default:
        return nullptr;
    }
}

HBRUSH WINAPI CreateSolidBrush(COLORREF color) {
    auto* b = new (std::nothrow) Brush;
    if (!b)
        return nullptr;
    b->color = color & 0xFFFFFF;
    Guard g(GdiLock());
    return As<HBRUSH>(HandleNew(Kind::Brush, b));
}

HBRUSH w32::NewStockBrush(COLORREF color) {
    auto* b = new Brush;
    b->color = color & 0xFFFFFF;
    b->stock = true;
    Guard g(GdiLock());
    return As<HBRUSH>(HandleNew(Kind::Brush, b));
}

HPEN WINAPI CreatePen(int style, int width, COLORREF color) {
    // Win32 draws width 0 as one pixel whatever the mapping; the program asks for nothing wider.
    if (style != PS_SOLID || width < 0 || width > 1)
        return nullptr;
    auto* p = new (std::nothrow) Pen;
    if (!p)
        return nullptr;
    p->color = color & 0xFFFFFF;
    Guard g(GdiLock());
    return As<HPEN>(HandleNew(Kind::Pen, p));
}

namespace w32 {

HDC CreateSurfaceDC(std::shared_ptr<Surface> surface, POINT origin, RECT clip) {
    if (!surface)
        return nullptr;
    Guard g(GdiLock());
    Dc* d = NewDc();
    // A window DC has no bitmap of its own: it draws on the window.
    d->bitmap = 0;
    d->bitmap_object = nullptr;
    d->surface = std::move(surface);
    d->origin = origin;
    d->clip = clip;
    return As<HDC>(d->handle);
}

bool ReleaseSurfaceDC(HDC dc) {
    Guard g(GdiLock());
    Dc* d = FindDc(dc);
    if (!d || !d->surface)
        return false;
    DestroyDc(d);
    return true;
}

void SurfaceTouch(Surface& s, const RECT& r) {
    const RECT whole{0, 0, s.width, s.height};
    RECT c;
    if (!rect::Intersect(c, r, whole))
        return;
    rect::Union(s.dirty, s.dirty, c);
    ++s.writes;
    if (s.on_write)
        s.on_write(s.on_write_context);
}

uint64_t BitmapWrites(HBITMAP bitmap) {
    Guard g(GdiLock());
    auto* b = Get<gdi::Bitmap>(Raw(bitmap), Kind::Bitmap);
    return b ? b->writes : 0;
}

HBITMAP DcBitmap(HDC dc) {
    Guard g(GdiLock());
    gdi::Dc* d = gdi::FindDc(dc);
    return d ? As<HBITMAP>(d->bitmap) : nullptr;
}

HFONT DcFont(HDC dc) {
    Guard g(GdiLock());
    gdi::Dc* d = gdi::FindDc(dc);
    return d ? As<HFONT>(d->font) : nullptr;
}

namespace {
template <class T, class V> V Exchange(HDC dc, T gdi::Dc::*field, V value, V failure) {
    Guard g(GdiLock());
    gdi::Dc* d = gdi::FindDc(dc);
    if (!d)
        return failure;
    V previous = d->*field;
    d->*field = value;
    return previous;
}
template <class T, class V> V Read(HDC dc, T gdi::Dc::*field, V failure) {
    Guard g(GdiLock());
    gdi::Dc* d = gdi::FindDc(dc);
    return d ? d->*field : failure;
}
} // namespace

COLORREF DcTextColor(HDC dc) {
    return Read(dc, &gdi::Dc::text_color, CLR_INVALID);
}
COLORREF DcSetTextColor(HDC dc, COLORREF color) {
    return Exchange(dc, &gdi::Dc::text_color, color & 0xFFFFFF, CLR_INVALID);
}
COLORREF DcBkColor(HDC dc) {
    return Read(dc, &gdi::Dc::bk_color, CLR_INVALID);
}
COLORREF DcSetBkColor(HDC dc, COLORREF color) {
    return Exchange(dc, &gdi::Dc::bk_color, color & 0xFFFFFF, CLR_INVALID);
}
int DcBkMode(HDC dc) {
    return Read(dc, &gdi::Dc::bk_mode, 0);
}
int DcSetBkMode(HDC dc, int mode) {
    // Win32 knows two modes: transparent (1) and opaque (2).
    if (mode != 1 && mode != 2)
        return 0;
    return Exchange(dc, &gdi::Dc::bk_mode, mode, 0);
}

void SetFontDeleter(bool (*deleter)(HFONT)) {
    Guard g(GdiLock());
    gdi::g_font_deleter = deleter;
}

void SetDefaultFont(HFONT font) {
    Guard g(GdiLock());
    gdi::g_default_font = Raw(font);
}

} // namespace w32
