// SPDX-License-Identifier: MIT
#include "sdl_scale.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace sdl_display {

int ParseScale(const char* text) {
    if (!text)
        return 0;
    std::string_view s(text);
    if (s.empty() || s.size() > 2)
        return 0;
    int value = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return 0;
        value = value * 10 + (c - '0');
    }
    return value >= 1 && value <= kMaxScale ? value : 0;
}

double XftDpi(const char* resources) {
    if (!resources)
        return 0;
    // One resource a line: "name:" then blanks then the value, as xrdb writes them.
    std::string_view all(resources);
    constexpr std::string_view kName = "Xft.dpi:";
    for (size_t start = 0; start < all.size();) {
        size_t end = all.find('\n', start);
        if (end == std::string_view::npos)
            end = all.size();
        std::string_view line = all.substr(start, end - start);
        start = end + 1;
        if (line.substr(0, kName.size()) != kName)
            continue;
        std::string value(line.substr(kName.size()));
        char* rest = nullptr;
        double dpi = std::strtod(value.c_str(), &rest);
        while (rest && (*rest == ' ' || *rest == '\t'))
            ++rest;
        if (rest == value.c_str() || (rest && *rest) || !std::isfinite(dpi) || dpi <= 0)
            return 0;
        return dpi;
    }
    return 0;
}

int ChooseScale(const ScaleSources& from, std::string* error) {
    if (from.murvel_scale && *from.murvel_scale) {
        if (int s = ParseScale(from.murvel_scale))
            return s;
        *error = std::string("MURVEL_SCALE=") + from.murvel_scale +
                 " is no scale (give a whole number from 1 to " + std::to_string(kMaxScale) + ")";
        return 0;
    }
    // GDK_SCALE is a whole number too; anything else is no scale, as GTK takes it.
    if (int s = ParseScale(from.gdk_scale))
        return s;
    if (from.wayland_output_scale >= 1)
        return std::min(from.wayland_output_scale, kMaxScale);
    if (double dpi = XftDpi(from.x_resources); dpi > 0) {
        long s = std::lround(dpi / 96.0);
        return int(std::clamp<long>(s, 1, kMaxScale));
    }
    return 1;
}

} // namespace sdl_display
