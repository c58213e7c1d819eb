// SPDX-License-Identifier: MIT
// The screen behind the Win32 subset: the interface the subset defines for its screens,
// which each display backend (platform/display/) implements. A backend is one table of
// functions, chosen once, at the first use, by the name in MURVEL_DISPLAY ("headless",
// "null", or the default "sdl"). A backend only opens native windows, presents window
// surfaces, translates native events into the Event records below and wakes the window
// thread; every rule of windows and controls lives in user32, once, for every backend. The
// subset includes nothing of the backends: they include this header and the subset's types,
// never the other way round. platform/display/display_null.cpp is the model for a new one.
#pragma once

#include "platform/win32_subset/surface.h"
#include "platform/win32_subset/user32_ext.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace display {

enum class EventType : uint8_t {
    MouseDown, // button pressed at (x, y)
    MouseUp,   // button released at (x, y)
    MouseMove, // pointer moved to (x, y)
    KeyDown,   // key `vk` went down (again, while held: auto-repeat)
    KeyUp,     // key `vk` went up
    Text,      // character `ch` typed (see below)
    Close,     // the user asked the window manager to close the window
    Minimize,  // the window was minimised by the user
    Restore,   // the window came back from its minimised state
    Expose,    // the native window lost its picture and must be presented whole again
};

// Keys and characters. A key the backend can name as a Win32 virtual key is reported as
// KeyDown / KeyUp. Characters are the window system's, what the user's layout and input
// method make of the keys; none is worked out from a virtual key by a layout of our own.
// - A character that a key press typed comes as Text with `of_key` set, right behind that
//   press's KeyDown. user32 keeps it with the WM_KEYDOWN, and TranslateMessage posts it as
//   WM_CHAR, as Win32's TranslateMessage types what the keyboard layout gives for the key.
// - A character of no key event (an input method's, a compose sequence's, one of a key that
//   has no virtual key) is Text without `of_key`, and becomes a WM_CHAR of its own.
// - Control characters (Backspace, Tab, Return, Escape, Ctrl with a letter) are never Text:
//   TranslateMessage makes them from the virtual key, and user32 drops any that a display
//   reports as Text, so that none is typed twice.
struct Event {
    EventType type = EventType::MouseMove;
    // The tag user32 handed to open_window (the window's HWND value).
    uintptr_t window = 0;
    // Mouse position in client coordinates of that window.
    int x = 0;
    int y = 0;
    // MouseDown / MouseUp: 0 left, 1 right, 2 middle.
    int button = 0;
    // KeyDown / KeyUp: a Win32 virtual-key code.
    unsigned vk = 0;
    // Text: one Unicode code point (U+FFFD for bytes that could not be read).
    uint32_t ch = 0;
    // Text: typed by the key whose KeyDown was reported just before.
    bool of_key = false;
};

enum class WindowState : uint8_t { Hidden, Normal, Minimized };

struct Backend {
    const char* name;
    // Called once when the backend is chosen; false with a one-line reason in `error`.
    bool (*init)(std::string* error);
    // A native top-level window, not yet shown. `frame` is the outer rectangle in screen
    // coordinates; the client area of client_width x client_height is what surfaces hold
    // (the caption and frame are the backend's to draw). `icon` may be null. Returns the
    // backend's own pointer for the window, or nullptr.
    void* (*open_window)(uintptr_t tag, RECT frame, int client_width, int client_height,
                         const char* caption, const w32::IconImage* icon);
    void (*close_window)(void* window);
    void (*set_caption)(void* window, const char* caption);
    void (*set_state)(void* window, WindowState state);
    // Shows `changed` (surface pixels) of the window's surface. On the window thread, with
    // GdiLock held, so the pixels stand still while the backend copies them.
    void (*present)(void* window, const w32::Surface& surface, const RECT& changed);
    // The next pending native event, without waiting; false when there is none.
    bool (*poll_event)(Event* event);
    // Blocks the window thread until an event is pending, wake() was called since the last
    // wait returned, or timeout_ms passed (negative: no timeout). A wake is never lost.
    void (*wait)(int timeout_ms);
    // Any thread: makes the current or next wait() return.
    void (*wake)();
    SIZE (*screen_size)();
    bool (*set_clipboard)(const std::string& text);
    std::string (*get_clipboard)();
};

// The chosen backend, or nullptr when it could not be opened (OpenError says why).
const Backend* Get();
// A one-line reason why Get() is null; empty otherwise.
const std::string& OpenError();

// The window thread's wait and any thread's wake-up. They go to the backend, or, when no
// display could be opened, to a plain condition variable, so that a queue of posted
// messages works either way.
void Wait(int timeout_ms);
void Wake();

// SIGTERM, SIGINT and SIGHUP ask the program to close (platform/display/stop_signals.cpp):
// started once, on the window thread, as the display is chosen. TakeCloseRequest is true once
// per request; user32 answers it by closing every top-level window, as the window manager's
// close does.
void WatchStopSignals();
bool TakeCloseRequest();

// Every backend of the build, the default first. The list is the backends' own
// (platform/display/backends.cpp): the subset names none of them.
std::span<const Backend* const> Backends();
// The backend of that name in Backends(), or nullptr.
const Backend* FindBackend(std::string_view name);

} // namespace display
