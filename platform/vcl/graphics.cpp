// SPDX-License-Identifier: MIT
#include "graphics.h"

#include <algorithm>

#ifndef _WIN32
#include "platform/win32_subset/gdi_internal.h"
#endif

namespace {

// Plain RGB colours only: the program uses no system colours on a canvas.
COLORREF ToColorRef(TColor c) {
    // The mask clears the top byte, which GDI reads as a palette flag rather than as part of the
    // colour.
    return static_cast<COLORREF>(c) & 0xFFFFFF;
}

// The DIB's own count of writes where the subset draws. Zero on Windows, so Modified rests on
// changes_ alone there.
unsigned long long GdiWrites(HBITMAP dib) {
#ifdef _WIN32
    (void)dib;
    return 0;
#else
    return dib ? w32::BitmapWrites(dib) : 0;
#endif
}

int BitsPerPixel(TPixelFormat f) {
    return f == pf24bit ? 24 : 32;
}

} // namespace

TCanvas::TCanvas(HDC dc, TBitmap* owner) : Brush(&brush_), Pen(&pen_), Handle(dc), owner_(owner) {}

TCanvas::~TCanvas() {
    // The DC gets its own objects back first, since a selected object cannot be deleted.
    if (brush_object_) {
        SelectObject(Handle, original_brush_);
        DeleteObject(brush_object_);
    }
    if (pen_object_) {
        SelectObject(Handle, original_pen_);
        DeleteObject(pen_object_);
    }
}

// Makes the selected brush match Brush->Color, creating a GDI object only when the colour differs
// from the last one used. The new brush is selected before the old one is deleted, because a
// selected object cannot be deleted. Only the first swap yields the DC's own brush, which is kept
// for the destructor. If creation fails, the earlier brush stays selected.
void TCanvas::UseBrush() {
    if (brush_object_ && brush_object_color_ == Brush->Color)
        return;
    HBRUSH fresh = CreateSolidBrush(ToColorRef(Brush->Color));
    if (!fresh)
        return;
    HGDIOBJ previous = SelectObject(Handle, fresh);
    if (brush_object_)
        DeleteObject(brush_object_);
    else
        original_brush_ = previous;
    brush_object_ = fresh;
    brush_object_color_ = Brush->Color;
}

// Works as UseBrush does, for the pen.
void TCanvas::UsePen() {
    if (pen_object_ && pen_object_color_ == Pen->Color)
        return;
    HPEN fresh = CreatePen(PS_SOLID, 1, ToColorRef(Pen->Color));
    if (!fresh)
        return;
    HGDIOBJ previous = SelectObject(Handle, fresh);
    if (pen_object_)
        DeleteObject(pen_object_);
    else
        original_pen_ = previous;
    pen_object_ = fresh;
    pen_object_color_ = Pen->Color;
}

void TCanvas::FillRect(const TRect& rect) {
    UseBrush();
    const RECT r = rect;
    ::FillRect(Handle, &r, brush_object_);
    owner_->CanvasDrew();
}

// Moves the DC's position without touching a pixel, so it needs no pen and reports no drawing.
void TCanvas::MoveTo(int x, int y) {
    MoveToEx(Handle, x, y, nullptr);
}

void TCanvas::LineTo(int x, int y) {
    UsePen();
    ::LineTo(Handle, x, y);
    owner_->CanvasDrew();
}

TBitmap::TBitmap() : Width(this), Height(this), PixelFormat(this) {}

TBitmap::~TBitmap() {
    // The canvas goes first, since its destructor still selects objects into dc_.
    delete canvas_;
    if (dib_) {
        SelectObject(dc_, default_bitmap_);
        DeleteObject(dib_);
    }
    if (dc_)
        DeleteDC(dc_);
}

HDC TBitmap::Dc() {
    if (!dc_)
        dc_ = CreateCompatibleDC(nullptr);
    return dc_;
}

TCanvas* TBitmap::GetCanvas() {
    if (!canvas_)
        canvas_ = new TCanvas(Dc(), this);
    return canvas_;
}

void TBitmap::SetSize(int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    // Setting the present size again keeps the pixels, the DIB and the Modified reading as they
    // are.
    if (width == width_ && height == height_)
        return;
    Rebuild(width, height, format_);
}

void TBitmap::SetPixelFormat(TPixelFormat format) {
    if (format == format_)
        return;
    Rebuild(width_, height_, format);
}

// Makes the pixels for a new size or format: a fresh DIB, white, with the old pixels copied
// to its top-left corner (converted if the format changed), swapped into the canvas's DC so
// that Canvas->Handle stays the same.
void TBitmap::Rebuild(int width, int height, TPixelFormat format) {
    HBITMAP fresh = nullptr;
    void* bits = nullptr;
    if (width > 0 && height > 0) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        // A negative height makes the DIB top-down, so bits points at row 0 and ScanLine can
        // simply add y strides.
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = static_cast<WORD>(BitsPerPixel(format));
        info.bmiHeader.biCompression = BI_RGB;
        fresh = CreateDIBSection(Dc(), &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        // No field has changed yet, so a failure leaves the old bitmap whole.
        if (!fresh)
            return;
        // The old DIB stays selected in dc_ as the copy's source, so the new one needs a DC of its
        // own until the swap.
        HDC scratch = CreateCompatibleDC(Dc());
        HGDIOBJ scratch_default = SelectObject(scratch, fresh);
        // White goes everywhere first, then the overlap is copied over it: from 4 x 3 to 6 x 2, a
        // 4 x 2 block is kept and the two right-hand columns stay white.
        RECT all{0, 0, width, height};
        ::FillRect(scratch, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        if (dib_)
            BitBlt(scratch, 0, 0, std::min(width, width_), std::min(height, height_), dc_, 0, 0,
                   SRCCOPY);
        // A bitmap can be selected in one DC at a time, so it must leave scratch before dc_ can
        // take it.
        SelectObject(scratch, scratch_default);
        DeleteDC(scratch);
    }
    if (dib_) {
        // The count goes away with the DIB, so it is saved first; otherwise Modified could fall
        // back to an earlier reading.
        retired_writes_.fetch_add(GdiWrites(dib_), std::memory_order_relaxed);
        SelectObject(dc_, default_bitmap_);
        DeleteObject(dib_);
    }
    if (fresh) {
        HGDIOBJ previous = SelectObject(Dc(), fresh);
        // dib_ still tells of the old DIB here. When it is null, dc_ was holding its default
        // bitmap, which must be remembered so that later DIBs can be deselected.
        if (!dib_)
            default_bitmap_ = previous;
    }
    dib_ = fresh;
    bits_ = static_cast<uint8_t*>(bits);
    // Rows are padded to whole 32-bit words: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32 = 4
    // words, so 16 bytes.
    stride_ = fresh ? (ptrdiff_t{width} * BitsPerPixel(format) + 31) / 32 * 4 : 0;
    width_ = width;
    height_ = height;
    format_ = format;
    Changed();
}

void* TBitmap::ScanLine(int y) const {
    if (!bits_ || y < 0 || y >= height_)
        return nullptr;
#ifdef _WIN32
    // GDI may still be drawing in the background; the pixels must be final before reading.
    GdiFlush();
#endif
    return bits_ + ptrdiff_t{y} * stride_;
}

unsigned long long TBitmap::Modified() const {
    return changes_.load(std::memory_order_relaxed) +
           retired_writes_.load(std::memory_order_relaxed) + GdiWrites(dib_);
}
