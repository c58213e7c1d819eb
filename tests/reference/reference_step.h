// The step written out exactly as the physics reads, with a square root for every pair:
// the oracle that the optimised SimulationStep must match to the last bit.
#pragma once

void ReferenceStep();
