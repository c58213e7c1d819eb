// SPDX-License-Identifier: MIT
// The auto check box: a click turns the mark over before BN_CLICKED, BM_SETCHECK and
// BM_GETCHECK, the space bar, and the sunken 13 x 13 box with or without its mark.
#include "control_support.h"

using namespace control_test;

namespace {

class CheckBox : public ControlTest {
  protected:
    void SetUp() override {
        ControlTest::SetUp();
        box_ = Make("BUTTON", "Visible", BS_AUTOCHECKBOX, 10, 110, 75, 25);
        Pump();
        user_test::Log().clear();
    }
    LRESULT Check() { return SendMessageA(box_, BM_GETCHECK, 0, 0); }
    // Black pixels inside the box's white well (the box stands at y 6 to 18).
    int MarkPixels() {
        auto p = Shot(box_);
        int n = 0;
        for (int y = 8; y < 17; ++y)
            for (int x = 2; x < 11; ++x)
                n += p.at(x, y) == 0x000000;
        return n;
    }
    HWND box_ = nullptr;
};

TEST_F(CheckBox, EachClickTurnsTheMarkOverBeforeTheParentHearsOfIt) {
    std::vector<LRESULT> seen;
    user_test::CurrentHook() = [&](HWND h, UINT m, WPARAM w, LPARAM l, LRESULT*) {
        if (h == top_ && m == WM_COMMAND && HIWORD(w) == BN_CLICKED &&
            reinterpret_cast<HWND>(l) == box_)
            seen.push_back(Check());
        return false;
    };
    ASSERT_EQ(Check(), BST_UNCHECKED);
    Click(box_, 30, 12);
    Click(box_, 5, 12); // on the box itself
    Click(box_, 30, 12);
    EXPECT_EQ(seen, (std::vector<LRESULT>{BST_CHECKED, BST_UNCHECKED, BST_CHECKED}));
    EXPECT_EQ(GetFocus(), box_);
    // A press dragged off the box and released there changes nothing.
    Down(box_, 30, 12);
    Move(box_, 30, 60);
    Up(box_, 30, 60);
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(Check(), BST_CHECKED);
}

TEST_F(CheckBox, SetCheckShowsOrClearsTheMarkWithoutNotifying) {
    EXPECT_EQ(MarkPixels(), 0);
    SendMessageA(box_, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_EQ(Check(), BST_CHECKED);
    const int mark = MarkPixels();
    EXPECT_GE(mark, 15);
    SendMessageA(box_, BM_SETCHECK, BST_UNCHECKED, 0);
    EXPECT_EQ(Check(), BST_UNCHECKED);
    EXPECT_EQ(MarkPixels(), 0);
    EXPECT_TRUE(Commands().empty());
}

TEST_F(CheckBox, SpaceTogglesTheFocusedBox) {
    SetFocus(box_);
    Key(VK_SPACE);
    EXPECT_EQ(Check(), BST_CHECKED);
    Key(VK_SPACE);
    EXPECT_EQ(Check(), BST_UNCHECKED);
    EXPECT_EQ(Codes(box_), (std::vector<WORD>{BN_CLICKED, BN_CLICKED}));
}

TEST_F(CheckBox, DisabledBoxKeepsItsMark) {
    SendMessageA(box_, BM_SETCHECK, BST_CHECKED, 0);
    EnableWindow(box_, FALSE);
    Click(box_, 5, 12);
    EXPECT_EQ(Check(), BST_CHECKED);
    EXPECT_TRUE(Commands().empty());
}

TEST_F(CheckBox, SunkenBoxOnTheFaceWithTheTextToItsRightAndAFocusRectangleAroundIt) {
    auto p = Shot(box_);
    struct Px {
        int x, y;
        COLORREF want;
    } px[] = {{0, 6, 0xA0A0A0},   {12, 6, 0xFFFFFF}, {0, 18, 0xFFFFFF},  {1, 7, 0x696969},
              {11, 17, 0xE3E3E3}, {2, 8, 0xFFFFFF},  {10, 16, 0xFFFFFF}, {0, 0, 0xF0F0F0},
              {14, 12, 0xF0F0F0}, {74, 24, 0xF0F0F0}};
    for (const Px& e : px)
        EXPECT_EQ(p.at(e.x, e.y), e.want) << e.x << "," << e.y;
    int text_left = 75;
    for (int y = 0; y < 25; ++y)
        for (int x = 13; x < 75; ++x)
            if (p.at(x, y) == 0x000000)
                text_left = std::min(text_left, x);
    EXPECT_GE(text_left, 16);
    EXPECT_LE(text_left, 19);

    SetFocus(box_);
    p = Shot(box_);
    int dots = 0;
    for (int x = 16; x < 50; ++x)
        dots += p.at(x, 7) == 0x000000; // the row above the text's cell
    EXPECT_GE(dots, 10);
}

} // namespace
