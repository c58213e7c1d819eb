// SPDX-License-Identifier: MIT
// The scale the SDL display shows windows at: which of the desktop's answers wins, what
// MURVEL_SCALE takes and refuses, and Xft.dpi read from an X resource string as xrdb leaves
// it.
#include "platform/display/sdl_scale.h"

#include <gtest/gtest.h>

namespace {

using sdl_display::ChooseScale;
using sdl_display::ScaleSources;

struct ScaleCase {
    const char* what;
    ScaleSources from;
    int scale;
};

TEST(SdlScale, TheFirstSourceThatNamesAScaleWins) {
    const char* dpi192 = "Xft.antialias:\t1\nXft.dpi:\t192\nXft.hinting:\t1\n";
    const ScaleCase cases[] = {
        {"nothing said", {}, 1},
        {"MURVEL_SCALE over everything", {"3", "2", 4, dpi192}, 3},
        {"MURVEL_SCALE of 1 over a high-DPI desktop", {"1", "2", 2, dpi192}, 1},
        {"the largest MURVEL_SCALE", {"8", nullptr, 0, nullptr}, 8},
        {"GDK_SCALE over the output and Xft.dpi", {nullptr, "2", 3, "Xft.dpi: 288\n"}, 2},
        {"an empty MURVEL_SCALE is not set", {"", "2", 0, nullptr}, 2},
        {"a GDK_SCALE that is no scale is passed over", {nullptr, "1.5", 0, dpi192}, 2},
        {"a GDK_SCALE of 0 is passed over", {nullptr, "0", 0, nullptr}, 1},
        {"the Wayland output's scale over Xft.dpi", {nullptr, nullptr, 3, dpi192}, 3},
        {"Xft.dpi 192", {nullptr, nullptr, 0, dpi192}, 2},
        {"Xft.dpi 96", {nullptr, nullptr, 0, "Xft.dpi: 96\n"}, 1},
        {"Xft.dpi 144 rounds up to 2", {nullptr, nullptr, 0, "Xft.dpi: 144"}, 2},
        {"Xft.dpi 143 rounds down to 1", {nullptr, nullptr, 0, "Xft.dpi: 143"}, 1},
        {"Xft.dpi 260 rounds to 3", {nullptr, nullptr, 0, "Xft.dpi:\t260.5\n"}, 3},
        {"a low Xft.dpi gives no less than 1", {nullptr, nullptr, 0, "Xft.dpi: 20"}, 1},
        {"a huge Xft.dpi gives no more than 8", {nullptr, nullptr, 0, "Xft.dpi: 5000"}, 8},
        {"an Xft.dpi that is no number", {nullptr, nullptr, 0, "Xft.dpi: high\n"}, 1},
        {"another resource named like it", {nullptr, nullptr, 0, "Xft.dpiX: 192\n"}, 1},
        {"a resource string without Xft.dpi", {nullptr, nullptr, 0, "Xcursor.size: 48\n"}, 1},
    };
    for (const ScaleCase& c : cases) {
        std::string error;
        EXPECT_EQ(ChooseScale(c.from, &error), c.scale) << c.what;
        EXPECT_EQ(error, "") << c.what;
    }
}

TEST(SdlScale, AMurvelScaleThatIsNoScaleIsOneClearLine) {
    for (const char* given : {"0", "9", "10", "-1", "2.0", " 2", "2 ", "two", "02x", "100"}) {
        std::string error;
        ScaleSources from{given, "2", 2, "Xft.dpi: 192\n"};
        EXPECT_EQ(ChooseScale(from, &error), 0) << given;
        EXPECT_EQ(error, std::string("MURVEL_SCALE=") + given +
                             " is no scale (give a whole number from 1 to 8)");
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
}

} // namespace
