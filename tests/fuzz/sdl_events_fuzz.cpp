// SPDX-License-Identifier: MIT
// The SDL display's event translation fed SDL events of any content: the event types it
// reads, with every other byte of the event as the input gives it, for a window known or not
// and in any state. What must hold whatever came:
// - nothing for no window, and every record for the window's own tag;
// - a key as a virtual key of 1 to 255, a mouse button as 0, 1 or 2;
// - minimise only from the normal state and restore only from the minimised one;
// - text read as an independent reading of UTF-8 reads it: exactly its characters when it is
//   well-formed, and one U+FFFD at least (never another character in place of bad bytes)
//   when it is not; every character a Unicode scalar value, no more of them than bytes.
#include "platform/display/sdl_events.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace {

using display::EventType;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "sdl_events_fuzz: %s\n", what);
    std::abort();
}

// UTF-8 read the plain way: the length from the lead byte's high bits, the code point from
// the payload bits, then refused by its value (overlong, surrogate, past U+10FFFF). Nothing
// when anything is wrong.
std::optional<std::vector<uint32_t>> ReadWellFormed(std::string_view s) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        const size_t n = b < 0x80             ? 1
                         : (b & 0xE0) == 0xC0 ? 2
                         : (b & 0xF0) == 0xE0 ? 3
                         : (b & 0xF8) == 0xF0 ? 4
                                              : 0;
        if (n == 0 || i + n > s.size())
            return std::nullopt;
        uint32_t cp = n == 1 ? b : b & (0xFF >> (n + 1));
        for (size_t k = 1; k < n; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80)
                return std::nullopt;
            cp = cp << 6 | (c & 0x3F);
        }
        static const uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kLeast[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return std::nullopt;
        out.push_back(cp);
        i += n;
    }
    return out;
}

const Uint32 kTypes[] = {SDL_KEYDOWN,         SDL_KEYUP,         SDL_TEXTINPUT,     SDL_MOUSEMOTION,
                         SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, SDL_WINDOWEVENT,   SDL_TEXTEDITING,
                         SDL_MOUSEWHEEL,      SDL_QUIT,          SDL_KEYMAPCHANGED, SDL_USEREVENT};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    size_t at = 0;
    display::WindowState state = static_cast<display::WindowState>(data[at++] % 3);
    sdl_display::Translation translation;
    std::deque<display::Event> out;
    while (at + 2 <= size) {
        const uint8_t kind = data[at++];
        const uint8_t length = data[at++];
        SDL_Event e;
        std::memset(&e, 0, sizeof e);
        // The bytes after the type field, as many as the input gives for this event.
        const size_t n = std::min<size_t>({size_t(length), size - at, sizeof e - sizeof e.type});
        std::memcpy(reinterpret_cast<unsigned char*>(&e) + sizeof e.type, data + at, n);
        at += n;
        e.type = kTypes[kind % (sizeof kTypes / sizeof kTypes[0])];
        const bool known = (kind & 0x80) == 0;
        const uintptr_t tag = known ? 0x5A5A : 0;
        if (e.type == SDL_TEXTINPUT && (kind & 0x40))
            e.text.text[sizeof e.text.text - 1] = '\0'; // as SDL always ends it
        if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) {
            // A scancode is one of SDL's; its raw bytes read as any number.
            uint32_t raw;
            std::memcpy(&raw, &e.key.keysym.scancode, sizeof raw);
            const auto scancode = static_cast<SDL_Scancode>(raw % SDL_NUM_SCANCODES);
            std::memcpy(&e.key.keysym.scancode, &scancode, sizeof scancode);
        }

        const display::WindowState before = state;
        const size_t first = out.size();
        sdl_display::Translate(e, sdl_display::Target{tag, &state}, &translation, &out);
        if (!tag && out.size() != first)
            Fail("records for no window");
        std::vector<uint32_t> characters;
        for (size_t i = first; i < out.size(); ++i) {
            const display::Event& r = out[i];
            if (r.window != tag)
                Fail("a record for another window");
            switch (r.type) {
            case EventType::KeyDown:
            case EventType::KeyUp:
                if (r.vk == 0 || r.vk > 255)
                    Fail("a key with no virtual key");
                break;
            case EventType::MouseDown:
            case EventType::MouseUp:
                if (r.button < 0 || r.button > 2)
                    Fail("a mouse button of no name");
                break;
            case EventType::Minimize:
                if (before != display::WindowState::Normal ||
                    state != display::WindowState::Minimized)
                    Fail("a minimise that changed nothing");
                break;
            case EventType::Restore:
                if (before != display::WindowState::Minimized ||
                    state != display::WindowState::Normal)
                    Fail("a restore that changed nothing");
                break;
            case EventType::Text:
                if (e.type != SDL_TEXTINPUT)
                    Fail("text from no text event");
                if (r.ch > 0x10FFFF || (r.ch >= 0xD800 && r.ch <= 0xDFFF))
                    Fail("a character that is no Unicode scalar value");
                characters.push_back(r.ch);
                break;
            default:
                break;
            }
        }
        if (e.type == SDL_TEXTINPUT && !characters.empty()) {
            const std::string_view text(e.text.text, strnlen(e.text.text, sizeof e.text.text));
            if (characters.size() > text.size())
                Fail("more characters than bytes");
            if (auto want = ReadWellFormed(text)) {
                if (characters != *want)
                    Fail("well-formed text read otherwise");
            } else {
                bool replaced = false;
                for (uint32_t c : characters)
                    replaced |= c == 0xFFFD;
                if (!replaced)
                    Fail("ill-formed text read as characters only");
            }
        }
        if (out.size() > 256)
            out.clear();
    }
    return 0;
}
