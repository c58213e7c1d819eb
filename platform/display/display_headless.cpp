// SPDX-License-Identifier: MIT
// The headless display: no screen, only a queue of injected events, a wake-up and a record
// of each window's state. Presenting counts frames and, with MURVEL_DUMP_DIR set, saves each
// one as frame-NNNNNN.png in that directory.
#include "headless.h"
#include "platform/win32_subset/display.h"
#include "png_file.h"
#include "us_keyboard.h"

#include "platform/win32_subset/user32.h"
#include "platform/win32_subset/utf8.h"

#include <png.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>

namespace headless {
namespace {

struct Window {
    uintptr_t tag = 0;
    std::string caption;
    display::WindowState state = display::WindowState::Hidden;
    int presents = 0;
};

// One lock for everything here; tests inject from any thread.
struct State {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<display::Event> events;
    bool woken = false;
    SIZE screen{1024, 768};
    std::string clipboard;
    std::vector<std::unique_ptr<Window>> windows;
    std::string dump_dir;
    int dump_number = 0;
    // The keys held, as injected, for the characters of the keyboard.
    bool held[256] = {};
};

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

// The events of one user action, queued together so that a key press and the characters it
// typed reach the window thread as one.
bool InjectAll(HWND hwnd, std::vector<display::Event> events) {
    State& s = S();
    {
        std::lock_guard<std::mutex> g(s.lock);
        const auto tag = reinterpret_cast<uintptr_t>(hwnd);
        if (!FindLocked(tag))
            return false;
        for (display::Event& e : events) {
            e.window = tag;
            s.events.push_back(e);
        }
    }
    s.changed.notify_all();
    return true;
}

bool Inject(HWND hwnd, display::Event e) {
    return InjectAll(hwnd, {e});
}

std::vector<display::Event> TextEvents(const std::string& utf8, bool of_key) {
    std::vector<display::Event> out;
    for (uint32_t ch : w32::text::DecodeUtf8(utf8)) {
        display::Event e;
        e.type = display::EventType::Text;
        e.ch = ch;
        e.of_key = of_key;
        out.push_back(e);
    }
    return out;
}

bool InjectKey(HWND hwnd, unsigned vk, bool down, const std::string* typed) {
    display::Event e;
    e.type = down ? display::EventType::KeyDown : display::EventType::KeyUp;
    e.vk = vk;
    std::vector<display::Event> events{e};
    State& s = S();
    {
        std::lock_guard<std::mutex> g(s.lock);
        bool* held = s.held;
        if (down && !typed && !held[VK_CONTROL] && !held[VK_MENU])
            if (uint32_t ch = display::UsCharacterOfKey(vk & 0xFF, held[VK_SHIFT])) {
                display::Event c;
                c.type = display::EventType::Text;
                c.ch = ch;
                c.of_key = true;
                events.push_back(c);
            }
        held[vk & 0xFF] = down;
    }
    if (down && typed)
        for (const display::Event& c : TextEvents(*typed, true))
            events.push_back(c);
    return InjectAll(hwnd, std::move(events));
}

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

template <class T> T Query(HWND hwnd, T none, T (*get)(const Window&)) {
    std::lock_guard<std::mutex> g(S().lock);
    const Window* w = FindLocked(reinterpret_cast<uintptr_t>(hwnd));
    return w ? get(*w) : none;
}

} // namespace

void SetScreenSize(int width, int height) {
    std::lock_guard<std::mutex> g(S().lock);
    S().screen = SIZE{width, height};
}

bool MouseDown(HWND hwnd, int x, int y, int button) {
    display::Event e;
    e.type = display::EventType::MouseDown;
    e.x = x, e.y = y, e.button = button;
    return Inject(hwnd, e);
}

bool MouseUp(HWND hwnd, int x, int y, int button) {
    display::Event e;
    e.type = display::EventType::MouseUp;
    e.x = x, e.y = y, e.button = button;
    return Inject(hwnd, e);
}

bool MouseMove(HWND hwnd, int x, int y) {
    display::Event e;
    e.type = display::EventType::MouseMove;
    e.x = x, e.y = y;
    return Inject(hwnd, e);
}

bool Click(HWND hwnd, int x, int y, int button) {
    return MouseDown(hwnd, x, y, button) && MouseUp(hwnd, x, y, button);
}

bool KeyDown(HWND hwnd, unsigned vk) {
    return InjectKey(hwnd, vk, true, nullptr);
}

bool KeyDown(HWND hwnd, unsigned vk, const std::string& typed) {
    return InjectKey(hwnd, vk, true, &typed);
}

bool KeyUp(HWND hwnd, unsigned vk) {
    return InjectKey(hwnd, vk, false, nullptr);
}

bool Key(HWND hwnd, unsigned vk) {
    return KeyDown(hwnd, vk) && KeyUp(hwnd, vk);
}

bool Key(HWND hwnd, unsigned vk, const std::string& typed) {
    return KeyDown(hwnd, vk, typed) && KeyUp(hwnd, vk);
}

bool Text(HWND hwnd, const std::string& utf8) {
    return InjectAll(hwnd, TextEvents(utf8, false));
}

bool RequestClose(HWND hwnd) {
    display::Event e;
    e.type = display::EventType::Close;
    return Inject(hwnd, e);
}

bool Minimize(HWND hwnd) {
    display::Event e;
    e.type = display::EventType::Minimize;
    return Inject(hwnd, e);
}

bool Restore(HWND hwnd) {
    display::Event e;
    e.type = display::EventType::Restore;
    return Inject(hwnd, e);
}

std::string Caption(HWND hwnd) {
    return Query<std::string>(hwnd, "", [](const Window& w) { return w.caption; });
}

bool IsMinimized(HWND hwnd) {
    return Query<bool>(hwnd, false,
                       [](const Window& w) { return w.state == display::WindowState::Minimized; });
}

bool IsShown(HWND hwnd) {
    return Query<bool>(hwnd, false,
                       [](const Window& w) { return w.state != display::WindowState::Hidden; });
}

int PresentCount(HWND hwnd) {
    return Query<int>(hwnd, -1, [](const Window& w) { return w.presents; });
}

bool ReadPixels(HWND hwnd, Pixels* out) {
    return out && w32::CopyClientPixels(hwnd, &out->width, &out->height, &out->data);
}

bool SavePng(HWND hwnd, const std::string& path) {
    Pixels p;
    return ReadPixels(hwnd, &p) && png_file::WriteRgb(path, p.width, p.height, p.data.data());
}

bool LoadPng(const std::string& path, Pixels* out) {
    if (!out)
        return false;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    out->width = int(image.width);
    out->height = int(image.height);
    out->data.resize(size_t(out->width) * size_t(out->height));
    for (size_t i = 0; i < out->data.size(); ++i)
        out->data[i] = uint32_t(rgb[i * 3]) << 16 | uint32_t(rgb[i * 3 + 1]) << 8 | rgb[i * 3 + 2];
    return true;
}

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
