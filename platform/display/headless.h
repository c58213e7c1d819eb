// SPDX-License-Identifier: MIT
// The headless display's test API: a screen of a set size, input injected at client
// coordinates of a top-level window as a real display would report it (it reaches the
// program through GetMessageA), and the pixels of any window, as a copy or a PNG file.
//
// Select the display with MURVEL_DISPLAY=headless before the first window is created.
#pragma once

#include "platform/win32_subset/wintypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace headless {

// The screen GetSystemMetrics reports; 1024 x 768 until set.
void SetScreenSize(int width, int height);

// Each injects into the top-level window `hwnd` and returns false when the headless display
// has no such window open. Buttons: 0 left, 1 right, 2 middle.
bool MouseDown(HWND hwnd, int x, int y, int button = 0);
bool MouseUp(HWND hwnd, int x, int y, int button = 0);
bool MouseMove(HWND hwnd, int x, int y);
// Down and up at the same place.
bool Click(HWND hwnd, int x, int y, int button = 0);
// Keys. The display's own keyboard is a US one: a key press types the key's character by
// the Shift held (none while Ctrl or Alt is held), reported with the press as a window
// system reports what its layout made of a key. With `typed` the press types that text
// (UTF-8) instead, as a key of another layout or input method does ("" for a dead key); the
// characters reach the program through TranslateMessage, as on Win32.
bool KeyDown(HWND hwnd, unsigned vk);
bool KeyDown(HWND hwnd, unsigned vk, const std::string& typed);
bool KeyUp(HWND hwnd, unsigned vk);
// Down and up.
bool Key(HWND hwnd, unsigned vk);
bool Key(HWND hwnd, unsigned vk, const std::string& typed);
// Characters of no key, from an input method (UTF-8), one Text event each; each ill-formed
// part of the bytes is one U+FFFD, as utf8.h reads them.
bool Text(HWND hwnd, const std::string& utf8);
bool RequestClose(HWND hwnd);
bool Minimize(HWND hwnd);
bool Restore(HWND hwnd);

// What the display shows of a top-level window.
std::string Caption(HWND hwnd);
bool IsMinimized(HWND hwnd);
bool IsShown(HWND hwnd);
// How many times the window has been presented.
int PresentCount(HWND hwnd);

struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> data; // 0x00RRGGBB, top row first
    uint32_t at(int x, int y) const { return data[size_t(y) * size_t(width) + size_t(x)]; }
};
// A copy of a window's client area (a child's from its part of the surface).
bool ReadPixels(HWND hwnd, Pixels* out);
// Saves the client area as an 8-bit RGB PNG through libpng.
bool SavePng(HWND hwnd, const std::string& path);
// Reads an RGB or RGBA PNG through libpng (alpha is dropped).
bool LoadPng(const std::string& path, Pixels* out);

} // namespace headless
