// SPDX-License-Identifier: MIT
// The edit box as the program has it (75 x 20, WS_BORDER, no ES_AUTOHSCROLL, the 8-pixel
// font): typing and deleting, caret movement and selection by keys and by dragging, the
// clipboard and undo, the width limit and the code page, notifications and their order,
// the disabled look and the caret's blink.
#include "control_support.h"
#include "platform/win32_subset/gdi_internal.h"
#include "platform/win32_subset/user32_ext.h"

#include <chrono>
#include <functional>
#include <thread>

using namespace control_test;

namespace {

class EditBox : public ControlTest {
  protected:
    void SetUp() override {
        ControlTest::SetUp();
        edit_ = Make("EDIT", "150", WS_BORDER | ES_LEFT, 10, 140, 75, 20, 3);
        other_ = Make("BUTTON", "Reset", BS_PUSHLIKE, 10, 12, 75, 25);
        Pump();
        user_test::Log().clear();
    }
    // The focus, with the caret at the end. (Not by clicking: two clicks at one place in
    // quick succession are a double click, which selects a word.)
    void Focus() {
        SetFocus(edit_);
        Key(VK_END);
        user_test::Log().clear();
    }
    std::pair<DWORD, DWORD> Sel() {
        DWORD a = 99, b = 99;
        SendMessageA(edit_, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
        return {a, b};
    }
    HWND edit_ = nullptr, other_ = nullptr;
};

TEST_F(EditBox, KeysEditAndMoveTheCaretAndShiftSelects) {
    struct Case {
        const char* name;
        std::function<void(EditBox*)> act;
        std::string text;
        DWORD start, end;
    } cases[] = {
        {"typing at the end", [](EditBox* t) { t->Type("7"); }, "1507", 4, 4},
        {"backspace", [](EditBox* t) { t->Key(VK_BACK); }, "15", 2, 2},
        {"home then delete", [](EditBox* t) { t->Key(VK_HOME), t->Key(VK_DELETE); }, "50", 0, 0},
        {"left, left, type", [](EditBox* t) { t->Key(VK_LEFT), t->Key(VK_LEFT), t->Type("9"); },
         "1950", 2, 2},
        {"delete at the end does nothing", [](EditBox* t) { t->Key(VK_DELETE); }, "150", 3, 3},
        {"backspace at the start does nothing",
         [](EditBox* t) { t->Key(VK_HOME), t->Key(VK_BACK); }, "150", 0, 0},
        {"right at the end stays", [](EditBox* t) { t->Key(VK_RIGHT); }, "150", 3, 3},
        {"shift+left twice selects",
         [](EditBox* t) { t->Chord(VK_SHIFT, VK_LEFT), t->Chord(VK_SHIFT, VK_LEFT); }, "150", 1, 3},
        {"shift+home selects to the start", [](EditBox* t) { t->Chord(VK_SHIFT, VK_HOME); }, "150",
         0, 3},
        {"home, shift+end selects all",
         [](EditBox* t) { t->Key(VK_HOME), t->Chord(VK_SHIFT, VK_END); }, "150", 0, 3},
        {"typing replaces the selection",
         [](EditBox* t) { t->Chord(VK_SHIFT, VK_LEFT), t->Type("8"); }, "158", 3, 3},
        {"backspace removes the selection",
         [](EditBox* t) { t->Chord(VK_SHIFT, VK_HOME), t->Key(VK_BACK); }, "", 0, 0},
        {"left collapses a selection to its start",
         [](EditBox* t) {
             t->Chord(VK_SHIFT, VK_LEFT), t->Chord(VK_SHIFT, VK_LEFT), t->Key(VK_LEFT);
         },
         "150", 1, 1},
        {"ctrl+A selects all", [](EditBox* t) { t->Key(VK_HOME), t->Chord(VK_CONTROL, 'A'); },
         "150", 0, 3},
        {"tab and return are not text",
         [](EditBox* t) { t->Key(VK_TAB), t->Key(VK_RETURN), t->Key(VK_ESCAPE); }, "150", 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetWindowTextA(edit_, "150");
        Focus();
        c.act(this);
        EXPECT_EQ(Text(edit_), c.text);
        EXPECT_EQ(Sel(), std::make_pair(c.start, c.end));
        EXPECT_EQ(GetFocus(), edit_);
    }
}

TEST_F(EditBox, AClickPlacesTheCaretAndADragSelects) {
    SetWindowTextA(edit_, "12345");
    Click(edit_, 1, 8);
    EXPECT_EQ(GetFocus(), edit_);
    EXPECT_EQ(Sel(), std::make_pair(DWORD(0), DWORD(0)));
    Click(edit_, 70, 8);
    EXPECT_EQ(Sel(), std::make_pair(DWORD(5), DWORD(5)));
    Down(edit_, 1, 8);
    Move(edit_, 70, 8);
    EXPECT_EQ(GetCapture(), edit_);
    Move(edit_, -30, 8); // past the left edge: back to the start
    Move(edit_, 200, 8); // past the right edge: to the end
    Up(edit_, 200, 8);
    EXPECT_EQ(Sel(), std::make_pair(DWORD(0), DWORD(5)));
    EXPECT_EQ(GetCapture(), nullptr);
    // A click in the middle lands between characters, nearest the point.
    Click(edit_, 70, 8);
    Click(edit_, 1 + 2 * 4, 8);
    auto [a, b] = Sel();
    EXPECT_EQ(a, b);
    EXPECT_GE(a, 1u);
    EXPECT_LE(a, 3u);
}

TEST_F(EditBox, KeysRightBehindAClickGoWhereTheClickPutTheFocus) {
    // Each burst is injected whole before the window thread takes any of it, as when the
    // thread is busy; Win32 addresses each key to the focus as the key is taken.
    struct Case {
        const char* what;
        bool box_focused_first;
        std::function<void()> burst;
        std::string text;
        int reset_clicks;
    } cases[] = {
        {"a click after the text, then 7", false,
         [this] {
             auto [x, y] = At(edit_, 70, 8);
             headless::Click(top_, x, y);
             headless::Key(top_, '7');
         },
         "1507", 0},
        {"a click before the first character, then 7 and 8", false,
         [this] {
             auto [x, y] = At(edit_, 1, 8);
             headless::Click(top_, x, y);
             headless::Key(top_, '7');
             headless::Key(top_, '8');
         },
         "78150", 0},
        {"a click in the box, then Space while the focus is on Reset", false,
         [this] {
             auto [x, y] = At(edit_, 70, 8);
             headless::Click(top_, x, y);
             headless::Key(top_, VK_SPACE);
         },
         "150 ", 0},
        {"7 in the box, a click on Reset, then Space", true,
         [this] {
             headless::Key(top_, '7');
             auto [x, y] = At(other_, 30, 12);
             headless::Click(top_, x, y);
             headless::Key(top_, VK_SPACE);
         },
         "1507", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A box of its own for each burst, so that no click makes a double click with the
        // last burst's.
        DestroyWindow(edit_);
        edit_ = Make("EDIT", "150", WS_BORDER | ES_LEFT, 10, 140, 75, 20, 3);
        Pump();
        if (c.box_focused_first)
            Focus();
        else
            SetFocus(other_);
        user_test::Log().clear();
        c.burst();
        Pump();
        EXPECT_EQ(Text(edit_), c.text);
        int clicks = 0;
        for (WORD code : Codes(other_))
            clicks += code == BN_CLICKED;
        EXPECT_EQ(clicks, c.reset_clicks);
    }
}

TEST_F(EditBox, IllFormedTextArrivesAsOneQuestionMarkPerPart) {
    struct Case {
        const char* what;
        std::string utf8;
        std::string text;
    } cases[] = {
        {"a stray byte",
         "1\xFF"
         "5",
         "1?5"},
        {"an overlong '/'",
         "1\xC0\xAF"
         "5",
         "1??5"},
        {"a surrogate",
         "1\xED\xA0\x80"
         "5",
         "1???5"},
        {"a sequence cut short",
         "1\xE2\x82"
         "5",
         "1?5"},
        {"past U+10FFFF", "1\xF4\x90\x80\x80", "1????"},
    };
    // From an input method, and from the clipboard.
    for (bool paste : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (paste ? ", pasted" : ", typed"));
            SetWindowTextA(edit_, "");
            Focus();
            if (paste) {
                w32::SetClipboardText(c.utf8);
                Chord(VK_CONTROL, 'V');
            } else {
                headless::Text(top_, c.utf8);
                Pump();
            }
            EXPECT_EQ(Text(edit_), c.text);
        }
    }
}

TEST_F(EditBox, ClipboardAndUndo) {
    Focus();
    Chord(VK_CONTROL, 'A');
    Chord(VK_CONTROL, 'C');
    EXPECT_EQ(w32::GetClipboardText(), "150");
    Key(VK_HOME);
    Chord(VK_SHIFT, VK_RIGHT);
    Chord(VK_CONTROL, 'X');
    EXPECT_EQ(w32::GetClipboardText(), "1");
    EXPECT_EQ(Text(edit_), "50");
    Key(VK_END);
    Chord(VK_CONTROL, 'V');
    EXPECT_EQ(Text(edit_), "501");
    Chord(VK_CONTROL, 'Z');
    EXPECT_EQ(Text(edit_), "50");
    Chord(VK_CONTROL, 'Z'); // an undo undoes itself
    EXPECT_EQ(Text(edit_), "501");
    // What an undo brings back is selected, so typing replaces it.
    EXPECT_EQ(Sel(), std::make_pair(DWORD(2), DWORD(3)));
    // Typing in a row is one change for undo.
    Type("234");
    Chord(VK_CONTROL, 'Z');
    EXPECT_EQ(Text(edit_), "501");
    // A paste takes the clipboard's first line only.
    Key(VK_END);
    w32::SetClipboardText("77\r\n88");
    Chord(VK_CONTROL, 'V');
    EXPECT_EQ(Text(edit_), "50177");
    // A zero byte ends the clipboard's text: nothing after it comes in, and the box holds
    // no character its window text would not show.
    w32::SetClipboardText(std::string("9\0"
                                      "8",
                                      3));
    Chord(VK_CONTROL, 'V');
    EXPECT_EQ(Text(edit_), "501779");
    EXPECT_EQ(Sel(), std::make_pair(DWORD(6), DWORD(6)));
}

TEST_F(EditBox, TextThatWouldNotFitTheWidthIsRefusedWithMaxText) {
    SetWindowTextA(edit_, "");
    Focus();
    int typed = 0;
    while (typed < 60 && Codes(edit_).empty()) {
        Type("0");
        ++typed;
        if (!Codes(edit_).empty() && Codes(edit_).back() == EN_MAXTEXT)
            break;
        user_test::Log().clear();
    }
    const std::string full = Text(edit_);
    ASSERT_LT(typed, 60) << "the box never filled";
    EXPECT_EQ(Codes(edit_), std::vector<WORD>{EN_MAXTEXT});
    EXPECT_EQ(full.size(), size_t(typed - 1));
    // The text fits the field (73 pixels less a margin each side); one more digit would not.
    HDC dc = GetDC(edit_);
    SelectObject(dc, font_);
    SIZE s{}, more{};
    GetTextExtentPoint32A(dc, full.c_str(), int(full.size()), &s);
    GetTextExtentPoint32A(dc, (full + "0").c_str(), int(full.size()) + 1, &more);
    ReleaseDC(edit_, dc);
    EXPECT_LE(s.cx, 71);
    EXPECT_GT(more.cx, 71);
    EXPECT_GT(full.size(), 10u);

    // Of a paste that would not fit, as much as fits goes in, with EN_MAXTEXT first; when
    // nothing more fits, nothing changes.
    Key(VK_HOME);
    Key(VK_DELETE);
    Key(VK_DELETE);
    user_test::Log().clear();
    w32::SetClipboardText("123");
    Chord(VK_CONTROL, 'V');
    EXPECT_EQ(Text(edit_), "12" + full.substr(2));
    EXPECT_EQ(Sel(), std::make_pair(DWORD(2), DWORD(2)));
    EXPECT_EQ(Codes(edit_), (std::vector<WORD>{EN_MAXTEXT, EN_UPDATE, EN_CHANGE}));
    user_test::Log().clear();
    Chord(VK_CONTROL, 'V');
    EXPECT_EQ(Text(edit_), "12" + full.substr(2));
    EXPECT_EQ(Codes(edit_), std::vector<WORD>{EN_MAXTEXT});
    // A paste far longer than the field, as a long clipboard gives it, is measured quickly
    // and cut to what fits.
    SetWindowTextA(edit_, "");
    w32::SetClipboardText(std::string(100000, '7'));
    Chord(VK_CONTROL, 'V');
    const std::string sevens = Text(edit_);
    EXPECT_GT(sevens.size(), 10u);
    EXPECT_EQ(sevens, std::string(sevens.size(), '7'));
    dc = GetDC(edit_);
    SelectObject(dc, font_);
    GetTextExtentPoint32A(dc, (sevens + "7").c_str(), int(sevens.size()) + 1, &more);
    ReleaseDC(edit_, dc);
    EXPECT_GT(more.cx, 71);
}

TEST_F(EditBox, CharactersOutsideTheCodePageAreRefused) {
    Focus();
    headless::Text(top_, "\xE2\x82\xAC"); // the euro sign is in Windows-1252
    headless::Text(top_, "\xE6\xBC\xA2"); // a CJK character is not
    Pump();
    EXPECT_EQ(Text(edit_), "150\x80");
    SendMessageA(edit_, WM_CHAR, 0x81, 1);   // undefined in the code page
    SendMessageA(edit_, WM_CHAR, 0x20AC, 1); // not a byte at all
    EXPECT_EQ(Text(edit_), "150\x80");
    w32::SetClipboardText("1\xE6\xBC\xA2");
    Chord(VK_CONTROL, 'V');
    EXPECT_EQ(Text(edit_), "150\x80");
    // Copying hands the clipboard UTF-8 again.
    Chord(VK_CONTROL, 'A');
    Chord(VK_CONTROL, 'C');
    EXPECT_EQ(w32::GetClipboardText(), "150\xE2\x82\xAC");
}

TEST_F(EditBox, NotificationsComeInWin32sOrderWithUpdateBeforeTheRedraw) {
    // At EN_UPDATE the field still shows the old text; at EN_CHANGE the new.
    std::vector<std::vector<uint32_t>> seen;
    user_test::CurrentHook() = [&](HWND h, UINT m, WPARAM w, LPARAM, LRESULT*) {
        if (h == top_ && m == WM_COMMAND && (HIWORD(w) == EN_UPDATE || HIWORD(w) == EN_CHANGE)) {
            headless::Pixels p;
            headless::ReadPixels(edit_, &p);
            seen.push_back(p.data);
        }
        return false;
    };
    headless::Pixels before;
    Pump();
    headless::ReadPixels(edit_, &before);
    Click(edit_, 70, 8);
    Type("1");
    SetFocus(other_);
    Pump();
    EXPECT_EQ(Codes(edit_), (std::vector<WORD>{EN_SETFOCUS, EN_UPDATE, EN_CHANGE, EN_KILLFOCUS}));
    for (const Command& c : Commands())
        if (c.from == edit_) {
            EXPECT_EQ(c.id, 3);
        }
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_NE(seen[0], seen[1]);

    // WM_SETTEXT replaces the text and tells of it; creating with a text tells nothing.
    user_test::Log().clear();
    SetWindowTextA(edit_, "2");
    EXPECT_EQ(Text(edit_), "2");
    EXPECT_EQ(Codes(edit_), (std::vector<WORD>{EN_UPDATE, EN_CHANGE}));
    user_test::Log().clear();
    HWND fresh = Make("EDIT", "9", WS_BORDER, 100, 100, 75, 20);
    Pump();
    EXPECT_TRUE(Codes(fresh).empty());
    EXPECT_EQ(Text(fresh), "9");
}

TEST_F(EditBox, DisabledItIsGreyWithoutCaretAndTakesNoInput) {
    EnableWindow(edit_, FALSE);
    Click(edit_, 30, 8);
    SendMessageA(edit_, WM_CHAR, '4', 1);
    EXPECT_NE(GetFocus(), edit_);
    EXPECT_EQ(Text(edit_), "150");
    auto p = Shot(edit_);
    EXPECT_EQ(p.at(60, 10), 0xF0F0F0u);
    int black = 0;
    for (uint32_t v : p.data)
        black += v == 0;
    EXPECT_EQ(black, 0);
    // The border belongs to the frame: black, one pixel, round the field.
    auto whole = Shot(top_);
    EXPECT_EQ(whole.at(10, 140), 0u);
    EXPECT_EQ(whole.at(84, 159), 0u);
    EXPECT_EQ(whole.at(11, 141), 0xF0F0F0u);
    EnableWindow(edit_, -1);
    EXPECT_EQ(Shot(edit_).at(60, 10), 0xFFFFFFu);
}

// The parent is asked for the colours each time the box is drawn: WM_CTLCOLOREDIT while it
// can be typed in, WM_CTLCOLORSTATIC while it is disabled, with the box's DC and the box.
// The field takes the brush of the answer and the text the DC's background; disabled text is
// grey whatever the parent chose, and a parent without an answer gets the system's colours.
TEST_F(EditBox, AsksItsParentForItsColours) {
    constexpr uint32_t Face = 0xF0F0F0, White = 0xFFFFFF, Grey = 0x6D6D6D, Green = 0x008000;
    HBRUSH green = CreateSolidBrush(RGB(0, 128, 0));
    struct Case {
        const char* name;
        bool enabled;
        bool answer; // the parent answers green itself instead of leaving it to the default
        UINT asked;
        uint32_t field, text;
    } const cases[] = {
        {"enabled, default colours", true, false, WM_CTLCOLOREDIT, White, 0x000000},
        {"disabled, default colours", false, false, WM_CTLCOLORSTATIC, Face, Grey},
        {"enabled, the parent's green", true, true, WM_CTLCOLOREDIT, Green, 0xFF0000},
        {"disabled, the parent's green and grey text", false, true, WM_CTLCOLORSTATIC, Green, Grey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EnableWindow(edit_, c.enabled);
        Pump();
        std::vector<user_test::Sent> asked;
        user_test::CurrentHook() = [&](HWND h, UINT m, WPARAM w, LPARAM l, LRESULT* out) {
            if (h != top_ || (m != WM_CTLCOLOREDIT && m != WM_CTLCOLORSTATIC))
                return false;
            asked.push_back(user_test::Sent{h, m, w, l});
            if (!c.answer)
                return false;
            SetTextColor(reinterpret_cast<HDC>(w), RGB(255, 0, 0));
            SetBkColor(reinterpret_cast<HDC>(w), RGB(0, 128, 0));
            *out = reinterpret_cast<LRESULT>(green);
            return true;
        };
        InvalidateRect(edit_, nullptr, FALSE);
        headless::Pixels p = Shot(edit_);
        user_test::CurrentHook() = nullptr;
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].message, c.asked);
        EXPECT_EQ(asked[0].lparam, reinterpret_cast<LPARAM>(edit_));
        EXPECT_NE(asked[0].wparam, 0u);
        // The field right of the text, and the colours of "150" on it.
        EXPECT_EQ(p.at(60, 10), c.field);
        int text = 0, other = 0;
        for (uint32_t v : p.data) {
            text += v == c.text;
            other += v != c.text && v != c.field;
        }
        EXPECT_GT(text, 10);
        EXPECT_EQ(other, 0);
    }
    EnableWindow(edit_, TRUE);
    DeleteObject(green);
}

// What DefWindowProcA answers, and what it leaves in the DC.
TEST_F(EditBox, TheDefaultColoursAreTheWindowsAndTheButtonFaces) {
    struct Case {
        UINT message;
        int background;
    } const cases[] = {{WM_CTLCOLOREDIT, COLOR_WINDOW}, {WM_CTLCOLORSTATIC, COLOR_BTNFACE}};
    for (const Case& c : cases) {
        HDC dc = GetDC(edit_);
        LRESULT brush = DefWindowProcA(top_, c.message, reinterpret_cast<WPARAM>(dc),
                                       reinterpret_cast<LPARAM>(edit_));
        EXPECT_EQ(brush, reinterpret_cast<LRESULT>(GetSysColorBrush(c.background)));
        EXPECT_EQ(w32::DcBkColor(dc), GetSysColor(c.background));
        EXPECT_EQ(w32::DcTextColor(dc), GetSysColor(COLOR_WINDOWTEXT));
        ReleaseDC(edit_, dc);
    }
    // The system's brushes are its own: deleting one leaves it as it was.
    HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
    EXPECT_TRUE(DeleteObject(face));
    HDC dc = GetDC(edit_);
    RECT r{0, 0, 4, 4};
    EXPECT_EQ(FillRect(dc, &r, face), 1);
    ReleaseDC(edit_, dc);
    EXPECT_EQ(Shot(edit_).at(0, 0), 0xF0F0F0u);
    EXPECT_EQ(GetSysColorBrush(-1), nullptr);
}

TEST_F(EditBox, TheCaretBlinksWhileTheBoxHasTheFocus) {
    SetWindowTextA(edit_, "");
    Focus();
    // The caret stands at the left margin, a column of the cell's height.
    auto caret_shown = [&] {
        headless::Pixels p;
        headless::ReadPixels(edit_, &p);
        return p.at(1, 4) == 0u;
    };
    EXPECT_TRUE(caret_shown());
    std::vector<bool> states{true};
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (states.size() < 3 && std::chrono::steady_clock::now() < until) {
        MSG m;
        if (GetMessageA(&m, nullptr, 0, 0) > 0) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        Pump();
        if (caret_shown() != states.back())
            states.push_back(caret_shown());
    }
    EXPECT_EQ(states, (std::vector<bool>{true, false, true}));
    SetFocus(other_);
    Pump();
    EXPECT_FALSE(caret_shown());
}

} // namespace

// The word moves, double clicks, delete keys and undo below, each as Win32's edit control
// (Wine, run on the same cases) does them.
class EditBoxWords : public EditBox {
  protected:
    void Show(const char* text, DWORD start, DWORD end) {
        SetWindowTextA(edit_, text);
        SetFocus(edit_);
        SendMessageA(edit_, EM_SETSEL, start, end);
        Pump();
        user_test::Log().clear();
    }
    // The x in the box's client area of the boundary before character `i`.
    int BoundaryX(const std::string& text, int i) {
        HDC dc = GetDC(edit_);
        SelectObject(dc, font_);
        SIZE s{};
        GetTextExtentPoint32A(dc, text.c_str(), i, &s);
        ReleaseDC(edit_, dc);
        return 1 + s.cx;
    }
};

TEST_F(EditBoxWords, CtrlLeftAndRightGoByWordsAndShiftSelects) {
    // Words end after their blanks: "ab " "cd  " "e.f" in "ab cd  e.f".
    const char* text = "ab cd  e.f";
    Show(text, 0, 0);
    std::vector<DWORD> rights, lefts;
    for (int i = 0; i < 4; ++i) {
        Chord(VK_CONTROL, VK_RIGHT);
        rights.push_back(Sel().second);
    }
    EXPECT_EQ(rights, (std::vector<DWORD>{3, 7, 10, 10}));
    for (int i = 0; i < 4; ++i) {
        Chord(VK_CONTROL, VK_LEFT);
        lefts.push_back(Sel().first);
    }
    EXPECT_EQ(lefts, (std::vector<DWORD>{7, 3, 0, 0}));

    // Blanks at the start and the end, and a tab as a blank.
    Show("  ab  ", 0, 0);
    Chord(VK_CONTROL, VK_RIGHT);
    EXPECT_EQ(Sel().first, 2u);
    Chord(VK_CONTROL, VK_RIGHT);
    EXPECT_EQ(Sel().first, 6u);
    Show("a\tb c", 0, 0);
    Chord(VK_CONTROL, VK_RIGHT);
    EXPECT_EQ(Sel().first, 2u);

    // With Shift the selection grows from where it was anchored.
    Show(text, 1, 1);
    auto shiftCtrl = [&](unsigned vk) {
        headless::KeyDown(top_, VK_SHIFT);
        Chord(VK_CONTROL, vk);
        headless::KeyUp(top_, VK_SHIFT);
        Pump();
    };
    shiftCtrl(VK_RIGHT);
    EXPECT_EQ(Sel(), std::make_pair(DWORD(1), DWORD(3)));
    shiftCtrl(VK_RIGHT);
    EXPECT_EQ(Sel(), std::make_pair(DWORD(1), DWORD(7)));
    Show(text, 5, 5);
    shiftCtrl(VK_LEFT);
    EXPECT_EQ(Sel(), std::make_pair(DWORD(3), DWORD(5)));
    // Without Shift a word move starts from the caret, whatever is selected.
    Show(text, 1, 4);
    Chord(VK_CONTROL, VK_RIGHT);
    EXPECT_EQ(Sel(), std::make_pair(DWORD(7), DWORD(7)));
    Show(text, 4, 1);
    Chord(VK_CONTROL, VK_RIGHT);
    EXPECT_EQ(Sel(), std::make_pair(DWORD(3), DWORD(3)));
    EXPECT_TRUE(Codes(edit_).empty()); // moves change no text
}

TEST_F(EditBoxWords, ADoubleClickSelectsTheWordWithTheBlanksAfterIt) {
    const std::string text = "ab cd  e.f";
    // At the boundary before each character (and at the end): the word ending there, or at
    // the very start the first word.
    const std::pair<DWORD, DWORD> expected[] = {{0, 3}, {0, 3}, {0, 3},  {0, 3},  {3, 7}, {3, 7},
                                                {3, 7}, {3, 7}, {7, 10}, {7, 10}, {7, 10}};
    for (int i = 0; i <= int(text.size()); ++i) {
        SCOPED_TRACE(i);
        Show(text.c_str(), 0, 0);
        auto [x, y] = At(edit_, BoundaryX(text, i), 8);
        headless::Click(top_, x, y);
        headless::Click(top_, x, y);
        Pump();
        EXPECT_EQ(Sel(), expected[i]);
        headless::Click(top_, 200, 300); // elsewhere, so the next pair is a pair of its own
        Pump();
    }
}

TEST_F(EditBoxWords, CtrlDeleteAndShiftDeleteWithoutASelection) {
    struct Case {
        unsigned modifier; // 0: none; VK_SHIFT | VK_CONTROL as two presses below
        bool both;
        DWORD caret;
        const char* text;
        DWORD after;
    } const cases[] = {
        {VK_CONTROL, false, 0, "", 0},          // everything after the caret
        {VK_CONTROL, false, 3, "ab ", 3},       //
        {VK_CONTROL, false, 9, "ab cd  ef", 9}, // at the end, nothing
        {VK_SHIFT, false, 3, "abcd  ef", 2},    // the character before the caret
        {VK_SHIFT, false, 1, "b cd  ef", 0},    //
        {VK_SHIFT, false, 0, "ab cd  ef", 0},   // at the start, nothing
        {VK_SHIFT, true, 3, "ab cd  ef", 3},    // Shift and Ctrl: nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.modifier) + (c.both ? "+ctrl" : "") + " at " +
                     std::to_string(c.caret));
        w32::SetClipboardText("zz");
        Show("ab cd  ef", c.caret, c.caret);
        if (c.both)
            headless::KeyDown(top_, VK_CONTROL);
        Chord(c.modifier, VK_DELETE);
        if (c.both)
            headless::KeyUp(top_, VK_CONTROL);
        Pump();
        EXPECT_EQ(Text(edit_), c.text);
        EXPECT_EQ(Sel(), std::make_pair(c.after, c.after));
        EXPECT_EQ(w32::GetClipboardText(), "zz"); // no selection, nothing cut
        Chord(VK_CONTROL, 'Z');
        EXPECT_EQ(Text(edit_), "ab cd  ef");
    }
    // With a selection Shift+Delete cuts it and Ctrl+Delete clears it.
    Show("ab cd  ef", 1, 4);
    Chord(VK_SHIFT, VK_DELETE);
    EXPECT_EQ(Text(edit_), "ad  ef");
    EXPECT_EQ(w32::GetClipboardText(), "b c");
    Show("ab cd  ef", 1, 4);
    Chord(VK_CONTROL, VK_DELETE);
    EXPECT_EQ(Text(edit_), "ad  ef");
    EXPECT_EQ(w32::GetClipboardText(), "b c");
}

TEST_F(EditBoxWords, UndoTakesBackTheChangeWin32Keeps) {
    // Keys: digits are typed; B Backspace, D Delete, L Left, R Right, H Home, V Ctrl+V of
    // "xy". After them the text, then Ctrl+Z and the text with the selection it leaves.
    struct Case {
        const char* keys;
        const char* before;
        const char* undone;
        DWORD start, end;
    } const cases[] = {
        {"1234B5", "1235", "1234", 3, 4}, // Backspace begins a change; the 5 joins it
        {"1234BB5", "125", "1234", 2, 4}, // Backspaces in a row are one change
        {"12BB34", "34", "12", 0, 2},     // typing where a deletion left the caret joins it
        {"123L4", "1243", "123", 2, 2},   // typing elsewhere begins a change
        {"123LB4", "143", "123", 1, 2},   //
        {"12LLD3", "32", "12", 0, 1},     // Delete as Backspace
        {"12HDD", "", "12", 0, 2},        // Deletes in a row are one change
        {"12B3B", "1", "13", 1, 2},       // a deletion after typing begins a change
        {"1L2R3", "213", "", 0, 0},       // typing at either end of the typed text joins it
        {"12V3", "12xy3", "", 0, 0},      // a paste is an insertion like typing
        {"12", "12", "", 0, 0},           //
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        w32::SetClipboardText("xy");
        Show("", 0, 0);
        for (const char* k = c.keys; *k; ++k) {
            switch (*k) {
            case 'B':
                Key(VK_BACK);
                break;
            case 'D':
                Key(VK_DELETE);
                break;
            case 'L':
                Key(VK_LEFT);
                break;
            case 'R':
                Key(VK_RIGHT);
                break;
            case 'H':
                Key(VK_HOME);
                break;
            case 'V':
                Chord(VK_CONTROL, 'V');
                break;
            default:
                Type(std::string(1, *k));
            }
        }
        EXPECT_EQ(Text(edit_), c.before);
        Chord(VK_CONTROL, 'Z');
        EXPECT_EQ(Text(edit_), c.undone);
        EXPECT_EQ(Sel(), std::make_pair(c.start, c.end));
        // The undo is itself the change the next undo takes back.
        Chord(VK_CONTROL, 'Z');
        EXPECT_EQ(Text(edit_), c.before);
    }
}

// The shortcut menu of a right click. The menu holds the window thread in a loop of its own
// while it is open, as Win32's does, so what the test does there it does from a timer,
// which that loop dispatches like any other message.
class EditBoxMenu : public EditBoxWords {
  protected:
    // Runs `act` once from inside the menu's loop, soon after it opens.
    static std::function<void()>& InMenu() {
        static std::function<void()> act;
        return act;
    }
    static void CALLBACK RunInMenu(HWND, UINT, UINT_PTR id, DWORD) {
        KillTimer(nullptr, id);
        if (auto act = std::exchange(InMenu(), nullptr))
            act();
    }
    // A right click on the box's text; `act` runs while the menu is open.
    void RightClick(std::function<void()> act) {
        InMenu() = std::move(act);
        ASSERT_NE(SetTimer(nullptr, 0, 30, RunInMenu), 0u);
        auto [x, y] = At(edit_, 8, 8);
        headless::Click(top_, x, y, 1);
        Pump();
    }
    struct Item {
        std::string text;
        UINT id;
        bool grayed, separator;
    };
    // The items of the open menu, by the calls a program would read them with.
    static std::vector<Item> Items() {
        std::vector<Item> out;
        HWND menu = FindWindowA("#32768", nullptr);
        if (!menu)
            return out;
        HMENU h = reinterpret_cast<HMENU>(SendMessageA(menu, MN_GETHMENU, 0, 0));
        for (int i = 0; i < GetMenuItemCount(h); ++i) {
            char text[64] = "";
            GetMenuStringA(h, UINT(i), text, sizeof text, MF_BYPOSITION);
            const UINT state = GetMenuState(h, UINT(i), MF_BYPOSITION);
            out.push_back(Item{text, GetMenuItemID(h, i), (state & MF_GRAYED) != 0,
                               (state & MF_SEPARATOR) != 0});
        }
        return out;
    }
};

TEST_F(EditBoxMenu, TheStandardItemsEnabledAsWin32EnablesThem) {
    // Which of Undo, Cut, Copy, Paste, Delete and Select All are enabled.
    struct Case {
        const char* name;
        const char* text;
        DWORD start, end;
        const char* clipboard;
        bool typed; // a change to undo
        bool enabled[6];
    } const cases[] = {
        {"caret only, empty clipboard", "150", 1, 1, "", false, {0, 0, 0, 0, 0, 1}},
        {"a selection, text to paste", "150", 0, 1, "9", false, {0, 1, 1, 1, 1, 1}},
        {"everything selected", "150", 0, 3, "9", false, {0, 1, 1, 1, 1, 0}},
        {"after typing", "150", 3, 3, "", true, {1, 0, 0, 0, 0, 1}},
        {"no text", "", 0, 0, "9", false, {0, 0, 0, 1, 0, 0}},
    };
    const std::pair<const char*, UINT> expected[] = {{"&Undo", EM_UNDO},
                                                     {"", 0},
                                                     {"Cu&t", WM_CUT},
                                                     {"&Copy", WM_COPY},
                                                     {"&Paste", WM_PASTE},
                                                     {"&Delete", WM_CLEAR},
                                                     {"", 0},
                                                     {"Select &All", EM_SETSEL}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w32::SetClipboardText(c.clipboard);
        Show(c.text, c.start, c.end);
        if (c.typed)
            Type("4");
        SetFocus(other_); // the right click gives the box the focus back
        Pump();
        std::vector<Item> items;
        RightClick([&] {
            items = Items();
            headless::Key(top_, VK_ESCAPE);
        });
        EXPECT_EQ(FindWindowA("#32768", nullptr), nullptr); // Escape closed it
        EXPECT_EQ(GetFocus(), edit_);
        ASSERT_EQ(items.size(), 8u);
        int command = 0;
        for (size_t i = 0; i < items.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(items[i].text, expected[i].first);
            EXPECT_EQ(items[i].id, expected[i].second);
            EXPECT_EQ(items[i].separator, i == 1 || i == 6);
            if (!items[i].separator) {
                EXPECT_EQ(items[i].grayed, !c.enabled[command++]);
            }
        }
        // Nothing changed: the right click leaves the caret and the selection alone.
        EXPECT_EQ(Sel(),
                  c.typed ? std::make_pair(DWORD(4), DWORD(4)) : std::make_pair(c.start, c.end));
    }
}

TEST_F(EditBoxMenu, CommandsAreChosenWithTheKeyboardAndTheMouse) {
    // Up from no item is Select All at the bottom; Return chooses it.
    Show("150", 1, 1);
    RightClick([&] { headless::Key(top_, VK_UP), headless::Key(top_, VK_RETURN); });
    EXPECT_EQ(Sel(), std::make_pair(DWORD(0), DWORD(3)));
    // Down goes through the disabled Undo to Cut: the selection goes to the clipboard.
    w32::SetClipboardText("");
    RightClick([&] {
        headless::Key(top_, VK_DOWN), headless::Key(top_, VK_DOWN), headless::Key(top_, VK_RETURN);
    });
    EXPECT_EQ(Text(edit_), "");
    EXPECT_EQ(w32::GetClipboardText(), "150");
    // Undo by its mnemonic brings the text back; P pastes.
    RightClick([&] { headless::Key(top_, 'U'); });
    EXPECT_EQ(Text(edit_), "150");
    Show("150", 3, 3);
    w32::SetClipboardText("7");
    RightClick([&] { headless::Key(top_, 'P'); });
    EXPECT_EQ(Text(edit_), "1507");
    // A disabled item's mnemonic, and Return on it, close the menu and do nothing.
    Show("150", 1, 1);
    RightClick([&] { headless::Key(top_, 'D'); });
    EXPECT_EQ(FindWindowA("#32768", nullptr), nullptr);
    RightClick([&] { headless::Key(top_, VK_DOWN), headless::Key(top_, VK_RETURN); });
    EXPECT_EQ(Text(edit_), "150");
    EXPECT_EQ(FindWindowA("#32768", nullptr), nullptr);

    // The mouse: a click on Delete, in the menu's own window.
    Show("150", 0, 2);
    bool clickedDisabled = false;
    RightClick([&] {
        HWND menu = FindWindowA("#32768", nullptr);
        ASSERT_NE(menu, nullptr);
        RECT r;
        GetClientRect(menu, &r);
        // Undo, at the top, is disabled: a click there leaves the menu open.
        headless::Click(menu, r.right / 2, 8);
        InMenu() = [&clickedDisabled, menu, r] {
            clickedDisabled = FindWindowA("#32768", nullptr) == menu;
            // From the top, inside a 3-pixel edge: Undo, a separator of 8 pixels, Cut, Copy,
            // Paste, Delete, a separator and Select All; the six items of one height.
            const int item = (r.bottom - 2 * 3 - 2 * 8) / 6;
            headless::Click(menu, r.right / 2, 3 + 8 + 4 * item + item / 2);
        };
        SetTimer(nullptr, 0, 30, RunInMenu);
    });
    Pump();
    EXPECT_TRUE(clickedDisabled);
    EXPECT_EQ(FindWindowA("#32768", nullptr), nullptr);
    EXPECT_EQ(Text(edit_), "0");
}

TEST_F(EditBoxMenu, EscapeOrAClickElsewhereClosesIt) {
    // After Escape, keys are the box's again.
    Show("150", 0, 3);
    RightClick([&] { headless::Key(top_, VK_ESCAPE), headless::Key(top_, '7'); });
    EXPECT_EQ(Text(edit_), "7");
    // A click on the button beside it closes the menu and presses the button.
    Show("150", 0, 0);
    user_test::Log().clear();
    RightClick([&] {
        auto [x, y] = At(other_, 20, 10);
        headless::Click(top_, x, y);
    });
    Pump();
    EXPECT_EQ(FindWindowA("#32768", nullptr), nullptr);
    EXPECT_EQ(Codes(other_), std::vector<WORD>{BN_CLICKED});
    EXPECT_EQ(Text(edit_), "150");
}

TEST_F(EditBoxMenu, ShiftF10AndTheMenuKeyOpenItAtTheCaret) {
    // From the keyboard the menu opens where the caret is, halfway down the box, as the point
    // a right click gives for it; F10 alone opens nothing.
    struct Case {
        const char* name;
        std::vector<unsigned> held;
        unsigned key;
        bool opens;
    } const cases[] = {
        {"Shift+F10", {VK_SHIFT}, VK_F10, true},
        {"the menu key", {}, VK_APPS, true},
        {"F10 alone", {}, VK_F10, false},
        {"Ctrl+F10", {VK_CONTROL}, VK_F10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Show("150", 2, 2);
        RECT box;
        GetWindowRect(edit_, &box);
        bool open = false;
        RECT menu{};
        InMenu() = [&] {
            if (HWND m = FindWindowA("#32768", nullptr)) {
                open = true;
                GetWindowRect(m, &menu);
                headless::Key(top_, 'A'); // Select All
            }
        };
        ASSERT_NE(SetTimer(nullptr, 0, 30, RunInMenu), 0u);
        for (unsigned m : c.held)
            headless::KeyDown(top_, m);
        headless::Key(top_, c.key);
        for (unsigned m : c.held)
            headless::KeyUp(top_, m);
        // Where no menu opened, its loop did not run the timer: the test's own pumping does.
        for (int i = 0; i < 400 && InMenu(); ++i) {
            Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_FALSE(InMenu()) << "the timer never came";
        EXPECT_EQ(open, c.opens);
        EXPECT_EQ(FindWindowA("#32768", nullptr), nullptr);
        if (c.opens) {
            EXPECT_EQ(menu.left, box.left + BoundaryX("150", 2));
            EXPECT_EQ(menu.top, (box.top + box.bottom) / 2);
            EXPECT_EQ(Sel(), std::make_pair(DWORD(0), DWORD(3)));
        } else {
            EXPECT_EQ(Sel(), std::make_pair(DWORD(2), DWORD(2)));
        }
        EXPECT_EQ(Text(edit_), "150");
        EXPECT_EQ(GetFocus(), edit_);
    }
}
