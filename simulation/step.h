// One time step of the piston and the gas.
#pragma once

// Advances every body of the table by one step: piston contacts, particle collisions,
// walls with motion and gain, and the piston's pull downwards. Only the worker calls it.
void SimulationStep();

// Positions and velocities are held within this magnitude (about 10^4004), so that a gas
// heated for any length of time never reaches the overflow of the extended format.
extern const long double MagnitudeLimit;
