// SPDX-License-Identifier: MIT
// The divisor box as a user edits it, the same scenarios on both hosts: on the real Win32
// (with the rest of this folder, run under Wine on Linux) and on our subset's headless
// display. Input comes as a user gives it: SendInput on Win32, the headless display's
// injected events on the subset.
#include "platform/vcl/graphics.h"
#include "platform/winapi.h"
#include "rendering/frame.h"
#include "rendering/sprites.h"
#include "shell/program.h"
#include "tests/program/forget_program.h"

#ifndef _WIN32
#include "platform/display/headless.h"
#include "platform/win32_subset/user32_ext.h"
#include <cstdlib>
#endif

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace edit_box {
namespace {

using Clock = std::chrono::steady_clock;

bool Pump(int milliseconds) {
    auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
    MSG m;
    do {
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == WM_QUIT)
                return false;
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        Sleep(1);
    } while (Clock::now() < end);
    return true;
}

bool PumpUntil(const std::function<bool()>& condition, int limit = 5000) {
    auto end = Clock::now() + std::chrono::milliseconds(limit);
    while (!condition())
        if (Clock::now() > end || !Pump(1))
            return condition();
    return true;
}

std::string TextOf(HWND window) {
    char text[256] = "";
    GetWindowTextA(window, text, sizeof text);
    return text;
}

std::pair<DWORD, DWORD> Selection() {
    DWORD a = 99, b = 99;
    SendMessageA(EditDivisor, EM_GETSEL, reinterpret_cast<WPARAM>(&a),
                 reinterpret_cast<LPARAM>(&b));
    return {a, b};
}

// ---- Input, as each host takes it from a user ----------------------------------------------
#ifdef _WIN32
void Send(INPUT input) {
    SendInput(1, &input, sizeof input);
}
void KeyDown(WORD vk) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    Send(input);
}
void KeyUp(WORD vk) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.dwFlags = KEYEVENTF_KEYUP;
    Send(input);
}
// A press of a mouse button (0 left, 1 right) at a point of the main window's client area.
void ClickAt(POINT client, int button = 0) {
    ClientToScreen(MainWindow, &client);
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = (client.x * 65536 + w / 2) / w;
    input.mi.dy = (client.y * 65536 + h / 2) / h;
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    Send(input);
    input.mi.dwFlags = button ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN;
    Send(input);
    input.mi.dwFlags = button ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP;
    Send(input);
}
// A left click at a point of a popup window's client area.
void ClickInPopup(HWND popup, POINT at) {
    RECT r;
    GetWindowRect(popup, &r);
    POINT client{r.left + at.x, r.top + at.y};
    ScreenToClient(MainWindow, &client);
    ClickAt(client);
}
void SetClipboard(const std::string& text) {
    ASSERT_TRUE(OpenClipboard(MainWindow));
    // No text at all is an empty clipboard, not one that holds an empty text.
    EmptyClipboard();
    if (text.empty()) {
        CloseClipboard();
        return;
    }
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    std::memcpy(GlobalLock(memory), text.c_str(), text.size() + 1);
    GlobalUnlock(memory);
    SetClipboardData(CF_TEXT, memory);
    CloseClipboard();
}
void StartDisplay() {}
#else
void KeyDown(WORD vk) {
    headless::KeyDown(MainWindow, vk);
}
void KeyUp(WORD vk) {
    headless::KeyUp(MainWindow, vk);
}
void ClickAt(POINT client, int button = 0) {
    headless::Click(MainWindow, client.x, client.y, button);
}
void ClickInPopup(HWND popup, POINT at) {
    headless::Click(popup, at.x, at.y);
}
void SetClipboard(const std::string& text) {
    w32::SetClipboardText(text);
}
void StartDisplay() {
    setenv("MURVEL_DISPLAY", "headless", 1);
    headless::SetScreenSize(1024, 768);
}
#endif

void Key(WORD vk) {
    KeyDown(vk);
    KeyUp(vk);
}
// Keys pressed with modifiers held, in order, and let go in the reverse order.
void Chord(std::initializer_list<WORD> modifiers, WORD vk) {
    for (WORD m : modifiers)
        KeyDown(m);
    Key(vk);
    for (auto m = std::rbegin(modifiers); m != std::rend(modifiers); ++m)
        KeyUp(*m);
}
// Digits, typed by their keys.
void Type(const std::string& digits) {
    for (char c : digits)
        Key(WORD(c));
}

// Where the box shows the boundary before its character `i`, in the main window's client
// area, as the box itself reports it.
POINT CharacterPoint(int i) {
    const LRESULT at = SendMessageA(EditDivisor, EM_POSFROMCHAR, WPARAM(i), 0);
    // The box stands at (10, 140) with a one-pixel border around its client area.
    return POINT{11 + short(LOWORD(at)), 141 + short(HIWORD(at)) + 5};
}

class EditBoxTest : public ::testing::Test {
  protected:
    void SetUp() override {
        StartDisplay();
        ASSERT_TRUE(StartUp());
        ASSERT_TRUE(PumpUntil([] { return BackBuffer && BackBuffer->GetHeight() > 0; }));
        Pump(30);
        // The box takes the focus from a click, as a user gives it.
        ClickAt(POINT{80, 150});
        ASSERT_TRUE(PumpUntil([] { return GetFocus() == EditDivisor; }));
    }
    void TearDown() override {
        if (MainWindow && IsWindow(MainWindow)) {
            DestroyWindow(MainWindow);
            PumpUntil([] { return false; }, 100);
        }
        ForgetProgram();
    }
    // The box holds `text` with [start, end) selected, and nothing to undo.
    static void Show(const char* text, DWORD start, DWORD end) {
        SetWindowTextA(EditDivisor, text);
        SendMessageA(EditDivisor, EM_SETSEL, start, end);
        Pump(20);
    }
    // Pumps until the box's text and selection are as wanted (input arrives in its own time).
    static bool Shows(const std::string& text, DWORD start, DWORD end) {
        return PumpUntil(
            [&] {
                return TextOf(EditDivisor) == text && Selection() == std::make_pair(start, end);
            },
            2000);
    }
};

TEST_F(EditBoxTest, CtrlLeftAndRightGoByWordsAndShiftSelects) {
    Show("12 34  56", 9, 9);
    Chord({VK_CONTROL}, VK_LEFT);
    EXPECT_TRUE(Shows("12 34  56", 7, 7));
    Chord({VK_CONTROL}, VK_LEFT);
    EXPECT_TRUE(Shows("12 34  56", 3, 3));
    Chord({VK_CONTROL}, VK_RIGHT);
    EXPECT_TRUE(Shows("12 34  56", 7, 7));
    Chord({VK_SHIFT, VK_CONTROL}, VK_LEFT);
    EXPECT_TRUE(Shows("12 34  56", 3, 7));
    Show("12 34  56", 0, 0);
    Chord({VK_SHIFT, VK_CONTROL}, VK_RIGHT);
    Chord({VK_SHIFT, VK_CONTROL}, VK_RIGHT);
    EXPECT_TRUE(Shows("12 34  56", 0, 7));
}

TEST_F(EditBoxTest, ADoubleClickSelectsAWordWithTheBlanksAfterIt) {
    // Between the 3 and the 4, and between the 5 and the 6: their words with their blanks.
    const std::pair<int, std::pair<DWORD, DWORD>> cases[] = {{4, {3, 7}}, {8, {7, 9}}, {1, {0, 3}}};
    for (const auto& [boundary, selected] : cases) {
        SCOPED_TRACE(boundary);
        Show("12 34  56", 0, 0);
        const POINT p = CharacterPoint(boundary);
        ClickAt(p);
        ClickAt(p);
        EXPECT_TRUE(Shows("12 34  56", selected.first, selected.second));
        // A pause, so that the next pair of clicks is not taken for more of this one.
        Pump(600);
    }
}

TEST_F(EditBoxTest, CtrlDeleteTakesTheRestAndShiftDeleteTheCharacterBefore) {
    Show("12 34  56", 3, 3);
    Chord({VK_CONTROL}, VK_DELETE);
    EXPECT_TRUE(Shows("12 ", 3, 3));
    Show("12 34", 3, 3);
    Chord({VK_SHIFT}, VK_DELETE);
    EXPECT_TRUE(Shows("1234", 2, 2));
    Chord({VK_CONTROL}, 'Z');
    EXPECT_TRUE(Shows("12 34", 2, 3));
}

TEST_F(EditBoxTest, UndoTakesBackTheChangeSinceTheBackspace) {
    Show("", 0, 0);
    Type("123");
    ASSERT_TRUE(Shows("123", 3, 3));
    Type("4");
    Key(VK_BACK);
    Type("5");
    ASSERT_TRUE(Shows("1235", 4, 4));
    Chord({VK_CONTROL}, 'Z');
    EXPECT_TRUE(Shows("1234", 3, 4));
}

TEST_F(EditBoxTest, APasteLongerThanTheBoxKeepsWhatFits) {
    Show("", 0, 0);
    SetClipboard(std::string(300, '7'));
    Chord({VK_CONTROL}, 'V');
    EXPECT_TRUE(PumpUntil([] { return !TextOf(EditDivisor).empty(); }, 2000));
    const std::string kept = TextOf(EditDivisor);
    EXPECT_EQ(kept, std::string(kept.size(), '7'));
    EXPECT_GT(kept.size(), 10u);
    EXPECT_LT(kept.size(), 30u);
    EXPECT_EQ(Selection(), std::make_pair(DWORD(kept.size()), DWORD(kept.size())));
}

// ---- The shortcut menu -----------------------------------------------------------------------
// While it is open the menu holds the window thread in a loop of its own, on both hosts;
// what a test does there it does from a timer, which that loop dispatches.
std::function<void(HWND menu)>& InMenu() {
    static std::function<void(HWND)> act;
    return act;
}
void CALLBACK RunInMenu(HWND, UINT, UINT_PTR id, DWORD) {
    // The menu opens when the right click has been taken from the queue: until then the
    // timer comes again.
    HWND menu = FindWindowA("#32768", nullptr);
    if (!menu || !IsWindowVisible(menu))
        return;
    KillTimer(nullptr, id);
    if (auto act = std::exchange(InMenu(), nullptr))
        act(menu);
}
// A right click on the box's text; `act` runs once while the menu is open.
void RightClickTheBox(std::function<void(HWND)> act) {
    InMenu() = std::move(act);
    SetTimer(nullptr, 0, 20, RunInMenu);
    ClickAt(CharacterPoint(1), 1);
    PumpUntil([] { return !InMenu() && !FindWindowA("#32768", nullptr); }, 5000);
}

struct Item {
    std::string text;
    bool grayed, separator;
};
std::vector<Item> Items(HWND menu) {
    std::vector<Item> out;
    HMENU h = reinterpret_cast<HMENU>(SendMessageA(menu, MN_GETHMENU, 0, 0));
    for (int i = 0; i < GetMenuItemCount(h); ++i) {
        char text[64] = "";
        GetMenuStringA(h, UINT(i), text, sizeof text, MF_BYPOSITION);
        const UINT state = GetMenuState(h, UINT(i), MF_BYPOSITION);
        out.push_back(Item{text, (state & MF_GRAYED) != 0, (state & MF_SEPARATOR) != 0});
    }
    return out;
}

TEST_F(EditBoxTest, ARightClickShowsTheStandardMenuEnabledAsWin32Does) {
    struct Case {
        const char* name;
        DWORD start, end;
        const char* clipboard;
        bool enabled[6]; // Undo, Cut, Copy, Paste, Delete, Select All
    } const cases[] = {
        {"a selection, text to paste", 0, 1, "9", {0, 1, 1, 1, 1, 1}},
        {"everything selected", 0, 3, "9", {0, 1, 1, 1, 1, 0}},
        {"the caret only, an empty clipboard", 1, 1, "", {0, 0, 0, 0, 0, 1}},
    };
    const char* const texts[] = {"&Undo",  "",        "Cu&t", "&Copy",
                                 "&Paste", "&Delete", "",     "Select &All"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetClipboard(c.clipboard);
        Show("150", c.start, c.end);
        std::vector<Item> items;
        RightClickTheBox([&](HWND menu) {
            items = Items(menu);
            Key(VK_ESCAPE);
        });
        EXPECT_EQ(FindWindowA("#32768", nullptr), nullptr);
        ASSERT_EQ(items.size(), 8u);
        int command = 0;
        for (size_t i = 0; i < items.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(items[i].text, texts[i]);
            EXPECT_EQ(items[i].separator, i == 1 || i == 6);
            if (!items[i].separator) {
                EXPECT_EQ(items[i].grayed, !c.enabled[command++]);
            }
        }
        EXPECT_EQ(Selection(), std::make_pair(c.start, c.end));
        Pump(600); // so that the next right click is no double click
    }
    // After a change Undo is enabled, and chosen by its mnemonic it takes the change back.
    Show("150", 3, 3);
    Type("4");
    ASSERT_TRUE(Shows("1504", 4, 4));
    bool undoEnabled = false;
    RightClickTheBox([&](HWND menu) {
        std::vector<Item> items = Items(menu);
        undoEnabled = !items.empty() && !items[0].grayed;
        Key('U');
    });
    EXPECT_TRUE(undoEnabled);
    EXPECT_TRUE(Shows("150", 3, 3));
}

TEST_F(EditBoxTest, MenuCommandsAreChosenWithTheKeyboardAndTheMouse) {
    // Select All by its mnemonic.
    Show("150", 1, 1);
    RightClickTheBox([](HWND) { Key('A'); });
    EXPECT_TRUE(Shows("150", 0, 3));
    Pump(600);
    // Down twice is Cut (the disabled Undo is passed through, the separator skipped).
    SetClipboard("");
    RightClickTheBox([](HWND) { Key(VK_DOWN), Key(VK_DOWN), Key(VK_RETURN); });
    EXPECT_TRUE(Shows("", 0, 0));
    Pump(600);
    // Paste by its mnemonic (the clipboard now holds what was cut).
    RightClickTheBox([](HWND) { Key('P'); });
    EXPECT_TRUE(Shows("150", 3, 3));
    Pump(600);
    // Select All with the mouse: the last item, just above the menu's bottom edge.
    RightClickTheBox([](HWND menu) {
        RECT r;
        GetClientRect(menu, &r);
        ClickInPopup(menu, POINT{r.right / 2, r.bottom - 8});
    });
    EXPECT_TRUE(Shows("150", 0, 3));
}

// The menu asked for from the keyboard by `keys`; `act` runs once while it is open. False
// when no menu opened.
bool AskForTheMenu(const std::function<void()>& keys, std::function<void(HWND)> act) {
    InMenu() = std::move(act);
    SetTimer(nullptr, 0, 20, RunInMenu);
    keys();
    PumpUntil([] { return !InMenu() && !FindWindowA("#32768", nullptr); }, 5000);
    return !std::exchange(InMenu(), nullptr);
}

TEST_F(EditBoxTest, ShiftF10AndTheMenuKeyOpenTheMenuOverTheBox) {
    RECT box;
    GetWindowRect(EditDivisor, &box);
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"Shift+F10", [] { Chord({VK_SHIFT}, VK_F10); }},
        {"the menu key", [] { Key(VK_APPS); }},
    };
    for (const auto& [name, keys] : ways) {
        SCOPED_TRACE(name);
        Show("150", 1, 1);
        POINT corner{-1, -1};
        ASSERT_TRUE(AskForTheMenu(keys, [&](HWND menu) {
            RECT r;
            GetWindowRect(menu, &r);
            corner = POINT{r.left, r.top};
            Key('A'); // Select All
        }));
        EXPECT_TRUE(Shows("150", 0, 3));
        // Where the box is: no mouse point goes with a key.
        EXPECT_TRUE(corner.x >= box.left && corner.x < box.right && corner.y >= box.top &&
                    corner.y < box.bottom)
            << "the menu's corner at " << corner.x << ", " << corner.y;
        EXPECT_EQ(GetFocus(), EditDivisor);
    }
}

TEST_F(EditBoxTest, EscapeOrAClickElsewhereClosesTheMenu) {
    Show("150", 0, 3);
    RightClickTheBox([](HWND) { Key(VK_ESCAPE), Key('7'); });
    EXPECT_TRUE(Shows("7", 1, 1));
    Pump(600);
    // A click on Visible closes the menu and goes on to the check box, which it clears.
    ASSERT_EQ(SendMessageA(CheckVisible, BM_GETCHECK, 0, 0), BST_CHECKED);
    RightClickTheBox([](HWND) { ClickAt(POINT{20, 122}); });
    EXPECT_TRUE(
        PumpUntil([] { return SendMessageA(CheckVisible, BM_GETCHECK, 0, 0) == BST_UNCHECKED; }));
    EXPECT_EQ(FindWindowA("#32768", nullptr), nullptr);
    EXPECT_EQ(TextOf(EditDivisor), "7");
}

} // namespace
} // namespace edit_box
