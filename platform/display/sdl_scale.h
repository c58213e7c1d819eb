// SPDX-License-Identifier: MIT
// The scale the SDL display shows a window at on a high-DPI screen, as Windows shows a
// program that declares no DPI awareness: every pixel of the client area as an s x s block.
// Plain functions over the values the desktop gives, so that they are tested without one.
#pragma once

#include <string>

namespace sdl_display {

constexpr int kMaxScale = 8;

// What the desktop says, each null (or 0) where it says nothing.
struct ScaleSources {
    const char* murvel_scale = nullptr; // MURVEL_SCALE: the user's own choice
    const char* gdk_scale = nullptr;    // GDK_SCALE: the desktop's scale for its programs
    int wayland_output_scale = 0;       // the Wayland output's scale
    const char* x_resources = nullptr;  // the X server's resource string (xrdb), on X11
};

// MURVEL_SCALE's value as a scale: a whole number from 1 to kMaxScale; 0 for anything else.
int ParseScale(const char* text);

// A whole number of any length ("0", "12", "99999999999999999999"), read without overflow:
// the number, or kMaxScale + 1 for any larger; -1 for what is no whole number.
int ParseWholeNumber(const char* text);

// Xft.dpi from an X resource string ("Xft.dpi:\t192\n..."); 0 when it holds none.
double XftDpi(const char* resources);

// The scale, from the first source that names one: MURVEL_SCALE, GDK_SCALE, the Wayland
// output's scale, Xft.dpi / 96 rounded; otherwise 1. A MURVEL_SCALE that is no scale gives
// 0 and a one-line reason in *error; the desktop's own values are taken where they make
// sense and passed over where they do not. A desktop's value that names a scale outside 1 to
// kMaxScale (GDK_SCALE=12, Xft.dpi: 1e308, an output of scale 10) is held to the nearest end,
// and *held (when given) gets a one-line note saying so; it stays empty otherwise.
int ChooseScale(const ScaleSources& from, std::string* error, std::string* held = nullptr);

} // namespace sdl_display
