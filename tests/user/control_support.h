// SPDX-License-Identifier: MIT
// What the control tests share: a main window like the program's with the program's 8-pixel
// control font, controls made in it, the WM_COMMAND notifications its procedure was sent,
// and pixels read back from the display.
#pragma once

#include "user_support.h"

#include <utility>

namespace control_test {

struct Command {
    HWND from;
    WORD id;
    WORD code;
};

class ControlTest : public user_test::WindowTest {
  public:
    void SetUp() override {
        WindowTest::SetUp();
        font_ = CreateFontA(8, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, "MS Sans Serif");
        ASSERT_NE(font_, nullptr);
        top_ = MakeTop();
        ASSERT_NE(top_, nullptr);
    }
    void TearDown() override {
        WindowTest::TearDown();
        DeleteObject(font_);
    }
    HWND Make(LPCSTR cls, LPCSTR text, DWORD style, int x, int y, int w, int h, int id = 0) {
        HWND c = CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, top_,
                                 reinterpret_cast<HMENU>(INT_PTR(id)), nullptr, nullptr);
        SendMessageA(c, WM_SETFONT, reinterpret_cast<WPARAM>(font_), 0);
        placed_.push_back(Placed{c, x, y, (style & WS_BORDER) ? 1 : 0});
        return c;
    }
    // The notifications the main window was sent, in order.
    std::vector<Command> Commands() const {
        std::vector<Command> out;
        for (const user_test::Sent& s : user_test::Log())
            if (s.hwnd == top_ && s.message == WM_COMMAND)
                out.push_back(
                    Command{reinterpret_cast<HWND>(s.lparam), LOWORD(s.wparam), HIWORD(s.wparam)});
        return out;
    }
    std::vector<WORD> Codes(HWND from) const {
        std::vector<WORD> out;
        for (const Command& c : Commands())
            if (c.from == from)
                out.push_back(c.code);
        return out;
    }
    headless::Pixels Shot(HWND h) {
        Pump();
        headless::Pixels p;
        EXPECT_TRUE(headless::ReadPixels(h, &p));
        return p;
    }
    // Where a control's client (x, y) lies in the main window's client area.
    std::pair<int, int> At(HWND control, int x, int y) {
        for (const Placed& p : placed_)
            if (p.hwnd == control)
                return {p.x + p.border + x, p.y + p.border + y};
        ADD_FAILURE() << "not made by Make";
        return {x, y};
    }
    void Click(HWND control, int x, int y) {
        auto [px, py] = At(control, x, y);
        headless::Click(top_, px, py);
        Pump();
    }
    void Down(HWND control, int x, int y) {
        auto [px, py] = At(control, x, y);
        headless::MouseDown(top_, px, py);
        Pump();
    }
    void Move(HWND control, int x, int y) {
        auto [px, py] = At(control, x, y);
        headless::MouseMove(top_, px, py);
        Pump();
    }
    void Up(HWND control, int x, int y) {
        auto [px, py] = At(control, x, y);
        headless::MouseUp(top_, px, py);
        Pump();
    }
    void Key(unsigned vk) {
        headless::Key(top_, vk);
        Pump();
    }
    // A key with a modifier held, as a user presses them.
    void Chord(unsigned modifier, unsigned vk) {
        headless::KeyDown(top_, modifier);
        headless::Key(top_, vk);
        headless::KeyUp(top_, modifier);
        Pump();
    }
    void Type(const std::string& text) {
        for (char c : text) {
            unsigned char u = static_cast<unsigned char>(c);
            if (u >= 'a' && u <= 'z')
                headless::Key(top_, u - 'a' + 'A');
            else if (u >= '0' && u <= '9')
                headless::Key(top_, u);
            else
                headless::Text(top_, std::string(1, c));
        }
        Pump();
    }
    std::string Text(HWND h) {
        char buffer[256];
        GetWindowTextA(h, buffer, sizeof buffer);
        return buffer;
    }
    HFONT font_ = nullptr;
    HWND top_ = nullptr;

  private:
    struct Placed {
        HWND hwnd;
        int x, y, border;
    };
    std::vector<Placed> placed_;
};

} // namespace control_test
