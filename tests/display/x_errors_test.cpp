// SPDX-License-Identifier: MIT
// The X protocol error handler of the SDL display, on synthetic errors (no X server): an
// error on a window the program is destroying is ignored, and any other one ends the process
// at once, exit code 1, with one line that says what happened.
#include "platform/display/x_errors.h"

#include <gtest/gtest.h>

#include <string>

// After gtest: Xlib's macros (None, Bool) would rename gtest's own names.
#include <X11/Xlib.h>
#include <X11/Xproto.h>

namespace {

using sdl_display::NoteXWindowGoing;
using sdl_display::NoteXWindowLive;
using sdl_display::OnXError;
using sdl_display::XErrorVerdict;

TEST(XErrors, AnErrorOnAWindowBeingDestroyedIsIgnoredAndAnyOtherIsSaid) {
    NoteXWindowLive(0x400001); // the main window
    NoteXWindowLive(0x400007); // a menu, then closed
    NoteXWindowGoing(0x400007);
    struct Case {
        unsigned long resource;
        int code;
        const char* line;
    };
    const Case cases[] = {
        // SDL's wake-up sent to the menu that has just closed.
        {0x400007, BadWindow, ""},
        {0x400007, BadDrawable, ""},
        {0x400001, BadWindow,
         "the window was destroyed by another program (BadWindow on window 0x400001, request "
         "25)"},
        {0x400001, BadDrawable,
         "the window was destroyed by another program (BadDrawable on window 0x400001, request "
         "25)"},
        {0x400001, BadAlloc,
         "the X server refused a request of the program (BadAlloc on resource 0x400001, request "
         "25)"},
        {0x9999, BadWindow,
         "the X server refused a request of the program (BadWindow on resource 0x9999, request "
         "25)"},
    };
    const char* names[] = {"", "", "", "BadWindow",   "", "",
                           "", "", "", "BadDrawable", "", "BadAlloc"};
    for (const Case& c : cases) {
        EXPECT_EQ(XErrorVerdict(c.resource, c.code, names[c.code], X_SendEvent), c.line)
            << c.resource << " " << c.code;
    }
    // A window that is destroyed stays so: noting another window live changes nothing.
    NoteXWindowLive(0x400009);
    EXPECT_EQ(XErrorVerdict(0x400007, BadWindow, "BadWindow", X_SendEvent), "");
}

XErrorEvent Synthetic(unsigned long resource, unsigned char code, unsigned char request) {
    XErrorEvent e{};
    e.type = 0;
    e.display = nullptr;
    e.resourceid = resource;
    e.serial = 77;
    e.error_code = code;
    e.request_code = request;
    return e;
}

TEST(XErrors, TheHandlerReturnsForAnExpectedErrorAndEndsTheProcessForAnyOther) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    NoteXWindowLive(0x500001);
    NoteXWindowLive(0x500002);
    NoteXWindowGoing(0x500002);
    XErrorEvent closed = Synthetic(0x500002, BadWindow, X_SendEvent);
    EXPECT_EQ(OnXError(nullptr, &closed), 0);

    XErrorEvent destroyed = Synthetic(0x500001, BadDrawable, X_PutImage);
    EXPECT_EXIT(OnXError(nullptr, &destroyed), ::testing::ExitedWithCode(1),
                "^murvel: the window was destroyed by another program \\(error 9 on window "
                "0x500001, request 72\\)\n$");
    XErrorEvent refused = Synthetic(0x123, BadAlloc, X_CreatePixmap);
    EXPECT_EXIT(OnXError(nullptr, &refused), ::testing::ExitedWithCode(1),
                "^murvel: the X server refused a request of the program \\(error 11 on "
                "resource 0x123, request 53\\)\n$");
}

} // namespace
