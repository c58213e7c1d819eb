// SPDX-License-Identifier: MIT
// The VCL Graphics stand-in: the colours, bitmaps and canvases the program draws with,
// written over GDI calls alone so the same source serves on Windows and on the subset.
#pragma once

#include "platform/winapi.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

// A colour in COLORREF order, 0x00BBGGRR, as VCL's TColor is for plain RGB colours.
typedef int32_t TColor;

constexpr TColor clBlack = 0x000000;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clSkyBlue = 0xF0CAA6; // RGB(166, 202, 240)

// VCL's pixel formats, with VCL's values. pfDevice, the default, is 32 bits a pixel here;
// pf24bit is three bytes a pixel (blue, green, red) whatever the screen.
enum TPixelFormat { pfDevice = 0, pf24bit = 6, pf32bit = 7 };

// VCL's rectangle: Win32 rules, Right and Bottom just outside.
struct TRect {
    LONG Left = 0, Top = 0, Right = 0, Bottom = 0;
    TRect() = default;
    TRect(LONG left, LONG top, LONG right, LONG bottom)
        : Left(left), Top(top), Right(right), Bottom(bottom) {}
    TRect(const RECT& r) : Left(r.left), Top(r.top), Right(r.right), Bottom(r.bottom) {}
    operator RECT() const { return RECT{Left, Top, Right, Bottom}; }
};
inline TRect Rect(LONG left, LONG top, LONG right, LONG bottom) {
    return TRect(left, top, right, bottom);
}

// A property in VCL's manner: reads as a value, and assigning it calls the owner's setter.
template <class Owner, class T, T (Owner::*Get)() const, void (Owner::*Set)(T)> class TProperty {
  public:
    explicit TProperty(Owner* owner) : owner_(owner) {}
    TProperty(const TProperty&) = delete;
    operator T() const { return (owner_->*Get)(); }
    TProperty& operator=(T value) {
        (owner_->*Set)(value);
        return *this;
    }
    // `a->Width = b->Width` copies the value, never the owner.
    TProperty& operator=(const TProperty& other) { return *this = T(other); }

  private:
    Owner* owner_;
};

// The canvas picks up Color at its next fill, so a plain field is enough.
struct TBrush {
    TColor Color = clWhite;
};
struct TPen {
    TColor Color = clBlack;
};

class TBitmap;

// A drawing surface on a bitmap's pixels. Handle is the memory DC in which the bitmap is
// selected; it stays the same for the canvas's life, through every change of size.
class TCanvas {
  public:
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;
    ~TCanvas();

    TBrush* const Brush;
    TPen* const Pen;
    const HDC Handle;

    // Win32 FillRect with a solid brush of Brush->Color.
    void FillRect(const TRect& rect);
    void MoveTo(int x, int y);
    // A one-pixel line of Pen->Color without its end point, which becomes the position.
    void LineTo(int x, int y);

  private:
    friend class TBitmap;
    TCanvas(HDC dc, TBitmap* owner);
    void UseBrush();
    void UsePen();

    TBrush brush_;
    TPen pen_;
    TBitmap* owner_;
    // The GDI objects made for the colours last used, and the DC's own ones they replaced.
    HBRUSH brush_object_ = nullptr;
    TColor brush_object_color_ = 0;
    HPEN pen_object_ = nullptr;
    TColor pen_object_color_ = 0;
    HGDIOBJ original_brush_ = nullptr;
    HGDIOBJ original_pen_ = nullptr;
};

// An off-screen DIB. Created 0 x 0 (no pixels, no GDI objects); a size with a zero side has
// no pixels. Setting Width or Height keeps the top-left pixels where old and new overlap and
// makes the rest white, and keeps the pixel format. Rows are stored top row first.
class TBitmap {
  public:
    TBitmap();
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;
    ~TBitmap();
    // Releases the bitmap with its canvas and every GDI object, like VCL's Free.
    void Free() { delete this; }

    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    void SetWidth(int width) { SetSize(width, height_); }
    void SetHeight(int height) { SetSize(width_, height); }
    // Both at once. Negative sides count as 0. If the pixels cannot be had, nothing changes.
    void SetSize(int width, int height);
    TPixelFormat GetPixelFormat() const { return format_; }
    // Converts the present pixels to the new format.
    void SetPixelFormat(TPixelFormat format);
    TCanvas* GetCanvas();

    TProperty<TBitmap, int, &TBitmap::GetWidth, &TBitmap::SetWidth> Width;
    TProperty<TBitmap, int, &TBitmap::GetHeight, &TBitmap::SetHeight> Height;
    TProperty<TBitmap, TPixelFormat, &TBitmap::GetPixelFormat, &TBitmap::SetPixelFormat>
        PixelFormat;
    // Made on first use and kept for the bitmap's life: `bmp->Canvas->FillRect(...)`.
    struct CanvasProperty {
        TBitmap* owner;
        TCanvas* operator->() const { return owner->GetCanvas(); }
        operator TCanvas*() const { return owner->GetCanvas(); }
    };
    const CanvasProperty Canvas{this};

    // Row y's pixels (3 bytes a pixel blue-green-red for pf24bit, 4 for the others), or null
    // for a row outside the bitmap. Valid until the next change of size or format.
    void* ScanLine(int y) const;
    // Bytes from the start of a row to the start of the row below it.
    ptrdiff_t ScanLineStride() const { return stride_; }
    // The DIB section itself; null while the bitmap has no pixels.
    HBITMAP GetHandle() const { return dib_; }

    // Moves forward whenever the pixels or the size change: a resize or format change, a
    // fill or line through the canvas, and, where the subset draws, any GDI write into the
    // DIB from any DC (a BitBlt through Canvas->Handle included). Compare two readings to
    // learn whether the bitmap was drawn on in between; the value itself means nothing.
    // On Windows only the canvas and the size are seen.
    unsigned long long Modified() const;

  private:
    friend class TCanvas;
    void Rebuild(int width, int height, TPixelFormat format);
    HDC Dc();
    void Changed() { changes_.fetch_add(1, std::memory_order_relaxed); }
    // Where the subset draws, GDI counts the canvas's writes itself, and only those that
    // reach a pixel; on Windows every fill or line counts.
    void CanvasDrew() {
#ifdef _WIN32
        Changed();
#endif
    }

    int width_ = 0;
    int height_ = 0;
    TPixelFormat format_ = pfDevice;
    HDC dc_ = nullptr;
    HBITMAP dib_ = nullptr;
    HGDIOBJ default_bitmap_ = nullptr; // what dc_ held before the first DIB
    uint8_t* bits_ = nullptr;
    ptrdiff_t stride_ = 0;
    TCanvas* canvas_ = nullptr;
    std::atomic<unsigned long long> changes_{0};
    // GDI writes counted by DIBs this bitmap has already let go of.
    std::atomic<unsigned long long> retired_writes_{0};
};
