// SPDX-License-Identifier: MIT
// The objects behind gdi32's handles, shared by the files of gdi32 only. Everything here is
// touched with GdiLock held.
#pragma once

#include "gdi32.h"
#include "handles.h"
#include "surface.h"

#include <cstdint>
#include <memory>

namespace w32::gdi {

// How a target stores its pixels. Bgrx32 is also a window surface's 0x00RRGGBB layout, so a
// 32-bit DIB and a surface copy into each other row by row.
enum class Format : uint8_t {
    Mono8,  // the default bitmap: one byte a pixel, 0 black or 1 white
    Bgr24,  // 24-bit DIB: blue, green, red
    Bgrx32, // 32-bit DIB and window surfaces: blue, green, red, unused
};

struct Bitmap {
    int width = 0;
    int height = 0;
    Format format = Format::Bgr24;
    uint8_t* storage = nullptr; // what CreateDIBSection hands out as the bits
    // Row 0 (the top row) and the step from a row to the one below it: negative for a
    // bottom-up DIB, whose top row is stored last.
    uint8_t* top = nullptr;
    ptrdiff_t pitch = 0;
    uintptr_t selected_in = 0; // the DC holding it; stock bitmaps are never marked
    uint64_t writes = 0;
    bool stock = false;
};

struct Brush {
    COLORREF color = 0;
    int selections = 0;
    bool stock = false;
};

struct Pen {
    COLORREF color = 0;
    int selections = 0;
    bool stock = false;
};

struct Dc {
    uintptr_t handle = 0;
    size_t listed_at = 0; // its place in the list of live DCs
    // A memory DC draws into its bitmap; a window DC into `surface`.
    uintptr_t bitmap = 0;
    Bitmap* bitmap_object = nullptr; // kept while selected: a selected bitmap cannot be deleted
    std::shared_ptr<Surface> surface;
    POINT origin{0, 0};
    RECT clip{0, 0, 0, 0};

    uintptr_t brush = 0;
    Brush* brush_object = nullptr;
    uintptr_t pen = 0;
    Pen* pen_object = nullptr;
    uintptr_t font = 0;

    POINT position{0, 0};
    COLORREF text_color = 0x000000;
    COLORREF bk_color = 0xFFFFFF;
    int bk_mode = 2;
};

// Where a DC's drawing lands right now, in device (bitmap or surface) pixels.
struct View {
    uint8_t* top = nullptr;
    ptrdiff_t pitch = 0;
    Format format = Format::Bgr24;
    int64_t origin_x = 0, origin_y = 0; // logical (0, 0) in device pixels
    RECT clip{0, 0, 0, 0};              // device pixels, within the pixels
    Bitmap* bitmap = nullptr;
    Surface* surface = nullptr;
    const void* buffer() const { return bitmap ? static_cast<const void*>(bitmap) : surface; }
};

Dc* FindDc(HDC dc);
View ViewOf(const Dc& dc);
// Records a write of a device rectangle: the bitmap's counter, or the surface's dirty area.
void Touched(const View& v, const RECT& device_rect);
// The logical rectangle moved to device pixels and cut to the clip, in 64-bit arithmetic so
// that no 32-bit coordinate overflows; empty (all zero) when nothing is left.
RECT ClipLogical(const View& v, int64_t l, int64_t t, int64_t r, int64_t b);

inline uint8_t* PixelAt(const View& v, int x, int y) {
    static constexpr int kBytes[] = {1, 3, 4};
    return v.top + y * v.pitch + x * kBytes[static_cast<int>(v.format)];
}

// One row of a 24-bit to 32-bit transfer, `n` pixels from `s` to `d`: the copy of every
// back-buffer frame to the window. Row24To32 gives the fastest variant this processor runs;
// the others are kept for the tests, which hold each to the plain one.
using Row24To32Fn = void (*)(uint8_t* d, const uint8_t* s, int n);
Row24To32Fn Row24To32();
void Row24To32Plain(uint8_t* d, const uint8_t* s, int n);
void Row24To32Words(uint8_t* d, const uint8_t* s, int n);
// Null where the processor lacks SSSE3.
Row24To32Fn Row24To32Ssse3();

} // namespace w32::gdi
