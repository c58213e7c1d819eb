// SPDX-License-Identifier: MIT
#include "sdl_scale.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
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

int ParseWholeNumber(const char* text) {
    if (!text || !*text)
        return -1;
    int value = 0;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9')
            return -1;
        // Held just past the range, so that a number of any length never overflows.
        value = std::min(value * 10 + (*c - '0'), kMaxScale + 1);
    }
    return value;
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
        // A dpi too large for a double (1e400) reads as infinity, which is out of range
        // like any other too large a dpi, not no dpi at all.
        if (rest == value.c_str() || (rest && *rest) || std::isnan(dpi) || dpi <= 0)
            return 0;
        return dpi;
    }
    return 0;
}

namespace {

// A scale from the desktop held to 1 to kMaxScale, with the note that says so when it was
// outside. `what` names the value as the user set it.
int Held(int scale, const std::string& what, std::string* held) {
    const int kept = std::clamp(scale, 1, kMaxScale);
    if (kept != scale && held)
        *held = what + " is " +
                (scale < 1 ? "less than 1" : "more than " + std::to_string(kMaxScale)) +
                ": the window is shown at scale " + std::to_string(kept);
    return kept;
}

} // namespace

int ChooseScale(const ScaleSources& from, std::string* error, std::string* held) {
    if (held)
        held->clear();
    if (from.murvel_scale && *from.murvel_scale) {
        if (int s = ParseScale(from.murvel_scale))
            return s;
        *error = std::string("MURVEL_SCALE=") + from.murvel_scale +
                 " is no scale (give a whole number from 1 to " + std::to_string(kMaxScale) + ")";
        return 0;
    }
    // GDK_SCALE is a whole number; anything else is no scale, as GTK takes it, and is passed
    // over. A whole number out of range is read only as far as it can matter (no overflow).
    if (int s = ParseWholeNumber(from.gdk_scale); s >= 0)
        return Held(s, std::string("GDK_SCALE=") + from.gdk_scale, held);
    if (from.wayland_output_scale >= 1)
        return Held(from.wayland_output_scale,
                    "the Wayland output's scale of " + std::to_string(from.wayland_output_scale),
                    held);
    if (double dpi = XftDpi(from.x_resources); dpi > 0) {
        // The range is checked on the double, before it is rounded to an integer: a dpi of
        // 1e308 is no long.
        const double scale = dpi / 96.0;
        char shown[32];
        std::snprintf(shown, sizeof shown, "%g", dpi);
        const std::string what = std::string("Xft.dpi ") + shown;
        if (!(scale < kMaxScale + 0.5))
            return Held(kMaxScale + 1, what, held);
        if (scale < 0.5)
            return Held(0, what, held);
        return int(std::lround(scale));
    }
    return 1;
}

} // namespace sdl_display
