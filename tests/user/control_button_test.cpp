// SPDX-License-Identifier: MIT
// Push buttons: clicks with the mouse held, dragged out and back, the space bar, focus,
// disabled buttons, and the classic raised look.
#include "control_support.h"

using namespace control_test;

namespace {

// Drives two push buttons with injected mouse and keyboard input and checks the commands logged,
// the focus and capture, and the pixels drawn. Key input goes to the top window and reaches a
// button through the focus, so the space bar test sets the focus first. The message log
// accumulates within a test, so it is cleared wherever earlier traffic would spoil an exact count.
// The greys have equal red, green and blue bytes, so COLORREF's byte order does not affect the
// comparisons.
constexpr COLORREF kFace = 0xF0F0F0, kWhite = 0xFFFFFF, kDark = 0x696969, kShadow = 0xA0A0A0,
                   kLight = 0xE3E3E3, kBlack = 0x000000;

class PushButton : public ControlTest {
  protected:
    void SetUp() override {
        ControlTest::SetUp();
        // BS_PUSHLIKE leaves the button type bits at zero, which is BS_PUSHBUTTON, so this is an
        // ordinary push button.
        button_ = Make("BUTTON", "Reset", BS_PUSHLIKE, 10, 12, 75, 25, 7);
        other_ = Make("BUTTON", "Go", BS_PUSHLIKE, 10, 64, 75, 25, 8);
        Pump();
        user_test::Log().clear();
    }
    int Clicks() const {
        int n = 0;
        // Filtering on sender and code keeps the other button's commands and other notifications
        // out of the count.
        for (const Command& c : Commands())
            n += c.from == button_ && c.code == BN_CLICKED;
        return n;
    }
    // The outer top-left pixel: white while raised, dark while pressed.
    bool LooksPressed() { return Shot(button_).at(0, 0) == kDark; }
    HWND button_ = nullptr, other_ = nullptr;
};

TEST_F(PushButton, ClickSendsOneBnClickedWithItsIdAndHandleAndTakesTheFocus) {
    SetFocus(other_);
    Pump();
    user_test::Log().clear();
    Click(button_, 30, 12);
    auto got = Commands();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].from, button_);
    EXPECT_EQ(got[0].id, 7);
    EXPECT_EQ(got[0].code, BN_CLICKED);
    EXPECT_EQ(GetFocus(), button_);
    EXPECT_EQ(GetCapture(), nullptr);
}

// Points are relative to the 75 x 25 button, so x = 100, x = -5 and y = 30 lie outside. In "out,
// back, out" the moves to (-5, 12), (5, 5) and (5, 30) look raised, pressed, raised, and the
// release at the last gives no click.
TEST_F(PushButton, ThePressedLookFollowsThePointerAndOnlyAReleaseInsideClicks) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> moves; // after the press at (30, 12)
        std::pair<int, int> release;
        std::vector<bool> pressed_after_each_move;
        int clicks;
    } cases[] = {
        {"straight", {}, {31, 13}, {}, 1},
        {"out and released outside", {{100, 12}}, {100, 12}, {false}, 0},
        {"out and back", {{30, 40}, {20, 10}}, {20, 10}, {false, true}, 1},
        {"out, back, out", {{-5, 12}, {5, 5}, {5, 30}}, {5, 30}, {false, true, false}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        user_test::Log().clear();
        Down(button_, 30, 12);
        EXPECT_TRUE(LooksPressed());
        // The capture is what still brings moves to the button once the pointer has left it.
        EXPECT_EQ(GetCapture(), button_);
        for (size_t i = 0; i < c.moves.size(); ++i) {
            Move(button_, c.moves[i].first, c.moves[i].second);
            EXPECT_EQ(LooksPressed(), c.pressed_after_each_move[i]) << "move " << i;
        }
        Up(button_, c.release.first, c.release.second);
        EXPECT_FALSE(LooksPressed());
        EXPECT_EQ(GetCapture(), nullptr);
        EXPECT_EQ(Clicks(), c.clicks);
    }
}

TEST_F(PushButton, SpacePressesOnKeyDownAndClicksOnKeyUp) {
    SetFocus(button_);
    Pump();
    headless::KeyDown(top_, VK_SPACE);
    Pump();
    EXPECT_TRUE(LooksPressed());
    EXPECT_EQ(Clicks(), 0);
    // A second key down with no release between must not add a click: the count below stays at
    // one.
    headless::KeyDown(top_, VK_SPACE); // auto-repeat
    headless::KeyUp(top_, VK_SPACE);
    Pump();
    EXPECT_FALSE(LooksPressed());
    EXPECT_EQ(Clicks(), 1);
    // Tab moves nothing: no control has WS_TABSTOP.
    Key(VK_TAB);
    EXPECT_EQ(GetFocus(), button_);
}

TEST_F(PushButton, LosingTheFocusWhilePressedEndsThePressWithoutAClick) {
    Down(button_, 30, 12);
    SetFocus(other_);
    // This release is over the button and would click if the press had survived the loss of focus.
    Up(button_, 30, 12);
    EXPECT_EQ(Clicks(), 0);
    EXPECT_FALSE(LooksPressed());
}

TEST_F(PushButton, DisabledItTakesNoInputAndShowsGreyEmbossedText) {
    EnableWindow(button_, FALSE);
    Click(button_, 30, 12);
    // Sent straight to the window, because injected keys follow the focus and a disabled button
    // does not get it.
    SendMessageA(button_, WM_KEYDOWN, VK_SPACE, 1);
    SendMessageA(button_, WM_KEYUP, VK_SPACE, 1);
    Pump();
    EXPECT_EQ(Clicks(), 0);
    EXPECT_NE(GetFocus(), button_);
    auto p = Shot(button_);
    int grey = 0, white_inside = 0, black = 0;
    // The scan leaves out a three-pixel border, so the white raised edge is not counted and white
    // found inside comes from the embossing.
    for (int y = 3; y < 22; ++y)
        for (int x = 3; x < 72; ++x) {
            grey += p.at(x, y) == 0x6D6D6D;
            white_inside += p.at(x, y) == kWhite;
            black += p.at(x, y) == kBlack;
        }
    EXPECT_GT(grey, 10);
    EXPECT_GT(white_inside, 10);
    EXPECT_EQ(black, 0);
    // Any nonzero BOOL enables the window, so -1 must work as TRUE does.
    EnableWindow(button_, -1); // the program's "true"
    Click(button_, 30, 12);
    EXPECT_EQ(Clicks(), 1);
}

TEST_F(PushButton, RaisedEdgeOnTheFaceWithCentredTextAndAFocusRectangleWhenFocused) {
    SetFocus(other_);
    auto p = Shot(button_);
    struct Px {
        int x, y;
        COLORREF want;
    } edge[] = {{0, 0, kWhite},    {40, 0, kWhite},   {0, 12, kWhite}, {74, 24, kDark},
                {74, 10, kDark},   {40, 24, kDark},   {1, 1, kLight},  {40, 1, kLight},
                {73, 23, kShadow}, {40, 23, kShadow}, {5, 5, kFace},   {70, 20, kFace}};
    for (const Px& e : edge)
        EXPECT_EQ(p.at(e.x, e.y), e.want) << e.x << "," << e.y;
    // The text: black pixels only, within one cell of 8 rows, centred both ways.
    int left = 75, right = -1, top = 25, bottom = -1;
    for (int y = 2; y < 23; ++y)
        for (int x = 2; x < 73; ++x)
            if (p.at(x, y) == kBlack) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    // With no black pixel the bounds keep their starting values, 75 and -1, and this stops the
    // test before the centring checks.
    ASSERT_GE(right, left);
    EXPECT_LE(bottom - top + 1, 8);
    // The bounds are inclusive, hence the + 1: columns 24 to 50 give 75 / 2.0 = 37.5, the middle
    // of 75 pixels.
    EXPECT_NEAR((left + right + 1) / 2.0, 37.5, 1.5);
    EXPECT_NEAR((top + bottom + 1) / 2.0, 12.5, 2.0);
    EXPECT_EQ(p.at(3, 3), kFace); // no focus rectangle without the focus

    SetFocus(button_);
    p = Shot(button_);
    int dots = 0;
    for (int x = 3; x < 72; ++x)
        dots += p.at(x, 3) == kBlack;
    // Columns 3 to 71 are 69 pixels and 69 / 2 is 34; the tolerance lets the dots start on either
    // an odd or an even column.
    EXPECT_NEAR(dots, 69 / 2, 1); // every other pixel
}

TEST_F(PushButton, TextAndFontMessagesKeepWhatTheyAreGiven) {
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(button_, WM_GETFONT, 0, 0)), font_);
    auto before = Shot(button_);
    SetWindowTextA(button_, "Stop");
    EXPECT_EQ(Text(button_), "Stop");
    auto after = Shot(button_);
    EXPECT_NE(before.data, after.data);
    EXPECT_EQ(SendMessageA(button_, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    SendMessageA(button_, BM_SETCHECK, BST_CHECKED, 0); // a push button has no mark
    EXPECT_EQ(SendMessageA(button_, BM_GETCHECK, 0, 0), BST_UNCHECKED);
}

} // namespace
