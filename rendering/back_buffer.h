// SPDX-License-Identifier: MIT
// The off-screen back buffer on which the background and every frame are composed.
//
// Its owner is the worker: the start-up creates it, the window thread sizes it and lays the
// background on it, and the worker's last act (worker/worker.h) destroys it, through
// DestroyBackBuffer, the one place that frees it. Where start-up fails before any worker
// runs, it calls that same last act (EndWithoutWorker), so the buffer goes the same way.
#pragma once

#include "platform/winapi.h"

class TBitmap;

// The picture right of the control strip: 24 bits a pixel, 0 x 0 until the first resize.
extern TBitmap* BackBuffer;

// Creates BackBuffer with no size yet.
void CreateBackBuffer();

// Frees BackBuffer and forgets it; nothing where there is none.
void DestroyBackBuffer();

// What a resize lays on `buffer` for a client area `client`: the size right of the control
// strip (the width kept where the client area has none, as when minimised), a sky-blue
// field, a red line along each wall of the vessel, and the black brush the frames clear
// the vessel with.
void LayBackground(TBitmap* buffer, const RECT& client);
