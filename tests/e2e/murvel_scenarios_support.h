// SPDX-License-Identifier: MIT
// What a person does with Murvel's window and what they must see, written once for every
// build that shows it on an X desktop: the Linux program on our Win32 subset, and the
// Windows program under Wine. Each scenario starts from the window showing `start`, the
// picture the build must show right after start-up.
#pragma once

#include "tests/e2e/picture_support.h"
#include "tests/e2e/window_watch_support.h"
#include "tests/e2e/x_desktop_support.h"

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace e2e {

// The program's own title, written out here: the end-to-end tests judge the program from
// outside, independently of the code that sets it.
inline const char* const kTitle = " Halverd Sprune";
inline const char* const kTitleRegex = "^ Halverd Sprune$";

// The window Murvel asks for, and the control strip on the left of its client area, beside
// the back buffer that holds the vessel.
constexpr int kWindowWidth = 450, kWindowHeight = 350;
constexpr int kControlStripWidth = 95;

// Places in the client area: the four controls (clicked in their middle), the insides of
// the two buttons where their captions stand (within the dotted focus frame, so that only
// the caption and the enabled look count), the check mark, the edit box and the vessel.
constexpr Point kResetButton{47, 24}, kGoButton{47, 76}, kVisibleBox{16, 122}, kDivisorBox{47, 150};
constexpr Rect kResetCaption{14, 16, 81, 33}, kGoCaption{14, 68, 81, 85},
    kCheckMark{12, 118, 21, 127}, kDivisorRect{10, 140, 85, 160}, kVessel{195, 20, 315, 300};

constexpr uint32_t kSkyBlue = 0xA6CAF0, kRed = 0xFF0000, kYellow = 0xFFFF00, kBlack = 0x000000;

// A colour the starting picture has at a place, as a person would point at it.
struct Probe {
    const char* what;
    Point at;
    uint32_t colour;
};
// The field, the walls, the piston and the gas: right of the control strip, drawn by the
// program itself and the same on every build.
extern const std::vector<Probe> kVesselProbes;

// The gas has been set going from `from` (a picture before Go, its button reading Go): the
// vessel comes to differ from `from`, and the button reads Stop, so the worker runs. Nothing
// waits for the gas to go on moving: a random start can jam, packed under the piston,
// within a second, and a jammed gas stands as still as a stopped worker's. The button tells
// the two apart.
::testing::AssertionResult Moves(WindowWatch& w, const std::string& what, const Picture& from);
// Waits until the vessel differs from `from`; the picture that did is left in *seen.
::testing::AssertionResult MovedFrom(WindowWatch& w, const std::string& what, const Picture& from,
                                     Picture* seen);

// Replaces the divisor's text as a user would: into the box, to its end, everything rubbed
// out, the new text typed.
void TypeDivisor(WindowWatch& w, const std::string& text);

// The scenarios; each fails the running test where the window does not do as it should.
void GoRunsStopFreezesAndResetBringsTheStartBack(WindowWatch& w, const Picture& start);
void NothingIsDrawnWhileVisibleIsOff(WindowWatch& w, const Picture& start);
void DivisorsThatAreNoNumberAboveZeroStartNothing(WindowWatch& w, const Picture& start);
// After the restore the window must show one of `restored`: the starting picture, or what
// else the build may rightly show then. Activated again, a top-level window takes the
// keyboard focus itself (DefWindowProc on WM_ACTIVATE), so the Reset button, which has it at
// start, no longer shows its dotted focus frame.
Picture WithoutFocusFrame(Picture p, const Rect& frame, uint32_t face);
void MinimisedAndRestoredTheWindowShowsItsPictureAgain(WindowWatch& w, const Picture& start,
                                                       const std::vector<Picture>& restored);

// The ways a person closes a window through the window manager.
struct CloseWay {
    const char* name;
    std::function<bool(const Desktop&, const std::string& window)> close;
};
inline void PrintTo(const CloseWay& way, std::ostream* out) {
    *out << way.name;
}
std::vector<CloseWay> CloseWays();

// Closed while the gas runs, the program `program` ends by itself with exit code 0 within
// `limit` of the close.
void ClosedWhileRunningEndsWithExitCodeZero(WindowWatch& w, const Picture& start, pid_t program,
                                            const CloseWay& way, Seconds limit);

} // namespace e2e
