// SPDX-License-Identifier: MIT
// The SDL display's translation of SDL events, on hand-made SDL events (no screen, SDL not
// initialised): keys to virtual keys, a key's text kept with the key, text of no key, the
// mouse, and the window manager's close, minimise, restore and exposure.
#include "platform/display/sdl_events.h"
#include "platform/display/us_keyboard.h"
#include "platform/winapi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using display::EventType;

namespace {

// Feeds SDL events built by hand to sdl_display::Translate, one at a time, and compares the
// display events that come out with lists written in the tests. Small builders fill in the few
// fields a test is about, and Translated keeps the window state, the Translation and the output
// queue together over a run. Order counts: a text belongs to a key only when it comes right after
// that key's press, and a minimise or restore is judged against the state that earlier events
// left. Two of the key tests call sdl_display::VirtualKey directly, with no queue between.
constexpr uintptr_t kTag = 0x1234;
constexpr Uint32 kId = 7;

// A key press or release; the defaults suit a plain press with no modifier held, and a repeat of 1
// marks the further presses SDL sends while a key is held down.
SDL_Event Key(Uint32 type, SDL_Keycode sym, SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN,
              Uint16 mod = 0, Uint8 repeat = 0) {
    SDL_Event e{};
    e.type = type;
    e.key.windowID = kId;
    e.key.repeat = repeat;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = scancode;
    e.key.keysym.mod = mod;
    return e;
}

SDL_Event Text(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = kId;
    // strncpy fills the rest of its count with zeros after a shorter text, which ends it; a count
    // of one less than the field keeps a longer text out of the last byte.
    std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
    return e;
}

SDL_Event Button(Uint32 type, Uint8 button, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.windowID = kId;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    return e;
}

SDL_Event WindowEvent(Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = kId;
    e.window.event = what;
    return e;
}

// One window with its state, and what the translation made of a run of SDL events.
struct Translated {
    // Translate gets a pointer to this and both reads and changes it; a test that needs another
    // starting state sets it before the first event goes in.
    display::WindowState state = display::WindowState::Normal;
    // One object for the whole run, handed to each call, so that what one event leaves behind can
    // bear on the next.
    sdl_display::Translation translation;
    // Grows in the order of the events, but not one for one: a text of two characters adds two,
    // while a digit's text with Ctrl held adds none.
    std::deque<display::Event> out;

    Translated& operator<<(const SDL_Event& e) {
        sdl_display::Translate(e, sdl_display::Target{kTag, &state}, &translation, &out);
        return *this;
    }
    std::vector<EventType> Types() const {
        std::vector<EventType> t;
        for (const auto& e : out)
            t.push_back(e.type);
        return t;
    }
    // Leaves out the other event types, so its positions match those of OfKey and not those of
    // Types.
    std::vector<uint32_t> Characters() const {
        std::vector<uint32_t> c;
        for (const auto& e : out)
            if (e.type == EventType::Text)
                c.push_back(e.ch);
        return c;
    }
    // Whether each Text event is a key's.
    std::vector<bool> OfKey() const {
        std::vector<bool> k;
        for (const auto& e : out)
            if (e.type == EventType::Text)
                k.push_back(e.of_key);
        return k;
    }
};

TEST(SdlKeys, VirtualKeysOfTheKeysTheProgramUses) {
    // sym is what the user's layout makes of the key and scancode is its place on the keyboard;
    // the cases where the two disagree show which one decides. A vk of 0 means that the key has no
    // virtual key.
    struct Case {
        SDL_Keycode sym;
        SDL_Scancode scancode;
        Uint16 mod;
        unsigned vk;
    } cases[] = {
        {SDLK_a, SDL_SCANCODE_A, 0, 'A'},
        {SDLK_z, SDL_SCANCODE_Z, KMOD_SHIFT, 'Z'},
        // A French keyboard: the A key is where a US Q is; Win32 names it A.
        {SDLK_a, SDL_SCANCODE_Q, 0, 'A'},
        {SDLK_0, SDL_SCANCODE_0, 0, '0'},
        {SDLK_9, SDL_SCANCODE_9, KMOD_SHIFT, '9'},
        {SDLK_SPACE, SDL_SCANCODE_SPACE, 0, VK_SPACE},
        {SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, 0, VK_BACK},
        {SDLK_DELETE, SDL_SCANCODE_DELETE, 0, VK_DELETE},
        {SDLK_INSERT, SDL_SCANCODE_INSERT, 0, VK_INSERT},
        {SDLK_LEFT, SDL_SCANCODE_LEFT, 0, VK_LEFT},
        {SDLK_RIGHT, SDL_SCANCODE_RIGHT, 0, VK_RIGHT},
        {SDLK_UP, SDL_SCANCODE_UP, 0, VK_UP},
        {SDLK_DOWN, SDL_SCANCODE_DOWN, 0, VK_DOWN},
        {SDLK_HOME, SDL_SCANCODE_HOME, 0, VK_HOME},
        {SDLK_END, SDL_SCANCODE_END, 0, VK_END},
        {SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, 0, VK_SHIFT},
        {SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, 0, VK_SHIFT},
        {SDLK_LCTRL, SDL_SCANCODE_LCTRL, 0, VK_CONTROL},
        {SDLK_RCTRL, SDL_SCANCODE_RCTRL, 0, VK_CONTROL},
        {SDLK_LALT, SDL_SCANCODE_LALT, 0, VK_MENU},
        {SDLK_RALT, SDL_SCANCODE_RALT, 0, VK_MENU},
        {SDLK_RETURN, SDL_SCANCODE_RETURN, 0, VK_RETURN},
        {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, 0, VK_RETURN},
        {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 0, VK_ESCAPE},
        {SDLK_TAB, SDL_SCANCODE_TAB, 0, VK_TAB},
        {SDLK_MINUS, SDL_SCANCODE_MINUS, 0, VK_OEM_MINUS},
        {SDLK_PERIOD, SDL_SCANCODE_PERIOD, 0, VK_OEM_PERIOD},
        {SDLK_COMMA, SDL_SCANCODE_COMMA, 0, VK_OEM_COMMA},
        {SDLK_SEMICOLON, SDL_SCANCODE_SEMICOLON, 0, VK_OEM_1},
        {SDLK_QUOTE, SDL_SCANCODE_APOSTROPHE, 0, VK_OEM_7},
        {SDLK_BACKSLASH, SDL_SCANCODE_BACKSLASH, 0, VK_OEM_5},
        // The keypad follows Num Lock.
        {SDLK_KP_0, SDL_SCANCODE_KP_0, KMOD_NUM, VK_NUMPAD0},
        {SDLK_KP_9, SDL_SCANCODE_KP_9, KMOD_NUM, VK_NUMPAD9},
        {SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, KMOD_NUM, VK_DECIMAL},
        {SDLK_KP_4, SDL_SCANCODE_KP_4, 0, VK_LEFT},
        {SDLK_KP_7, SDL_SCANCODE_KP_7, 0, VK_HOME},
        {SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, 0, VK_DELETE},
        {SDLK_KP_5, SDL_SCANCODE_KP_5, 0, 0},
        {SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS, 0, VK_ADD},
        // A key whose own character is not the one user32 would type for the key in its
        // place has no virtual key, so that its text comes through as it is: the French
        // '&' on the 1 key, the German sharp s on the minus key, an 'é' on the 2 key.
        {'&', SDL_SCANCODE_1, 0, 0},
        {0xDF, SDL_SCANCODE_MINUS, 0, 0},
        {0xE9, SDL_SCANCODE_2, 0, 0},
        // A Cyrillic letter is named by its place, so that Ctrl+C still copies.
        {0x0441, SDL_SCANCODE_C, KMOD_CTRL, 'C'},
        // The function keys (Alt+F4 closes, Shift+F10 opens the box's menu) and the menu key.
        {SDLK_F1, SDL_SCANCODE_F1, 0, VK_F1},
        {SDLK_F4, SDL_SCANCODE_F4, KMOD_ALT, VK_F4},
        {SDLK_F10, SDL_SCANCODE_F10, KMOD_SHIFT, VK_F10},
        {SDLK_F12, SDL_SCANCODE_F12, 0, VK_F12},
        {SDLK_APPLICATION, SDL_SCANCODE_APPLICATION, 0, VK_APPS},
        {SDLK_F13, SDL_SCANCODE_F13, 0, 0},
        {SDLK_CAPSLOCK, SDL_SCANCODE_CAPSLOCK, 0, 0},
    };
    for (const Case& c : cases) {
        SDL_Keysym k{};
        k.sym = c.sym;
        k.scancode = c.scancode;
        k.mod = c.mod;
        EXPECT_EQ(sdl_display::VirtualKey(k), c.vk) << "sym " << c.sym;
    }
}

// The SDL display names a key by its character and the headless display types a key's
// character by the same US layout: read either way it must give back what it was given.
TEST(SdlKeys, KeysNamedByTheirCharacterTypeThatCharacterOnTheHeadlessKeyboard) {
    int named = 0;
    for (SDL_Keycode c = 0x20; c < 0x7F; ++c) {
        SDL_Keysym key{};
        // The scancode stays unknown, so the name can come from the character alone.
        key.sym = c;
        const unsigned vk = sdl_display::VirtualKey(key);
        // Characters that no key types without Shift, such as 'A' or '@', must give 0 here. If 'A'
        // did get a virtual key, the comparison below would fail, since that key types 'a' without
        // Shift.
        if (!vk)
            continue;
        // Without the count, a VirtualKey that returned 0 for everything would pass this loop
        // unnoticed.
        ++named;
        EXPECT_EQ(display::UsCharacterOfKey(vk, false), uint32_t(c)) << "keycode " << c;
    }
    // The 26 letters, the 10 digits, the space bar and the 11 punctuation keys.
    EXPECT_EQ(named, 48);
    // The second argument is the Shift state: the key 'A' types 'a' without it and 'A' with it.
    EXPECT_EQ(display::UsCharacterOfKey('A', true), uint32_t('A'));
    EXPECT_EQ(display::UsCharacterOfKey('2', true), uint32_t('@'));
    EXPECT_EQ(display::UsCharacterOfKey(VK_OEM_7, true), uint32_t('"'));
    // The keypad types its own characters, but no character names a keypad key.
    EXPECT_EQ(display::UsCharacterOfKey(VK_SUBTRACT, true), uint32_t('-'));
    // Two keys type '-', the one in the digit row and the keypad's; going back from the character
    // must give the first, so this direction is no plain inverse.
    EXPECT_EQ(display::UsKeyOfCharacter('-'), unsigned(VK_OEM_MINUS));
}

TEST(SdlKeys, AKeyPressTypesOnceAndRepeatsAsKeyDowns) {
    Translated run;
    // The second press carries repeat 1 and still comes out as a KeyDown with a Text of its own,
    // so five SDL events give five display events.
    run << Key(SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_A) << Text("a")
        << Key(SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_A, 0, 1) << Text("a")
        << Key(SDL_KEYUP, SDLK_a, SDL_SCANCODE_A);
    EXPECT_EQ(run.Types(),
              (std::vector<EventType>{EventType::KeyDown, EventType::Text, EventType::KeyDown,
                                      EventType::Text, EventType::KeyUp}));
    EXPECT_EQ(run.Characters(), (std::vector<uint32_t>{'a', 'a'}));
    EXPECT_EQ(run.OfKey(), (std::vector<bool>{true, true}));
    for (const auto& e : run.out) {
        EXPECT_EQ(e.window, kTag);
        if (e.type != EventType::Text) {
            EXPECT_EQ(e.vk, unsigned('A'));
        }
    }
}

// A press with a virtual key gives a KeyDown and claims the text that comes right behind it; a
// press without one gives nothing, and its text stands alone. With Ctrl or the left Alt held at
// the press the text is dropped, while the right Alt lets it through.
TEST(SdlKeys, TextIsTheLayoutsAndBelongsToTheKeyRightBeforeIt) {
    struct Case {
        const char* what;
        std::vector<SDL_Event> events;
        std::vector<EventType> types;
        // Code points, not bytes: the five bytes C3 A9 E2 82 AC of the first case become 0xE9 and
        // 0x20AC. In the last case FF begins no UTF-8 sequence and C3 is cut short by the end, so
        // each turns into one 0xFFFD.
        std::vector<uint32_t> characters;
        std::vector<bool> of_key;
    } cases[] = {
        {"an input method's text, no key",
         {Text("\xC3\xA9\xE2\x82\xAC")},
         {EventType::Text, EventType::Text},
         {0xE9, 0x20AC},
         {false, false}},
        {"German Shift+2: the layout's '\"', with the key of the US '2'",
         {Key(SDL_KEYDOWN, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT),
          Key(SDL_KEYDOWN, SDLK_2, SDL_SCANCODE_2, KMOD_LSHIFT), Text("\"")},
         {EventType::KeyDown, EventType::KeyDown, EventType::Text},
         {'"'},
         {true}},
        {"French '.': Shift with the key whose own character is ';'",
         {Key(SDL_KEYDOWN, SDLK_SEMICOLON, SDL_SCANCODE_COMMA, KMOD_LSHIFT), Text(".")},
         {EventType::KeyDown, EventType::Text},
         {'.'},
         {true}},
        {"a key with no virtual key: its text is all there is",
         {Key(SDL_KEYDOWN, 0xE9, SDL_SCANCODE_2), Text("\xC3\xA9")},
         {EventType::Text},
         {0xE9},
         {false}},
        {"AltGr types the layout's third character of the key",
         {Key(SDL_KEYDOWN, SDLK_RALT, SDL_SCANCODE_RALT, KMOD_RALT),
          Key(SDL_KEYDOWN, SDLK_q, SDL_SCANCODE_Q, KMOD_RALT), Text("@")},
         {EventType::KeyDown, EventType::KeyDown, EventType::Text},
         {'@'},
         {true}},
        {"Alt with a letter is a menu key and types nothing",
         {Key(SDL_KEYDOWN, SDLK_f, SDL_SCANCODE_F, KMOD_LALT), Text("f")},
         {EventType::KeyDown},
         {},
         {}},
        {"Ctrl with a digit types nothing, though X reports its text",
         {Key(SDL_KEYDOWN, SDLK_1, SDL_SCANCODE_1, KMOD_LCTRL), Text("1")},
         {EventType::KeyDown},
         {},
         {}},
        {"only the text right behind the key is the key's",
         {Key(SDL_KEYDOWN, SDLK_b, SDL_SCANCODE_B), Text("b"), Text("x")},
         {EventType::KeyDown, EventType::Text, EventType::Text},
         {'b', 'x'},
         {true, false}},
        {"a key release owns no text",
         {Key(SDL_KEYUP, SDLK_b, SDL_SCANCODE_B), Text("y")},
         {EventType::KeyUp, EventType::Text},
         {'y'},
         {false}},
        {"each ill-formed part is one U+FFFD, the characters around it kept",
         {Text("a\xFF"
               "b\xC3")},
         {EventType::Text, EventType::Text, EventType::Text, EventType::Text},
         {'a', 0xFFFD, 'b', 0xFFFD},
         {false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new run for each case, so that no key press of one case can claim a text of the next.
        Translated run;
        for (const SDL_Event& e : c.events)
            run << e;
        EXPECT_EQ(run.Types(), c.types);
        EXPECT_EQ(run.Characters(), c.characters);
        EXPECT_EQ(run.OfKey(), c.of_key);
    }
}

TEST(SdlKeys, ATextThatFillsSdlsWholeFieldIsReadNoFurther) {
    SDL_Event e = Text("");
    std::memset(e.text.text, 'x', sizeof e.text.text); // no terminating zero
    Translated run;
    run << e;
    // The parentheses matter: they ask for as many x's as the field has bytes, where braces would
    // make a list of two numbers.
    EXPECT_EQ(run.Characters(), std::vector<uint32_t>(sizeof e.text.text, 'x'));
}

TEST(SdlMouse, ButtonsAndMotionInClientCoordinates) {
    Translated run;
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.windowID = kId;
    move.motion.x = -5; // captured, outside the window
    move.motion.y = 300;
    // Five events go in and four are wanted: the X1 button gives nothing.
    run << Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 20)
        << Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 11, 21)
        << Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 12, 22)
        << Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1, 13, 23) << move;
    // button is the display's numbering, 0 left, 1 right, 2 middle, where SDL counts left 1,
    // middle 2, right 3; so SDL's 3 must become 1. A move has button 0.
    struct Want {
        EventType type;
        int button, x, y;
    } want[] = {{EventType::MouseDown, 0, 10, 20},
                {EventType::MouseUp, 1, 11, 21},
                {EventType::MouseDown, 2, 12, 22},
                {EventType::MouseMove, 0, -5, 300}};
    // An ASSERT, since the loop below reads want by the index of out and would run past its end if
    // there were more events.
    ASSERT_EQ(run.out.size(), std::size(want));
    for (size_t i = 0; i < run.out.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(run.out[i].type, want[i].type);
        EXPECT_EQ(run.out[i].button, want[i].button);
        EXPECT_EQ(run.out[i].x, want[i].x);
        EXPECT_EQ(run.out[i].y, want[i].y);
        EXPECT_EQ(run.out[i].window, kTag);
    }
}

TEST(SdlWindow, CloseAndExposureAlwaysMinimiseAndRestoreOnlyWhenTheyChangeTheState) {
    using S = display::WindowState;
    // before is the state the run starts in and after the one it must end in. In the minimise case
    // the first event turns Normal into Minimized and gives Minimize, the second finds it so
    // already and gives nothing, and the restore brings Normal back.
    struct Case {
        const char* what;
        S before;
        std::vector<Uint8> events;
        std::vector<EventType> types;
        S after;
    } cases[] = {
        {"close and exposure",
         S::Normal,
         {SDL_WINDOWEVENT_CLOSE, SDL_WINDOWEVENT_EXPOSED},
         {EventType::Close, EventType::Expose},
         S::Normal},
        {"minimise then restore",
         S::Normal,
         {SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESTORED},
         {EventType::Minimize, EventType::Restore},
         S::Normal},
        {"the window manager confirms the program's own minimise",
         S::Minimized,
         {SDL_WINDOWEVENT_MINIMIZED},
         {},
         S::Minimized},
        {"a restore of a window that is not minimised",
         S::Normal,
         {SDL_WINDOWEVENT_RESTORED},
         {},
         S::Normal},
        // SDL on X11 reports an unmapped window as minimised too.
        {"a hidden window stays hidden", S::Hidden, {SDL_WINDOWEVENT_MINIMIZED}, {}, S::Hidden},
        {"moves and focus are none of user32's business",
         S::Normal,
         {SDL_WINDOWEVENT_MOVED, SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_SHOWN},
         {},
         S::Normal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Translated run;
        run.state = c.before;
        for (Uint8 what : c.events)
            run << WindowEvent(what);
        EXPECT_EQ(run.Types(), c.types);
        // Checked beside the events, because a hidden window could give no event and still have
        // lost its Hidden state.
        EXPECT_EQ(run.state, c.after);
    }
}

TEST(SdlWindow, EventsOfNoKnownWindowGiveNothing) {
    sdl_display::Translation t;
    std::deque<display::Event> out;
    // The empty target stands for a window that is not known; even a plain key press, which gives
    // a KeyDown elsewhere, is dropped.
    sdl_display::Translate(Key(SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_A), sdl_display::Target{}, &t,
                           &out);
    sdl_display::Translate(WindowEvent(SDL_WINDOWEVENT_CLOSE), sdl_display::Target{}, &t, &out);
    EXPECT_TRUE(out.empty());
}

} // namespace
