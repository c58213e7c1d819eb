// SPDX-License-Identifier: MIT
// The step written out exactly as the physics reads, with a square root for every pair:
// the oracle that the optimised SimulationStep must match to the last bit. Its contact and
// collision formulas repeat the step's on purpose: a check that shared them could not catch
// a fault in them.
#pragma once

namespace fields {
struct Events;
}

void ReferenceStep();
// The same, the step's events told to `events` where the transcription makes them, by the
// same rules as the step's (fields::Events).
void ReferenceStep(fields::Events* events);
