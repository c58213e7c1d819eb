// SPDX-License-Identifier: MIT
// Pictures as the tests look at them: 8-bit RGB pixels read from and written to PNG files
// through libpng, cut into rectangles and compared pixel for pixel.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

// A rectangle as the window's own code speaks of them: right and bottom lie just outside.
struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
};

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels; // 0xRRGGBB, top row first

    bool empty() const { return pixels.empty(); }
    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    // The part inside `r`; empty unless `r` lies within the picture.
    Picture Cut(const Rect& r) const;
    bool operator==(const Picture&) const = default;
};

// Reads any PNG that libpng can expand to 8-bit RGB; nothing when the file is missing or
// incomplete.
std::optional<Picture> LoadPng(const std::string& path);
bool SavePng(const Picture& picture, const std::string& path);

// How two pictures of the same size differ: the number of differing pixels and the first
// of them, in reading order.
struct Difference {
    bool same_size = true;
    long count = 0;
    int x = -1, y = -1;
    uint32_t a = 0, b = 0;
    std::string Describe() const;
};
Difference Compare(const Picture& a, const Picture& b);
// `a` where it equals `b`, faded, and pure magenta where it differs.
Picture DifferenceMask(const Picture& a, const Picture& b);

std::string Hex(uint32_t rgb);

} // namespace e2e
