// SPDX-License-Identifier: MIT
// The scale the SDL display shows windows at: which of the desktop's answers wins, what
// MURVEL_SCALE takes and refuses, and Xft.dpi read from an X resource string as xrdb leaves
// it.
#include "platform/display/sdl_scale.h"

#include <gtest/gtest.h>

namespace {

using sdl_display::ChooseScale;
using sdl_display::ScaleSources;

// Hands ChooseScale a set of answers from the user and the desktop and compares the scale it
// returns and the lines it writes. The four sources stand in their order of precedence: the text
// of MURVEL_SCALE, the text of GDK_SCALE, the Wayland output's scale and the X resource string,
// where a null pointer or a 0 for the output says nothing. A MURVEL_SCALE in the wrong form is an
// error and gives 0, while a desktop's value leaves the error empty: it is rounded, held within 1
// to 8 or passed over.
struct ScaleCase {
    const char* what;
    ScaleSources from;
    int scale;
};

TEST(SdlScale, TheFirstSourceThatNamesAScaleWins) {
    // Xft.dpi stands between two other resources, with a tab after the colon, so it has to be
    // found by its name within the string. 192 is twice 96, the dpi of scale 1, hence scale 2.
    const char* dpi192 = "Xft.antialias:\t1\nXft.dpi:\t192\nXft.hinting:\t1\n";
    // Xft.dpi is divided by 96 and rounded to the nearest whole number: 144 / 96 = 1.5 gives 2,
    // 143 / 96 = 1.49 gives 1, and 260.5 / 96 = 2.71 gives 3.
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

// The desktop's values are checked for range before any conversion: a value past it is held
// to the nearest end of 1 to 8, with one line that names it, and a value within it gives no
// line at all.
TEST(SdlScale, ADesktopValueOutOfRangeIsHeldWithinItAndSaid) {
    // note is the whole expected line, or empty where nothing was held. Xft.dpi 48 gives 0.5,
    // which rounds to 1 and needs no note, whereas 20 gives 0.21 and is held at 1 with one. A
    // GDK_SCALE of 0 counts as a number, so it is held at 1 and the Xft.dpi of 192 behind it has
    // no say.
    struct HeldCase {
        ScaleSources from;
        int scale;
        const char* note;
    };
    const HeldCase cases[] = {
        {{nullptr, nullptr, 0, "Xft.dpi: 1e308\n"},
         8,
         "Xft.dpi 1e+308 is more than 8: the window is shown at scale 8"},
        {{nullptr, nullptr, 0, "Xft.dpi: 1e400\n"},
         8,
         "Xft.dpi inf is more than 8: the window is shown at scale 8"},
        {{nullptr, nullptr, 0, "Xft.dpi: 99999"},
         8,
         "Xft.dpi 99999 is more than 8: the window is shown at scale 8"},
        {{nullptr, nullptr, 0, "Xft.dpi: 5000"},
         8,
         "Xft.dpi 5000 is more than 8: the window is shown at scale 8"},
        {{nullptr, nullptr, 0, "Xft.dpi: 20"},
         1,
         "Xft.dpi 20 is less than 1: the window is shown at scale 1"},
        {{nullptr, nullptr, 0, "Xft.dpi: 1e-300"},
         1,
         "Xft.dpi 1e-300 is less than 1: the window is shown at scale 1"},
        {{nullptr, "12", 0, nullptr},
         8,
         "GDK_SCALE=12 is more than 8: the window is shown at scale 8"},
        {{nullptr, "99999999999999999999999", 0, "Xft.dpi: 96"},
         8,
         "GDK_SCALE=99999999999999999999999 is more than 8: the window is shown at scale 8"},
        {{nullptr, "0", 0, "Xft.dpi: 192"},
         1,
         "GDK_SCALE=0 is less than 1: the window is shown at scale 1"},
        {{nullptr, nullptr, 10, nullptr},
         8,
         "the Wayland output's scale of 10 is more than 8: the window is shown at scale 8"},
        // Within range: no note.
        {{nullptr, nullptr, 0, "Xft.dpi: 767"}, 8, ""},
        {{nullptr, nullptr, 0, "Xft.dpi: 48"}, 1, ""},
        {{nullptr, "8", 0, nullptr}, 8, ""},
        {{nullptr, nullptr, 8, nullptr}, 8, ""},
        // No number at all is passed over, not held.
        {{nullptr, "-3", 0, "Xft.dpi: 192"}, 2, ""},
        {{nullptr, nullptr, 0, "Xft.dpi: nan"}, 1, ""},
    };
    for (const HeldCase& c : cases) {
        // Starts with text in it, so the cases with an empty note also show that ChooseScale
        // clears what was there before.
        std::string error, held = "left over";
        EXPECT_EQ(ChooseScale(c.from, &error, &held), c.scale) << c.note;
        EXPECT_EQ(error, "");
        EXPECT_EQ(held, c.note);
    }
}

TEST(SdlScale, AMurvelScaleThatIsNoScaleIsOneClearLine) {
    for (const char* given : {"0", "9", "10", "-1", "2.0", " 2", "2 ", "two", "02x", "100"}) {
        std::string error;
        // Each of the other sources says 2, so a result of 0 shows that a wrong MURVEL_SCALE is
        // refused and not passed over in favour of the desktop.
        ScaleSources from{given, "2", 2, "Xft.dpi: 192\n"};
        EXPECT_EQ(ChooseScale(from, &error), 0) << given;
        EXPECT_EQ(error, std::string("MURVEL_SCALE=") + given +
                             " is no scale (give a whole number from 1 to 8)");
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
}

} // namespace
