// SPDX-License-Identifier: MIT
// murvel-lab: the program's exact physics run from the command line, read out as CSV.
// Everything here works on a run's own copy of the bodies, so that runs go side by side on
// as many threads as there are cores, each with its own table, vessel and generator.
#pragma once

#include "simulation/bodies.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lab {

// The bodies' motion only: positions and velocities of bodies 1 to 25 (slot 0 unused, and
// no sprites: the lab draws nothing).
struct Motion {
    long double x[BodyCount + 1], y[BodyCount + 1], vx[BodyCount + 1], vy[BodyCount + 1];
};

// A state of the gas with where it came from: the run's seed and divisor (as its text), and
// the number of steps taken since the starting layout.
struct State {
    uint32_t seed = 0;
    std::string divisor;
    uint64_t step = 0;
    Motion motion{};
};

// The vessel every run is in: the window's own (WindowVessel).
void SetVessel();

// The divisor as the window's box reads it (a number greater than 0, written as the C
// locale writes it), or nothing.
std::optional<long double> ReadDivisor(std::string_view text);

// The starting layout with velocities drawn from `seed` for `divisor`, as Go does.
// Safe from any thread.
State StartOf(uint32_t seed, const std::string& divisorText, long double divisor);

// --- readouts ---------------------------------------------------------------------------

struct Readouts {
    long double pistonHeight, pistonVelocity, gasHeight, temperature, speedMean, speedRms, speedMax;
    int inside;
    std::vector<int> bins;
};
Readouts ReadOut(const Motion& m, int bins);
// Whether every readout is a finite number: a start must give finite readouts.
bool Finite(const Readouts& r);

// A number as the shortest decimal text that reads back to the same extended value.
std::string Number(long double v);
// The exact value as a C99 hexadecimal float ("0xc.8p+4"), and back: nothing for text
// that is not one, or whose value the extended format cannot hold exactly.
std::string Hex(long double v);
std::optional<long double> ReadHex(std::string_view text);

// The columns that say which run a row is of, first in every row.
extern const char* const RunColumns;
std::string CsvHeader(int bins);
std::string SummaryHeader();

// --- states -------------------------------------------------------------------------------

std::string StateText(const State& s);
// The state in `text`, or an error naming the line ("line 7: ...").
struct StateOrError {
    std::optional<State> state;
    std::string error;
};
StateOrError ReadState(std::string_view text);

// xxHash's XXH3 (64 bits) of the ten bytes of every value, bodies 1 to 25, x y vx vy.
uint64_t Digest(const Motion& m);
std::string DigestText(uint64_t digest);

// --- runs ---------------------------------------------------------------------------------

struct RunOrder {
    State start;
    uint64_t steps = 0;
    uint64_t every = 1000;
    int bins = 0;
    bool summary = false;
    // Where given, takes the rows as they are made (and empties the text it is handed);
    // false stops the run. Without it the rows gather in the result.
    std::function<bool(std::string&)> sink;
    // The run's number in its sweep (from 1), its rows' first column.
    uint64_t run = 1;
    // Where checkpointEvery is given, `checkpoint` takes the state every that many steps
    // (not at the end); false stops the run.
    uint64_t checkpointEvery = 0;
    std::function<bool(const State&)> checkpoint;
};

struct RunResult {
    std::string rows; // the CSV rows (or the one summary row), without the header
    State end;
    // The samples plotted: step, temperature and gas height.
    std::vector<long double> plotSteps, plotTemperature, plotGasHeight;
    bool keepPlot = false;
};

// Steps `order.steps` steps from `order.start` on the worker's fields; a row at the start,
// every `order.every` steps after it and at the end. False when `stop` was found set (the result is
// then incomplete). Adds the steps done to `progress` as it goes.
bool Run(const RunOrder& order, RunResult& result, const std::atomic<bool>& stop,
         std::atomic<uint64_t>& progress);

// --- sweeps -------------------------------------------------------------------------------

// A list of seeds ("1-100", "3,5,7", "1-9:2"): whole numbers from 0 to 4294967295.
struct SeedsOrError {
    std::vector<uint32_t> seeds;
    std::string error;
};
SeedsOrError ReadSeeds(std::string_view text);

// A list of divisors ("50,150,300", "50-300:50", "0.5-2:0.25"): each member as its decimal
// text, read as the box reads it.
struct Divisor {
    std::string text;
    long double value;
};
struct DivisorsOrError {
    std::vector<Divisor> divisors;
    std::string error;
};
DivisorsOrError ReadDivisors(std::string_view text);

// The runs of share `index` (1 to `count`) of `total` runs: a contiguous block, so that the
// shares in order are the whole.
struct Share {
    size_t first, last; // [first, last)
};
Share ShareOf(size_t total, int index, int count);

} // namespace lab
