// SPDX-License-Identifier: MIT
// Windows for the frame tests to draw on, with the program's client area of 444 x 325, and
// the pixels they show: on the headless display where the program runs on our subset, real
// windows read back through GDI where it runs on Windows. The tests themselves do not know
// which.
#pragma once

#include "platform/winapi.h"

#include <cstdint>
#include <vector>

namespace test_window {

struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> data; // 0x00RRGGBB, top row first
    uint32_t at(int x, int y) const { return data[size_t(y) * size_t(width) + size_t(x)]; }
};

// The test window at `place`, opened and shown on first use, then kept until the test
// program ends (where no window manager answers, Wine waits two seconds for one at every
// close). Each call clears its client area to one colour, so that it shows nothing but what
// is drawn into it from then on. Windows at different places never overlap on the screen,
// so that drawing into one never hides part of another.
HWND Window(int place);

// A copy of the window's client area as it shows it now.
bool Read(HWND window, Pixels* out);

} // namespace test_window
