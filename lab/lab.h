// SPDX-License-Identifier: MIT
// murvel-lab: the program's exact physics run from the command line, read out as CSV.
// Everything here works on a run's own copy of the bodies, so that runs go side by side on
// as many threads as there are cores, each with its own table, vessel and generator.
#pragma once

#include "simulation/bodies.h"
#include "simulation/body_fields.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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

// The fixed edges of the histograms: `bins` bins of speed from 0 to `max` pixels per step
// and of kinetic energy from 0 to max^2 / 2; with `max` 0, of speed from 0 to 3 speed_rms
// and of energy from 0 to 9 temperatures (the same particles' range). The last bin of each
// also holds everything beyond its lower edge.
struct Histogram {
    int bins = 0;
    long double max = 0;
};

// What the step did between two samples, as the run counts it (see Events in
// simulation/body_fields.h) in the steps since the sample before: none at the first.
struct Interval {
    uint64_t steps = 0;
    fields::Events events;
};

struct Readouts {
    long double pistonHeight, pistonVelocity, gasHeight, temperature, speedMean, speedRms, speedMax;
    int inside;
    // The gas's kinetic energy, sum of (vx^2 + vy^2) / 2 with mass 1.
    long double kineticEnergy;
    // The regimes in which the gas is no gas under a piston any more (see ReadOut).
    bool jammed, escaped, pistonOutside, underflow;
    // Particles per bin, and what the two-dimensional Maxwell-Boltzmann distribution at the
    // row's temperature expects there.
    std::vector<int> bins, energyBins;
    std::vector<long double> expected, energyExpected;
    Interval interval;
};
Readouts ReadOut(const Motion& m, const Histogram& h);
inline Readouts ReadOut(const Motion& m, int bins) {
    return ReadOut(m, Histogram{bins, 0});
}
// Whether every readout is a finite number: a start must give finite readouts.
bool Finite(const Readouts& r);

// A gas is jammed when it is packed under the piston, lower than JammedHeight (pixels: its
// 24 squares of side 10 fill two rows of the vessel's 120-pixel width, so a packed gas
// stands about 20 high), and cold, its rms speed below JammedSpeed (pixels per step, about
// a thirtieth of a starting gas's at divisor 150). A gas that jams stays so: its piston's
// contacts take the gain and more, and its temperature falls towards 0.
constexpr long double JammedHeight = 30;
constexpr long double JammedSpeed = 1e-4L;

// One column of a row: its name, its unit (empty for counts and flags) and what it reads.
// The columns' one list, for the rows, the summary and their headers.
struct Column {
    const char* name;
    const char* unit;
    long double (*value)(const Readouts&);
    bool whole;    // a count or a flag, printed as a whole number
    bool standard; // in the rows unless --columns says otherwise
    bool events;   // counted from the step's events between samples
};
const std::vector<Column>& AllColumns();
// The standard columns, "all", or a list of names from AllColumns.
struct ColumnsOrError {
    std::vector<const Column*> columns;
    std::string error;
};
ColumnsOrError ReadColumns(std::string_view text);
// A column's name with its unit, as the headers give it: "gas_height[px]".
std::string Heading(const Column& c, const std::string& suffix = "");

// A number as the shortest decimal text that reads back to the same extended value.
std::string Number(long double v);
// The exact value as a C99 hexadecimal float ("0xc.8p+4"), and back: nothing for text
// that is not one, or whose value the extended format cannot hold exactly.
std::string Hex(long double v);
std::optional<long double> ReadHex(std::string_view text);

// The columns that say which run a row is of, first in every row.
extern const char* const RunColumns;
std::string CsvHeader(const std::vector<const Column*>& columns, const Histogram& h);
std::string CsvHeader(int bins);
std::string SummaryHeader(const std::vector<const Column*>& columns);
std::string SummaryHeader();
// The standard columns.
std::vector<const Column*> StandardColumns();

// The texts of a run's rows that stay the same from row to row (the histograms'
// expectations), kept by the run to print them once.
struct RowTexts {
    std::vector<std::pair<long double, std::string>> expected;
};

// A row of `columns` at `step` of run number `run` from `s`, with the histograms of `r`.
void AppendRow(std::string& out, uint64_t run, const State& s, uint64_t step,
               const std::vector<const Column*>& columns, const Readouts& r,
               RowTexts* texts = nullptr);

// The spread of one column over a summary's samples: mean, final value, standard
// deviation, standard error of the mean from Batches batch means (sample i of the `expected`
// in batch i * Batches / expected), least and largest value.
class Spread {
  public:
    static constexpr int Batches = 10;
    explicit Spread(uint64_t expected);
    void Add(long double v);
    // ",mean,final,sd,se,min,max"; sd wants two samples, se two batches, else "nan".
    std::string Text() const;

  private:
    int batches_;
    uint64_t expected_, count_ = 0;
    long double sum_ = 0, final_ = 0, min_ = 0, max_ = 0;
    long double running_ = 0, squares_ = 0, scale_ = 1;
    long double batchSum_[Batches] = {};
    uint64_t batchCount_[Batches] = {};
};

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
    long double histogramMax = 0;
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
    // The columns of the rows; empty for the standard ones.
    std::vector<const Column*> columns;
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
