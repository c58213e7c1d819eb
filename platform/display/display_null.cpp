// SPDX-License-Identifier: MIT
// The null display: windows that show nothing, a user who never acts, and a report of every
// call, one line each, to the file MURVEL_NULL_LOG names ("-": standard error; unset: none).
//
// It is the model for a new backend. Each entry of the table below has its duty beside it:
// a port copies this file, keeps the duties, and puts its window system where this file
// keeps its few records. Then it declares its table in backends.h and lists it in kBackends
// (backends.cpp); the contract test (tests/display/display_contract_test.cpp) runs it with
// the others. What a backend never does: draw a control, keep a window's rules, or call back
// into user32. It hands user32 Event records and shows the pixels it is given; user32 does
// the rest, for every backend alike.
#include "backends.h"

#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace null_display {
namespace {

// What this display keeps of a window: the tag user32 gave it, for the report. A real
// backend keeps its native window here, and whatever it needs to present into it.
struct Window {
    uintptr_t tag = 0;
};

// The wake-up, the clipboard and the report's file. One lock; wake() and the clipboard may
// be called from any thread.
struct State {
    std::mutex lock;
    std::condition_variable changed;
    bool woken = false;
    std::string clipboard;
};

State& S() {
    static State s;
    return s;
}

// One line of the report. The file is named again at each call, so that a test can point a
// run at a fresh file; a file that cannot be opened loses the line, not the call.
void Report(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Report(const char* format, ...) {
    const char* path = std::getenv("MURVEL_NULL_LOG");
    if (!path || !*path)
        return;
    std::lock_guard<std::mutex> g(S().lock);
    const bool to_stderr = std::string(path) == "-";
    FILE* f = to_stderr ? stderr : std::fopen(path, "a");
    if (!f)
        return;
    va_list args;
    va_start(args, format);
    std::vfprintf(f, format, args);
    va_end(args);
    std::fputc('\n', f);
    if (to_stderr)
        std::fflush(f);
    else
        std::fclose(f);
}

const char* StateName(display::WindowState state) {
    switch (state) {
    case display::WindowState::Hidden:
        return "hidden";
    case display::WindowState::Normal:
        return "normal";
    case display::WindowState::Minimized:
        return "minimized";
    }
    return "?";
}

unsigned long long TagOf(void* window) {
    return static_cast<Window*>(window)->tag;
}

// init: called once, on the window thread, when MURVEL_DISPLAY chose this backend (before
// any other entry). Connect to the window system here; on failure return false with one line
// saying why in `error` (the program prints it and ends), and no other entry is called.
bool Init(std::string*) {
    Report("init");
    return true;
}

// open_window: a native top-level window, not shown yet (set_state shows it). `frame` is
// its outer rectangle in screen coordinates; its client area, client_width x client_height,
// is what present fills, and the caption and frame are the backend's to draw (or its window
// manager's). `caption` is Windows-1252, as the program gave it; `icon` may be null. Return
// a pointer of the backend's own, which user32 hands back to every other entry and never
// reads, or nullptr when no window could be made. Events of this window carry `tag`.
void* OpenWindow(uintptr_t tag, RECT frame, int client_width, int client_height,
                 const char* caption, const w32::IconImage* icon) {
    Report("open_window %#llx frame %ld,%ld,%ld,%ld client %dx%d caption \"%s\" icon %s",
           static_cast<unsigned long long>(tag), static_cast<long>(frame.left),
           static_cast<long>(frame.top), static_cast<long>(frame.right),
           static_cast<long>(frame.bottom), client_width, client_height, caption ? caption : "",
           icon ? "yes" : "no");
    auto* w = new Window;
    w->tag = tag;
    return w;
}

// close_window: the window goes, with all the backend keeps of it. Events of it still
// queued may be returned by poll_event afterwards; user32 drops them.
void CloseWindow(void* window) {
    Report("close_window %#llx", TagOf(window));
    delete static_cast<Window*>(window);
}

// set_caption: the window's title changed (Windows-1252, as in open_window).
void SetCaption(void* window, const char* caption) {
    Report("set_caption %#llx \"%s\"", TagOf(window), caption ? caption : "");
}

// set_state: show, hide or minimise the window as the program asked. A change the user makes
// (a minimise by the window manager) is not reported back here: the backend says it with a
// Minimize or Restore event.
void SetState(void* window, display::WindowState state) {
    Report("set_state %#llx %s", TagOf(window), StateName(state));
}

// present: show the `changed` rectangle of the window's surface (surface pixels, 0x00RRGGBB,
// top row first; the rectangle may reach past the surface, whose part inside it counts).
// Called on the window thread with GdiLock held: copy the pixels now, keep no pointer to
// them.
void Present(void* window, const w32::Surface& surface, const RECT& changed) {
    Report("present %#llx surface %dx%d changed %ld,%ld,%ld,%ld", TagOf(window), surface.width,
           surface.height, static_cast<long>(changed.left), static_cast<long>(changed.top),
           static_cast<long>(changed.right), static_cast<long>(changed.bottom));
}

// poll_event: the next native event, as a display::Event (display.h says how keys and
// characters are told), without waiting; false when none is pending. Only the window thread
// calls it. Nobody uses this display, so it has none: a window of it ends when the program
// closes it, or by SIGTERM, SIGINT or SIGHUP (stop_signals.cpp), as every display's does.
bool PollEvent(display::Event*) {
    return false;
}

// wait: block the window thread until an event is pending, wake() was called since the
// last wait returned, or timeout_ms passed (negative: no timeout). A wake that comes before
// the wait is not lost: the wait returns at once.
void Wait(int timeout_ms) {
    State& s = S();
    std::unique_lock<std::mutex> l(s.lock);
    if (timeout_ms < 0)
        s.changed.wait(l, [&] { return s.woken; });
    else
        s.changed.wait_for(l, std::chrono::milliseconds(timeout_ms), [&] { return s.woken; });
    s.woken = false;
}

// wake: from any thread, make the current or the next wait return. It must be cheap and
// never block long: every posted message and every frame the worker draws calls it, and
// thousands of wakes between two waits are one wake.
void Wake() {
    State& s = S();
    {
        std::lock_guard<std::mutex> g(s.lock);
        s.woken = true;
    }
    s.changed.notify_one();
}

// screen_size: the screen the windows are placed on, in pixels, as GetSystemMetrics says.
SIZE ScreenSize() {
    return SIZE{1024, 768};
}

// set_clipboard: make `text` (UTF-8) the system's clipboard text; false when it could not.
bool SetClipboardText(const std::string& text) {
    Report("set_clipboard %zu bytes", text.size());
    std::lock_guard<std::mutex> g(S().lock);
    S().clipboard = text;
    return true;
}

// get_clipboard: the system's clipboard text (UTF-8); empty when it holds none.
std::string GetClipboardText() {
    std::lock_guard<std::mutex> g(S().lock);
    return S().clipboard;
}

} // namespace
} // namespace null_display

namespace display {
// Every entry is filled: user32 calls each without looking.
const Backend kNullBackend = {
    .name = "null",
    .init = &null_display::Init,
    .open_window = &null_display::OpenWindow,
    .close_window = &null_display::CloseWindow,
    .set_caption = &null_display::SetCaption,
    .set_state = &null_display::SetState,
    .present = &null_display::Present,
    .poll_event = &null_display::PollEvent,
    .wait = &null_display::Wait,
    .wake = &null_display::Wake,
    .screen_size = &null_display::ScreenSize,
    .set_clipboard = &null_display::SetClipboardText,
    .get_clipboard = &null_display::GetClipboardText,
};
} // namespace display
