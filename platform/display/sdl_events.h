// SPDX-License-Identifier: MIT
// How the SDL display turns SDL's events into the display's Event records. Plain functions
// over SDL's event structs, so that they run (and are tested) without a screen; the backend
// in display_sdl.cpp finds the window of each event and hands the records to user32.
//
// Keys and text. A key that has a Win32 virtual key is reported as KeyDown / KeyUp. SDL
// reports the text that same press typed (what the layout and input method make of it) as an
// SDL_TEXTINPUT right behind the SDL_KEYDOWN, since both come from one native key event;
// that text becomes Text events marked as the key's (of_key), which user32 hands to
// TranslateMessage with the key. A key pressed with Ctrl or Alt, and not AltGr, types
// nothing on Win32, so its text is dropped. Every other SDL_TEXTINPUT - from an input
// method, a compose sequence, or a key of the layout that has no virtual key (an umlaut, a
// French '&') - becomes Text events of their own, one per character.
#pragma once

#include "platform/win32_subset/display.h"

#include <SDL.h>

#include <cstdint>
#include <deque>

namespace sdl_display {

// The Win32 virtual key of an SDL key; 0 for a key the program has no name for. Letters are
// named by the layout's letter, as Win32 names them (and by their place on a layout without
// Latin letters, so that Ctrl+C still copies); digits and punctuation by the key's own
// (unshifted) character, as a US layout names those keys, and a key whose character has no
// such name has none: what it types comes as text alone. The keypad follows Num Lock:
// digits with it, the cursor keys without.
unsigned VirtualKey(const SDL_Keysym& key);

// The window an SDL event belongs to, as the backend knows it; tag 0 for none.
struct Target {
    uintptr_t tag = 0;
    // The state user32 last gave the window or last heard of from the window manager.
    // Minimise and restore from the window manager are reported only when they change it,
    // and they change it, so that user32's ShowWindow in answer finds nothing to do.
    display::WindowState* state = nullptr;
};

// What one translation remembers for the next.
struct Translation {
    // The event just translated was a key press, whose text, if any, comes next.
    bool key_owns_text = false;
    // That press was a Ctrl or Alt combination, whose text nobody types.
    bool drop_key_text = false;
};

// Appends the display events of one SDL event to `out` (none, one, or one per character of
// a text event, its bytes read by the strict decoder of utf8.h, so that each ill-formed part
// is one U+FFFD). Events of no known window (tag 0) and events the display has no record for
// append nothing.
void Translate(const SDL_Event& event, const Target& target, Translation* translation,
               std::deque<display::Event>* out);

} // namespace sdl_display
