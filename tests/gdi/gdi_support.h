// SPDX-License-Identifier: MIT
// Test helpers: a DIB section selected into its own memory DC, and whole-picture reads.
#pragma once

#include "platform/win32_subset/gdi_internal.h"
#include "platform/win32_subset/handles.h"
#include "platform/winapi.h"

#include <cstdint>
#include <ostream>
#include <vector>

namespace gdi_test {

struct DibDc {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;
    uint8_t* bits = nullptr;
    int width = 0, height = 0, bpp = 0;
    bool top_down = true;

    DibDc(int w, int h, int bits_per_pixel, bool top_first)
        : width(w), height(h), bpp(bits_per_pixel), top_down(top_first) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = top_first ? -h : h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = static_cast<WORD>(bits_per_pixel);
        info.bmiHeader.biCompression = BI_RGB;
        void* p = nullptr;
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<uint8_t*>(p);
        previous = SelectObject(dc, bitmap);
    }
    DibDc(const DibDc&) = delete;
    DibDc& operator=(const DibDc&) = delete;
    ~DibDc() {
        SelectObject(dc, previous);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }

    int Stride() const { return (width * bpp + 31) / 32 * 4; }
    // Where pixel (x, y) is stored, by the DIB layout rules rather than through GDI.
    uint8_t* At(int x, int y) const {
        int row = top_down ? y : height - 1 - y;
        return bits + row * Stride() + x * (bpp / 8);
    }
    COLORREF Raw(int x, int y) const {
        const uint8_t* p = At(x, y);
        return RGB(p[2], p[1], p[0]);
    }
    void Clear(COLORREF c) {
        RECT all{0, 0, width, height};
        w32::FillRectColor(dc, all, c);
    }
    // Every pixel as read through the layout rules, row by row.
    std::vector<COLORREF> Pixels() const {
        std::vector<COLORREF> out;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                out.push_back(Raw(x, y));
        return out;
    }
};

// A colour that differs for every pixel of a small picture, so a misplaced copy shows.
inline COLORREF Pattern(int x, int y) {
    return RGB(10 + x * 7, 20 + y * 11, (x * 13 + y * 5) & 255);
}

inline void Paint(DibDc& d) {
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x)
            SetPixel(d.dc, x, y, Pattern(x, y));
}

// Live handles of the GDI kinds, to compare before and after some work.
struct GdiCounts {
    int dc, bitmap, brush, pen;
    static GdiCounts Now() {
        return {w32::HandleCount(w32::Kind::Dc), w32::HandleCount(w32::Kind::Bitmap),
                w32::HandleCount(w32::Kind::Brush), w32::HandleCount(w32::Kind::Pen)};
    }
    bool operator==(const GdiCounts&) const = default;
    friend std::ostream& operator<<(std::ostream& o, const GdiCounts& c) {
        return o << "dc " << c.dc << ", bitmap " << c.bitmap << ", brush " << c.brush << ", pen "
                 << c.pen;
    }
};

} // namespace gdi_test
