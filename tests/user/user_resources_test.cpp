// SPDX-License-Identifier: MIT
// Icons registered by name, the arrow cursor, system colours, and the choice of display.
#include "user_support.h"

#include "platform/win32_subset/display.h"
#include "platform/win32_subset/user32_ext.h"

#include <cstdio>

using namespace user_test;

namespace {

class Resources : public WindowTest {};

TEST_F(Resources, NamedIconsAreFoundThroughTheModule) {
    uint32_t pixels[256];
    for (int i = 0; i < 256; ++i)
        pixels[i] = i % 17 ? 0xFFFF0000u : 0x00000000u;
    ASSERT_TRUE(w32::RegisterIcon("TESTICON", 16, 16, pixels));
    HINSTANCE module = GetModuleHandleA(nullptr);
    HICON icon = LoadIconA(module, "TESTICON");
    ASSERT_NE(icon, nullptr);
    // Resource names ignore case, and every load of one name gives the one icon.
    EXPECT_EQ(LoadIconA(module, "TestIcon"), icon);
    const w32::IconImage* image = w32::IconImageOf(icon);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 16);
    EXPECT_EQ(image->argb, std::vector<uint32_t>(pixels, pixels + 256));
    EXPECT_EQ(LoadIconA(module, "NOSUCHICON"), nullptr);
    EXPECT_EQ(LoadIconA(nullptr, "TESTICON"), nullptr); // not a system icon
    EXPECT_EQ(w32::IconImageOf(nullptr), nullptr);
    EXPECT_FALSE(w32::RegisterIcon("", 16, 16, pixels));
    EXPECT_FALSE(w32::RegisterIcon("X", 0, 16, pixels));
}

TEST_F(Resources, ArrowCursorIsTheSystems) {
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    EXPECT_NE(arrow, nullptr);
    EXPECT_EQ(LoadCursorA(nullptr, IDC_ARROW), arrow);
    EXPECT_EQ(LoadCursorA(GetModuleHandleA(nullptr), IDC_ARROW), nullptr);
    EXPECT_EQ(LoadCursorA(nullptr, MAKEINTRESOURCEA(1)), nullptr);
}

TEST_F(Resources, SystemColoursOfTheClassicScheme) {
    struct Case {
        int index;
        COLORREF rgb;
    } cases[] = {{COLOR_BTNFACE, RGB(240, 240, 240)},      {COLOR_BTNSHADOW, RGB(160, 160, 160)},
                 {COLOR_BTNHIGHLIGHT, RGB(255, 255, 255)}, {COLOR_3DDKSHADOW, RGB(105, 105, 105)},
                 {COLOR_3DLIGHT, RGB(227, 227, 227)},      {COLOR_BTNTEXT, RGB(0, 0, 0)},
                 {COLOR_WINDOWTEXT, RGB(0, 0, 0)},         {COLOR_WINDOW, RGB(255, 255, 255)},
                 {COLOR_GRAYTEXT, RGB(109, 109, 109)},     {COLOR_HIGHLIGHT, RGB(0, 120, 215)},
                 {COLOR_HIGHLIGHTTEXT, RGB(255, 255, 255)}};
    for (const Case& c : cases)
        EXPECT_EQ(GetSysColor(c.index), c.rgb) << c.index;
}

// The display is chosen once per process, so each choice runs in a fresh one, and one with
// no window system to open, so that the SDL display is refused whatever screen the tests
// run beside.
void ExitWithChoice(const char* value) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    if (value)
        setenv("MURVEL_DISPLAY", value, 1);
    else
        unsetenv("MURVEL_DISPLAY");
    WNDCLASSA wc{};
    wc.lpfnWndProc = &DefWindowProcA;
    wc.lpszClassName = "Choice";
    RegisterClassA(&wc);
    HWND h = CreateWindowExA(0, "Choice", "", WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr, nullptr,
                             nullptr);
    std::fprintf(stderr, "%s\n", display::OpenError().c_str());
    int code = h ? 0 : 3;
    if (h)
        DestroyWindow(h);
    std::fflush(stderr);
    std::_Exit(code);
}

TEST(DisplayChoice, SdlByDefaultHeadlessOrNullOnRequestAndNoOtherName) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ExitWithChoice("headless"), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(ExitWithChoice("null"), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(
        ExitWithChoice(nullptr), ::testing::ExitedWithCode(3),
        "cannot open the sdl display: no window system to show it on \\(DISPLAY is not set\\)");
    EXPECT_EXIT(ExitWithChoice("sdl"), ::testing::ExitedWithCode(3), "cannot open the sdl display");
    EXPECT_EXIT(ExitWithChoice("vga"), ::testing::ExitedWithCode(3),
                "unknown display \"vga\" in MURVEL_DISPLAY \\(use sdl, headless or null\\)");
}

} // namespace
