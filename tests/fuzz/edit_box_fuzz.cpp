// SPDX-License-Identifier: MIT
// The edit box as the program has it (75 x 20, a border, the 8-pixel font, beside a button
// that can take the focus), on the headless display, fed what a user and a program can give
// it: keys with and without the characters they type, text of no key, clipboard contents,
// clicks and drags, and the messages EM_GETSEL, EM_SETSEL, WM_SETTEXT, WM_CHAR, WM_KEYDOWN
// sent straight to it. Every byte string is valid input; each operation takes what it needs.
//
// Beyond the sanitizers' findings it checks, after each pump, what must hold whatever came:
// the selection lies within the text, and the text the window holds is the whole text the
// box edits (a zero byte inside would cut one from the other).
#include "platform/display/headless.h"
#include "platform/win32_subset/user32_ext.h"
#include "platform/winapi.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Reads the input front to back; past its end every read gives zeros.
struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool done() const { return at >= size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    uint32_t word() {
        uint32_t w = 0;
        for (int i = 0; i < 4; ++i)
            w = w << 8 | byte();
        return w;
    }
    // A run of bytes, its length first (at most 40, so that texts stay near the box's size).
    std::string text() {
        size_t n = byte() % 41;
        std::string s;
        while (n-- && !done())
            s.push_back(static_cast<char>(byte()));
        return s;
    }
};

// The keys the box and its neighbours know, and a few they do not.
const unsigned kKeys[] = {'A',          'C',          'V',    'X',        'Z',        '0',
                          '1',          '7',          'E',    VK_SPACE,   VK_BACK,    VK_DELETE,
                          VK_INSERT,    VK_HOME,      VK_END, VK_LEFT,    VK_RIGHT,   VK_SHIFT,
                          VK_CONTROL,   VK_MENU,      VK_TAB, VK_RETURN,  VK_ESCAPE,  VK_OEM_PERIOD,
                          VK_OEM_COMMA, VK_OEM_MINUS, VK_ADD, VK_DECIMAL, VK_NUMPAD0, VK_UP};

unsigned KeyOf(uint8_t b) {
    // Mostly the keys above; now and then any virtual key at all.
    if (b >= 0xF0)
        return b;
    return kKeys[b % (sizeof kKeys / sizeof kKeys[0])];
}

struct Box {
    HWND top = nullptr;
    HFONT font = nullptr;
};

const Box& Once() {
    static const Box box = [] {
        setenv("MURVEL_DISPLAY", "headless", 1);
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hbrBackground = HBRUSH(UINT_PTR(COLOR_BTNFACE + 1));
        wc.lpszClassName = "EditBoxFuzz";
        RegisterClassA(&wc);
        Box b;
        b.top = CreateWindowExA(0, "EditBoxFuzz", "Fuzz", WS_VISIBLE | WS_SYSMENU | WS_MINIMIZEBOX,
                                10, 20, 450, 350, nullptr, nullptr, nullptr, nullptr);
        b.font = CreateFontA(8, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, "MS Sans Serif");
        if (!b.top || !b.font) {
            std::fprintf(stderr, "edit_box_fuzz: no window or no font on the headless display\n");
            std::abort();
        }
        return b;
    }();
    return box;
}

HWND Make(const Box& b, LPCSTR cls, LPCSTR text, DWORD style, int x, int y, int w, int h) {
    HWND c = CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, b.top,
                             nullptr, nullptr, nullptr);
    SendMessageA(c, WM_SETFONT, reinterpret_cast<WPARAM>(b.font), 0);
    return c;
}

void Pump() {
    MSG m;
    for (int n = 0; n < 2000 && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE); ++n) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

void Check(HWND edit) {
    if (!IsWindow(edit))
        return;
    DWORD start = 0, end = 0;
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    const DWORD length = DWORD(GetWindowTextLengthA(edit));
    if (start > end || end > length) {
        std::fprintf(stderr, "selection %lu..%lu outside a text of %lu\n",
                     static_cast<unsigned long>(start), static_cast<unsigned long>(end),
                     static_cast<unsigned long>(length));
        std::abort();
    }
    // The whole text selected ends at the window text's end: no zero byte hides part of it.
    const DWORD was_start = start, was_end = end;
    SendMessageA(edit, EM_SETSEL, 0, -1);
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    if (start != 0 || end != length) {
        std::fprintf(stderr, "the box edits %lu characters, its window text has %lu\n",
                     static_cast<unsigned long>(end), static_cast<unsigned long>(length));
        std::abort();
    }
    SendMessageA(edit, EM_SETSEL, was_start, was_end);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Box& b = Once();
    w32::SetClipboardText("");
    HWND button = Make(b, "BUTTON", "Reset", BS_PUSHLIKE, 10, 12, 75, 25);
    HWND edit = Make(b, "EDIT", "150", WS_BORDER | ES_LEFT, 10, 140, 75, 20);
    SetFocus(button);
    Pump();

    Reader in{data, size};
    // Places in and around the box, in the main window's client coordinates.
    auto x_of = [](uint8_t v) { return 4 + v % 90; };
    auto y_of = [](uint8_t v) { return 134 + v % 32; };
    for (int step = 0; step < 200 && !in.done(); ++step) {
        switch (in.byte() % 16) {
        case 0:
            headless::KeyDown(b.top, KeyOf(in.byte()));
            break;
        case 1:
            headless::KeyUp(b.top, KeyOf(in.byte()));
            break;
        case 2: { // a key of another layout, typing what it types
            unsigned vk = KeyOf(in.byte());
            headless::Key(b.top, vk, in.text());
            break;
        }
        case 3:
            headless::Text(b.top, in.text());
            break;
        case 4:
            w32::SetClipboardText(in.text());
            break;
        case 5: {
            int x = x_of(in.byte()), y = y_of(in.byte());
            headless::Click(b.top, x, y);
            break;
        }
        case 6: {
            int x = x_of(in.byte()), y = y_of(in.byte());
            headless::MouseDown(b.top, x, y);
            headless::MouseMove(b.top, x_of(in.byte()) - 30, y);
            headless::MouseUp(b.top, x_of(in.byte()), y);
            break;
        }
        case 7: {
            auto from = static_cast<int32_t>(in.word()), to = static_cast<int32_t>(in.word());
            // Small numbers mostly, so that they land within the text.
            if (!(from & 0x40000000))
                from %= 20;
            if (!(to & 0x40000000))
                to %= 20;
            SendMessageA(edit, EM_SETSEL, WPARAM(from), LPARAM(to));
            break;
        }
        case 8: {
            std::string t = in.text();
            SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(t.c_str()));
            break;
        }
        case 9:
            SendMessageA(edit, WM_CHAR, in.byte(), 1);
            break;
        case 10:
            SendMessageA(edit, WM_KEYDOWN, KeyOf(in.byte()), 1);
            break;
        case 11:
            EnableWindow(edit, in.byte() & 1);
            break;
        case 12:
            SetFocus(in.byte() & 1 ? edit : button);
            break;
        case 13:
            SendMessageA(edit, WM_TIMER, 1, 0);
            break;
        default:
            Pump();
            Check(edit);
            break;
        }
    }
    Pump();
    Check(edit);

    // The next input starts with no key held and no box of this one.
    for (unsigned vk : {VK_SHIFT, VK_CONTROL, VK_MENU})
        headless::KeyUp(b.top, vk);
    DestroyWindow(edit);
    DestroyWindow(button);
    Pump();
    return 0;
}
