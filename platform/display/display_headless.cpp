// SPDX-License-Identifier: MIT
// The headless display: no screen, only a queue of injected events, a wake-up and a record
// of each window's state. Presenting counts frames and, with MURVEL_DUMP_DIR set, saves each
// one as frame-NNNNNN.png in that directory. What the tests inject and read back goes
// through headless.h (headless_inject.cpp), never through this table.
#include "backends.h"
#include "headless_state.h"
#include "png_file.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace headless {
namespace internal {

State& S() {
    static State s;
    return s;
}

Window* FindLocked(uintptr_t tag) {
    for (auto& w : S().windows)
        if (w->tag == tag)
            return w.get();
    return nullptr;
}

} // namespace internal

namespace {

using namespace internal;

// ---- The backend table ----------------------------------------------------------------------

bool Init(std::string*) {
    return true;
}

void* OpenWindow(uintptr_t tag, RECT, int, int, const char* caption, const w32::IconImage*) {
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    auto w = std::make_unique<Window>();
    w->tag = tag;
    w->caption = caption ? caption : "";
    s.windows.push_back(std::move(w));
    return s.windows.back().get();
}

void CloseWindow(void* window) {
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    auto* w = static_cast<Window*>(window);
    // Events still queued for it find no window in user32 and are dropped there.
    s.windows.erase(
        std::remove_if(s.windows.begin(), s.windows.end(), [&](auto& p) { return p.get() == w; }),
        s.windows.end());
}

void SetCaption(void* window, const char* caption) {
    std::lock_guard<std::mutex> g(S().lock);
    static_cast<Window*>(window)->caption = caption ? caption : "";
}

void SetState(void* window, display::WindowState state) {
    std::lock_guard<std::mutex> g(S().lock);
    static_cast<Window*>(window)->state = state;
}

void Present(void* window, const w32::Surface& surface, const RECT&) {
    State& s = S();
    std::string path;
    {
        std::lock_guard<std::mutex> g(s.lock);
        static_cast<Window*>(window)->presents++;
        // Read at each present, so a test can point one run at a fresh directory; numbering
        // starts again for every new directory.
        const char* dir = std::getenv("MURVEL_DUMP_DIR");
        if (!dir || !*dir)
            return;
        if (s.dump_dir != dir) {
            s.dump_dir = dir;
            s.dump_number = 0;
        }
        char name[32];
        std::snprintf(name, sizeof name, "/frame-%06d.png", ++s.dump_number);
        path = s.dump_dir + name;
    }
    // The window thread holds GdiLock, so the pixels stand still while they are written.
    png_file::WriteRgb(path, surface.width, surface.height, surface.pixels.data());
}

bool PollEvent(display::Event* e) {
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    if (s.events.empty())
        return false;
    *e = s.events.front();
    s.events.pop_front();
    return true;
}

void Wait(int timeout_ms) {
    State& s = S();
    std::unique_lock<std::mutex> l(s.lock);
    auto ready = [&] { return s.woken || !s.events.empty(); };
    if (timeout_ms < 0)
        s.changed.wait(l, ready);
    else
        s.changed.wait_for(l, std::chrono::milliseconds(timeout_ms), ready);
    s.woken = false;
}

void Wake() {
    State& s = S();
    {
        std::lock_guard<std::mutex> g(s.lock);
        s.woken = true;
    }
    s.changed.notify_all();
}

SIZE ScreenSize() {
    std::lock_guard<std::mutex> g(S().lock);
    return S().screen;
}

bool SetClipboardText(const std::string& text) {
    std::lock_guard<std::mutex> g(S().lock);
    S().clipboard = text;
    return true;
}

std::string GetClipboardText() {
    std::lock_guard<std::mutex> g(S().lock);
    return S().clipboard;
}

} // namespace
} // namespace headless

namespace display {
const Backend kHeadlessBackend = {
    .name = "headless",
    .init = &headless::Init,
    .open_window = &headless::OpenWindow,
    .close_window = &headless::CloseWindow,
    .set_caption = &headless::SetCaption,
    .set_state = &headless::SetState,
    .present = &headless::Present,
    .poll_event = &headless::PollEvent,
    .wait = &headless::Wait,
    .wake = &headless::Wake,
    .screen_size = &headless::ScreenSize,
    .set_clipboard = &headless::SetClipboardText,
    .get_clipboard = &headless::GetClipboardText,
};
} // namespace display
