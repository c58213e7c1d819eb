// SPDX-License-Identifier: MIT
// The headless display's test API (headless.h): input injected into the display's queue as
// a window system would report it, and what the display keeps of each window read back.
#include "headless.h"
#include "headless_state.h"
#include "png_file.h"
#include "us_keyboard.h"

#include "platform/win32_subset/user32.h"
#include "platform/win32_subset/utf8.h"

#include <png.h>

namespace headless {
namespace {

using namespace internal;

// The events of one user action, queued together so that a key press and the characters it
// typed reach the window thread as one.
bool InjectAll(HWND hwnd, std::vector<display::Event> events) {
    // The window lookup and the pushes share one hold of the lock, so a reader that takes the same
    // lock sees the whole batch or none of it. An empty batch still returns true if the window is
    // found.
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
    // Notified after the lock is released, so a woken thread need not wait for this one to let go
    // of it.
    s.changed.notify_all();
    return true;
}

bool Inject(HWND hwnd, display::Event e) {
    return InjectAll(hwnd, {e});
}

// One event per decoded code point, not per byte: C3 A9 gives a single event with ch 0xE9. of_key
// tells characters typed by a key press from those of no key.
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

// A null typed means the display's own keyboard picks the character, while an empty string means
// the press types nothing. The lock guards the held table and is released before InjectAll, which
// locks the same non-recursive mutex again.
bool InjectKey(HWND hwnd, unsigned vk, bool down, const std::string* typed) {
    display::Event e;
    e.type = down ? display::EventType::KeyDown : display::EventType::KeyUp;
    e.vk = vk;
    std::vector<display::Event> events{e};
    State& s = S();
    {
        std::lock_guard<std::mutex> g(s.lock);
        bool* held = s.held;
        // A zero character means the key types nothing, and the press is then queued alone.
        if (down && !typed && !held[VK_CONTROL] && !held[VK_MENU])
            if (uint32_t ch = display::UsCharacterOfKey(vk & 0xFF, held[VK_SHIFT])) {
                display::Event c;
                c.type = display::EventType::Text;
                c.ch = ch;
                c.of_key = true;
                events.push_back(c);
            }
        // The mask keeps the index within 0 to 255; the event itself carries vk unmasked.
        held[vk & 0xFF] = down;
    }
    if (down && typed)
        for (const display::Event& c : TextEvents(*typed, true))
            events.push_back(c);
    return InjectAll(hwnd, std::move(events));
}

// get runs under the lock and its result is returned by value, so a caption is copied before
// another thread can change it. get must not take the lock itself. Callers name T because a lambda
// converts to the function pointer only when T is not deduced.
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
    // The two events are queued under separate locks, so the window thread may handle the press
    // before the release is queued. If the press is refused, no release is sent.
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
    // The release also clears the held entry, so to type a shifted character, hold Shift with
    // KeyDown, call Key, then KeyUp.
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
    // Only queues the request: IsMinimized reads the window's state, which this call does not
    // change.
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
    // A minimized window counts as shown.
    return Query<bool>(hwnd, false,
                       [](const Window& w) { return w.state != display::WindowState::Hidden; });
}

int PresentCount(HWND hwnd) {
    // -1 means no such window, which sets it apart from a count of 0.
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
    // Set after the header is read, which fills in the file's own format, and before
    // PNG_IMAGE_SIZE, which depends on it: a 2 x 2 image needs 12 bytes.
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    // out is written only from here on, so a failed load leaves it as it was.
    out->width = int(image.width);
    out->height = int(image.height);
    out->data.resize(size_t(out->width) * size_t(out->height));
    // Packs three bytes into one pixel: 12 34 56 becomes 0x00123456.
    for (size_t i = 0; i < out->data.size(); ++i)
        out->data[i] = uint32_t(rgb[i * 3]) << 16 | uint32_t(rgb[i * 3 + 1]) << 8 | rgb[i * 3 + 2];
    return true;
}

} // namespace headless
