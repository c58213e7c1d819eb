// SPDX-License-Identifier: MIT
#include "rendering/frame.h"

#include "platform/vcl/graphics.h"
#include "rendering/quick_frame.h"
#include "rendering/round_coord.h"
#include "rendering/sprites.h"
#include "simulation/bodies.h"
#include "simulation/physics.h"

#include <cstdint>

HWND MainWindow = nullptr;

namespace {

using quick_frame::Stamp, quick_frame::Stamps;

Stamp StampOf(int k) {
    return {RoundCoord(Bodies[k].x), RoundCoord(Bodies[k].y),
            k == Piston ? PistonWidth : physics::ParticleSizePixels, physics::ParticleSizePixels};
}

// The whole frame through GDI: the vessel cleared with the brush, every sprite stamped over
// it in table order, the vessel copied to the window.
void ComposeInFull(const Stamps& stamps) {
    TCanvas* canvas = BackBuffer->Canvas;
    canvas->FillRect(VesselRect);
    for (int k = Piston; k <= BodyCount; ++k) {
        const Stamp& s = stamps[k];
        BitBlt(canvas->Handle, s.x, s.y, s.width, s.height, Bodies[k].sprite->Canvas->Handle, 0, 0,
               SRCCOPY);
    }
    HDC window = GetDC(MainWindow);
    const RECT& v = VesselRect;
    BitBlt(window, v.left + ControlStripWidth, v.top, v.right - v.left, v.bottom - v.top,
           canvas->Handle, v.left, v.top, SRCCOPY);
    ReleaseDC(MainWindow, window);
}

} // namespace

void RenderFrame() {
    Stamps stamps;
    const Stamps& last = quick_frame::LastStamps();
    uint32_t moved = 0;
    for (int k = Piston; k <= BodyCount; ++k) {
        stamps[k] = StampOf(k);
        moved |= uint32_t{quick_frame::Differ(stamps[k], last[k])} << (k - Piston);
    }
    // A quick frame writes the pixels itself, which moves no counter of the back buffer's:
    // only a full frame has anything new to write down.
    if (!quick_frame::MayFollow()) {
        ComposeInFull(stamps);
        quick_frame::RememberFullFrame(stamps);
    } else if (moved) {
        quick_frame::ComposeMoved(stamps, moved);
    }
}

void ForgetFrames() {
    MainWindow = nullptr;
    quick_frame::Forget();
}
