// SPDX-License-Identifier: MIT
// One picture of the vessel: composed on the back buffer and copied to the main window.
#pragma once

#include "platform/winapi.h"
#include "rendering/round_coord.h"

#include <cstdint>

// The window whose client area shows the picture, 95 pixels right of its left edge.
extern HWND MainWindow;

// Clears the vessel with the back buffer's brush, stamps the 25 sprites at their rounded
// positions and copies the vessel to MainWindow. Needs the back buffer, the sprites and
// the window; only one call at a time, and never during a step.
void RenderFrame();

// Forgets the window and the last frame, as a new process starts: the next frame is a full
// one. For the tests that start the program many times in one process.
void ForgetFrames();

// The width of the control strip, left of the picture in the client area.
constexpr int ControlStripWidth = 95;
