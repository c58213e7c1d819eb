// SPDX-License-Identifier: MIT
// What the built-in controls keep with their windows: style, identifier, font, text and one
// pointer of their own, read without a message.
#include "user32_internal.h"

using namespace w32;
using namespace w32::user;

// Like the other accessors here, this looks the window up only on the window thread; elsewhere it
// answers as for an unknown handle, here 0.
DWORD w32::WindowStyle(HWND hwnd) {
    Window* w = OnWindowThread() ? Find(hwnd) : nullptr;
    return w ? w->style : 0;
}

UINT_PTR w32::WindowId(HWND hwnd) {
    Window* w = OnWindowThread() ? Find(hwnd) : nullptr;
    return w ? w->id : 0;
}

HFONT w32::WindowFont(HWND hwnd) {
    Window* w = OnWindowThread() ? Find(hwnd) : nullptr;
    return w ? w->font : nullptr;
}

void w32::SetWindowFont(HWND hwnd, HFONT font) {
    // Only stores the handle; repainting is left to the caller.
    if (Window* w = OnWindowThread() ? Find(hwnd) : nullptr)
        w->font = font;
}

void* w32::ControlData(HWND hwnd) {
    Window* w = OnWindowThread() ? Find(hwnd) : nullptr;
    return w ? w->control_data : nullptr;
}

bool w32::SetControlData(HWND hwnd, void* data, void (*release)(void*)) {
    Window* w = OnWindowThread() ? Find(hwnd) : nullptr;
    if (!w)
        return false;
    // The old data is released only when a different pointer replaces it. Setting the same pointer
    // again keeps it alive and just changes its release function.
    if (w->control_release && w->control_data != data)
        w->control_release(w->control_data);
    w->control_data = data;
    w->control_release = release;
    return true;
}

// Points at the window's own string, not a copy, so it must not outlive the window.
const std::string* w32::WindowText(HWND hwnd) {
    Window* w = OnWindowThread() ? Find(hwnd) : nullptr;
    return w ? &w->text : nullptr;
}
