// SPDX-License-Identifier: MIT
// What the rest of the subset (the controls, the display backends, the program's embedded
// icon, tests) needs from user32 beyond the Win32 calls. Not part of the Win32 surface:
// code above the platform never includes this, except the build-generated icon source.
#pragma once

#include "user32.h"
#include "wintypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace w32 {

// ---- Named icons embedded in the program -------------------------------------------------
// Win32 finds "MAINICON" among the executable's resources; here the program registers its
// images by name before it calls LoadIconA (a static initialiser in the executable will do).
// Pixels are 0xAARRGGBB, top row first; alpha 0 is transparent. Registering a name again
// replaces its image; false for a null name or an image that is not width * height.
struct IconImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> argb;
    // The same picture drawn at other sizes, smallest first, for a window manager that shows
    // the window's icon larger than the resource's (not part of what Win32's LoadIconA
    // gives: the display alone reads them).
    std::vector<IconImage> larger;
};
bool RegisterIcon(const char* name, int width, int height, const uint32_t* argb);
// Adds a size to a registered name's picture, replacing one of the same size; false for a
// name not registered or an image no larger than the registered one.
bool RegisterIconSize(const char* name, int width, int height, const uint32_t* argb);
// The image behind a handle from LoadIconA; nullptr for any other value.
const IconImage* IconImageOf(HICON icon);

// Registers at static-initialisation time: `static w32::IconRegistration r("MAINICON", ...);`
// (and its larger sizes after it, in the same source file).
struct IconRegistration {
    IconRegistration(const char* name, int width, int height, const uint32_t* argb) {
        RegisterIcon(name, width, height, argb);
    }
};
struct IconSizeRegistration {
    IconSizeRegistration(const char* name, int width, int height, const uint32_t* argb) {
        RegisterIconSize(name, width, height, argb);
    }
};

// ---- What the built-in controls keep --------------------------------------------------------
// Per-window state kept for the controls, window thread only. Every value is 0 for a
// handle that is not a live window.
DWORD WindowStyle(HWND hwnd);
// The identifier (the `menu` argument of CreateWindowExA) of a child window.
UINT_PTR WindowId(HWND hwnd);
// The font last handed over by WM_SETFONT to a built-in control.
HFONT WindowFont(HWND hwnd);
void SetWindowFont(HWND hwnd, HFONT font);
// One pointer of the control's own, freed with `release` right after WM_NCDESTROY.
void* ControlData(HWND hwnd);
bool SetControlData(HWND hwnd, void* data, void (*release)(void* data));
// The window's text as DefWindowProcA keeps it, without sending a message.
const std::string* WindowText(HWND hwnd);

// Keyboard state as the window thread last saw it from the display (true while held).
bool IsKeyDown(int vk);

// The system clipboard, through the display. Empty text when it holds none.
bool SetClipboardText(const std::string& text);
std::string GetClipboardText();

// ---- What the display and the tests read ---------------------------------------------------
// A copy of a window's client area from its top-level window's surface (for a child, the
// part of the surface its client area covers; what lies outside the surface reads 0).
// False for a handle that is not a live window. Safe on any thread.
bool CopyClientPixels(HWND hwnd, int* width, int* height, std::vector<uint32_t>* pixels);

} // namespace w32
