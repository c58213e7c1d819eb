// SPDX-License-Identifier: MIT
// One picture of the vessel: composed on the back buffer and copied to the main window.
#pragma once

#include "platform/winapi.h"

#include <cstdint>

// The window whose client area shows the picture, 95 pixels right of its left edge.
extern HWND MainWindow;

// Clears the vessel with the back buffer's brush, stamps the 25 sprites at their rounded
// positions and copies the vessel to MainWindow. Needs the back buffer, the sprites and
// the window; only one call at a time, and never during a step.
void RenderFrame();

// The worker's frame points: at one with frames shown (RenderWorkerFrame) a frame is
// composed by RenderFrame at most once every 10 milliseconds, a screen's refresh interval,
// of the table as it is then; at one with frames switched off (SkipWorkerFrame) none is,
// and none is owed. ShowWorkerFrames composes one at once if frame points are owed; the
// worker calls it when it stops, so that the window then shows exactly its last frame
// point. Worker thread only, between steps, like RenderFrame.
void RenderWorkerFrame();
void SkipWorkerFrame();
void ShowWorkerFrames();

// The pixel of a coordinate: from zero up, the nearest whole number with halves rounded
// up; below zero, truncated toward zero. Results beyond the 32-bit range give the nearest
// limit, and NaN gives the lowest.
int32_t RoundCoord(long double v);

// The width of the control strip, left of the picture in the client area.
constexpr int ControlStripWidth = 95;
