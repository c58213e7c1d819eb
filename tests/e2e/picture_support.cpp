// SPDX-License-Identifier: MIT
#include "tests/e2e/picture_support.h"

#include "platform/display/png_file.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace e2e {

// Reads and writes PNG files as pictures of packed 0xRRGGBB pixels, cuts rectangles out of them
// and compares them pixel for pixel. Failures travel in the results: a rectangle that is empty or
// reaches outside the picture cuts to an empty picture, an unreadable file loads as nothing, and
// an empty picture is not saved. A comparison yields figures that can be put into words for a
// failure message, while the mask shows the same differing pixels as an image.
Picture Picture::Cut(const Rect& r) const {
    Picture out;
    if (r.left < 0 || r.top < 0 || r.right > width || r.bottom > height || r.width() <= 0 ||
        r.height() <= 0)
        return out;
    out.width = r.width();
    out.height = r.height();
    out.pixels.reserve(size_t(out.width) * size_t(out.height));
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            out.pixels.push_back(at(x, y));
    return out;
}

std::optional<Picture> LoadPng(const std::string& path) {
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!f)
        return std::nullopt;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    Picture pic;
    std::vector<png_byte> row;
    // Set after the last libpng call that could jump back.
    volatile bool ok = false;
    // On an error libpng jumps back here and setjmp returns non-zero, so the block is skipped, ok
    // stays false and the structs are still freed below. The picture and the row buffer are
    // declared before this point so that the jump does not leap over their destructors.
    if (png && info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, f.get());
        png_read_info(png, info);
        // Whatever the file holds (palette, grey, 16 bits, alpha), 8-bit RGB comes out.
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_strip_alpha(png);
        png_set_gray_to_rgb(png);
        png_read_update_info(png, info);
        pic.width = int(png_get_image_width(png, info));
        pic.height = int(png_get_image_height(png, info));
        // After the conversions a row must hold three bytes a pixel, 1350 for a width of 450; any
        // other layout would be misread below, so the load fails instead.
        if (png_get_rowbytes(png, info) == size_t(pic.width) * 3) {
            row.resize(png_get_rowbytes(png, info));
            pic.pixels.reserve(size_t(pic.width) * size_t(pic.height));
            for (int y = 0; y < pic.height; ++y) {
                png_read_row(png, row.data(), nullptr);
                for (int x = 0; x < pic.width; ++x) {
                    const png_byte* p = &row[size_t(x) * 3];
                    pic.pixels.push_back(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
                }
            }
            png_read_end(png, nullptr);
            ok = true;
        }
    }
    png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, nullptr);
    if (!ok)
        return std::nullopt;
    return pic;
}

bool SavePng(const Picture& picture, const std::string& path) {
    return !picture.empty() &&
           png_file::WriteRgb(path, picture.width, picture.height, picture.pixels.data());
}

Difference Compare(const Picture& a, const Picture& b) {
    Difference d;
    if (a.width != b.width || a.height != b.height) {
        d.same_size = false;
        // The count of -1 keeps a size mismatch from passing for zero differing pixels.
        d.count = -1;
        return d;
    }
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (a.at(x, y) != b.at(x, y)) {
                // The post-increment is 0 only at the first mismatch, so the position and both
                // colours stay those of the topmost, then leftmost one.
                if (d.count++ == 0) {
                    d.x = x;
                    d.y = y;
                    d.a = a.at(x, y);
                    d.b = b.at(x, y);
                }
            }
    return d;
}

Picture DifferenceMask(const Picture& a, const Picture& b) {
    Picture out = a;
    if (a.width != b.width || a.height != b.height)
        return out;
    for (size_t i = 0; i < out.pixels.size(); ++i) {
        if (a.pixels[i] != b.pixels[i]) {
            out.pixels[i] = 0xFF00FF;
        } else {
            uint32_t p = a.pixels[i], r = p >> 16 & 255, g = p >> 8 & 255, bl = p & 255;
            // Each channel moves two thirds of the way to white: 0 becomes 170 and 255 stays 255,
            // so even black areas turn pale and the magenta stands out.
            out.pixels[i] = (r + 2 * 255) / 3 << 16 | (g + 2 * 255) / 3 << 8 | (bl + 2 * 255) / 3;
        }
    }
    return out;
}

std::string Difference::Describe() const {
    if (!same_size)
        return "the sizes differ";
    if (count == 0)
        return "no pixel differs";
    return std::to_string(count) + " pixels differ, the first at (" + std::to_string(x) + ", " +
           std::to_string(y) + "): " + Hex(a) + " against " + Hex(b);
}

std::string Hex(uint32_t rgb) {
    char s[16];
    std::snprintf(s, sizeof s, "#%06X", rgb & 0xFFFFFF);
    return s;
}

} // namespace e2e
