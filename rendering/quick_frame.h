// SPDX-License-Identifier: MIT
// The quick frame: after a full frame, the next ones redraw only where sprites were and
// are, writing the back buffer's pixels themselves, as long as nothing but the sprites'
// places can have changed. Within the rendering library only; RenderFrame chooses.
#pragma once

#include "simulation/bodies.h"

#include <cstdint>

namespace quick_frame {

// Where a sprite was stamped on the back buffer, before clipping to it.
struct Stamp {
    int x, y, width, height;
};
using Stamps = Stamp[BodyCount + 1];

// Whether two stamps differ, from all their fields at once: the frame asks it of every body.
inline bool Differ(const Stamp& a, const Stamp& b) {
    return ((a.x ^ b.x) | (a.y ^ b.y) | (a.width ^ b.width) | (a.height ^ b.height)) != 0;
}

// The stamps of the last frame composed (all zeros before any).
const Stamps& LastStamps();

// Writes down what a full frame with these stamps left on the back buffer, for the quick
// frames after it.
void RememberFullFrame(const Stamps& stamps);

// Whether nothing but the sprites' places can have changed since the last frame, so that a
// quick frame may follow it.
bool MayFollow();

// The quick frame: only the places of sprites that moved, `moved` holding one bit per body
// from Piston on; the last frame's stamps become these.
void ComposeMoved(const Stamps& stamps, uint32_t moved);

// Forgets the last frame, as a new process starts: the next frame is a full one.
void Forget();

} // namespace quick_frame
