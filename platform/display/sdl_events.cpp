// SPDX-License-Identifier: MIT
#include "sdl_events.h"

#include "us_keyboard.h"

#include "platform/win32_subset/user32.h"
#include "platform/win32_subset/utf8.h"

#include <cstring>
#include <string_view>

namespace sdl_display {
namespace {

// The keypad: digits and the decimal point with Num Lock, the cursor keys they carry
// without it (the subset names no Page Up, Page Down or Clear, so 3, 5 and 9 give none).
unsigned KeypadKey(SDL_Keycode sym, bool num_lock) {
    switch (sym) {
    case SDLK_KP_0:
        return num_lock ? VK_NUMPAD0 : VK_INSERT;
    case SDLK_KP_1:
        return num_lock ? VK_NUMPAD0 + 1 : VK_END;
    case SDLK_KP_2:
        return num_lock ? VK_NUMPAD0 + 2 : VK_DOWN;
    case SDLK_KP_3:
        return num_lock ? VK_NUMPAD0 + 3 : 0;
    case SDLK_KP_4:
        return num_lock ? VK_NUMPAD0 + 4 : VK_LEFT;
    case SDLK_KP_5:
        return num_lock ? VK_NUMPAD0 + 5 : 0;
    case SDLK_KP_6:
        return num_lock ? VK_NUMPAD0 + 6 : VK_RIGHT;
    case SDLK_KP_7:
        return num_lock ? VK_NUMPAD0 + 7 : VK_HOME;
    case SDLK_KP_8:
        return num_lock ? VK_NUMPAD0 + 8 : VK_UP;
    case SDLK_KP_9:
        return num_lock ? VK_NUMPAD9 : 0;
    case SDLK_KP_PERIOD:
        return num_lock ? VK_DECIMAL : VK_DELETE;
    case SDLK_KP_MULTIPLY:
        return VK_MULTIPLY;
    case SDLK_KP_PLUS:
        return VK_ADD;
    case SDLK_KP_MINUS:
        return VK_SUBTRACT;
    case SDLK_KP_DIVIDE:
        return VK_DIVIDE;
    case SDLK_KP_ENTER:
        return VK_RETURN;
    default:
        return 0;
    }
}

unsigned ControlKey(SDL_Keycode sym) {
    switch (sym) {
    case SDLK_BACKSPACE:
        return VK_BACK;
    case SDLK_TAB:
        return VK_TAB;
    case SDLK_RETURN:
        return VK_RETURN;
    case SDLK_ESCAPE:
        return VK_ESCAPE;
    case SDLK_DELETE:
        return VK_DELETE;
    case SDLK_INSERT:
        return VK_INSERT;
    case SDLK_HOME:
        return VK_HOME;
    case SDLK_END:
        return VK_END;
    case SDLK_LEFT:
        return VK_LEFT;
    case SDLK_RIGHT:
        return VK_RIGHT;
    case SDLK_UP:
        return VK_UP;
    case SDLK_DOWN:
        return VK_DOWN;
    // Win32 reports either Shift, Ctrl or Alt as the one virtual key of its kind.
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
        return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
        return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT:
        return VK_MENU;
    // The key beside the right Ctrl that asks for the shortcut menu.
    case SDLK_APPLICATION:
        return VK_APPS;
    default:
        // F1 to F12, in a row in both SDL's keycodes and Win32's virtual keys.
        if (sym >= SDLK_F1 && sym <= SDLK_F12)
            return unsigned(VK_F1 + (sym - SDLK_F1));
        return 0;
    }
}

// Appends one Text event per character of SDL's UTF-8 text.
void AppendText(std::string_view utf8, uintptr_t tag, bool of_key,
                std::deque<display::Event>* out) {
    for (uint32_t ch : w32::text::DecodeUtf8(utf8)) {
        display::Event e;
        e.type = display::EventType::Text;
        e.window = tag;
        e.ch = ch;
        e.of_key = of_key;
        out->push_back(e);
    }
}

void AppendWindowEvent(const SDL_WindowEvent& w, const Target& target,
                       std::deque<display::Event>* out) {
    display::Event e;
    e.window = target.tag;
    display::WindowState* state = target.state;
    switch (w.event) {
    case SDL_WINDOWEVENT_CLOSE:
        e.type = display::EventType::Close;
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        // SDL on X11 also says "minimised" when a window is unmapped, as hiding it does; a
        // window user32 has hidden stays hidden.
        if (!state || *state != display::WindowState::Normal)
            return;
        *state = display::WindowState::Minimized;
        e.type = display::EventType::Minimize;
        break;
    case SDL_WINDOWEVENT_RESTORED:
        if (!state || *state != display::WindowState::Minimized)
            return;
        *state = display::WindowState::Normal;
        e.type = display::EventType::Restore;
        break;
    case SDL_WINDOWEVENT_EXPOSED:
        e.type = display::EventType::Expose;
        break;
    default:
        return;
    }
    out->push_back(e);
}

} // namespace

unsigned VirtualKey(const SDL_Keysym& key) {
    SDL_Keycode sym = key.sym;
    // A key's own character, where it is a letter, a digit or punctuation, names the key as
    // on a US layout.
    if (sym > 0 && sym < 0x80)
        if (unsigned vk = display::UsKeyOfCharacter(uint32_t(sym)))
            return vk;
    if (unsigned vk = ControlKey(sym))
        return vk;
    if (unsigned vk = KeypadKey(sym, (key.mod & KMOD_NUM) != 0))
        return vk;
    // A letter key of a layout without Latin letters (its keycode is the layout's own
    // character, outside ASCII) is named by its place.
    if (sym >= 0x80 && !(sym & SDLK_SCANCODE_MASK) && key.scancode >= SDL_SCANCODE_A &&
        key.scancode <= SDL_SCANCODE_Z)
        return unsigned('A' + (key.scancode - SDL_SCANCODE_A));
    return 0;
}

void Translate(const SDL_Event& event, const Target& target, Translation* translation,
               std::deque<display::Event>* out) {
    // The text of a key press comes right behind it or not at all.
    const bool key_owns_text = translation->key_owns_text;
    const bool drop_key_text = translation->drop_key_text;
    translation->key_owns_text = translation->drop_key_text = false;
    if (!target.tag)
        return;
    display::Event e;
    e.window = target.tag;
    switch (event.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const SDL_MouseButtonEvent& b = event.button;
        if (b.button == SDL_BUTTON_LEFT)
            e.button = 0;
        else if (b.button == SDL_BUTTON_RIGHT)
            e.button = 1;
        else if (b.button == SDL_BUTTON_MIDDLE)
            e.button = 2;
        else
            return;
        e.type = event.type == SDL_MOUSEBUTTONDOWN ? display::EventType::MouseDown
                                                   : display::EventType::MouseUp;
        e.x = b.x;
        e.y = b.y;
        break;
    }
    case SDL_MOUSEMOTION:
        e.type = display::EventType::MouseMove;
        e.x = event.motion.x;
        e.y = event.motion.y;
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        e.vk = VirtualKey(event.key.keysym);
        if (!e.vk)
            return;
        e.type =
            event.type == SDL_KEYDOWN ? display::EventType::KeyDown : display::EventType::KeyUp;
        translation->key_owns_text = event.type == SDL_KEYDOWN;
        // A key with Ctrl or the left Alt types nothing on Win32 (Ctrl makes a control
        // character of a letter, which TranslateMessage makes itself; Alt a menu key), though
        // X still reports text for Ctrl with a digit or Alt with a letter. AltGr (the right
        // Alt, or the layout's mode switch) types the layout's third character of a key, an
        // '@' or a euro sign on many European layouts.
        translation->drop_key_text = event.type == SDL_KEYDOWN &&
                                     (event.key.keysym.mod & (KMOD_CTRL | KMOD_LALT)) &&
                                     !(event.key.keysym.mod & (KMOD_RALT | KMOD_MODE));
        break;
    }
    case SDL_TEXTINPUT:
        // SDL ends the text with a zero byte; a text that fills the whole field is taken no
        // further than the field.
        if (!drop_key_text)
            AppendText(
                std::string_view(event.text.text, strnlen(event.text.text, sizeof event.text.text)),
                target.tag, key_owns_text, out);
        return;
    case SDL_WINDOWEVENT:
        AppendWindowEvent(event.window, target, out);
        return;
    default:
        return;
    }
    out->push_back(e);
}

} // namespace sdl_display
