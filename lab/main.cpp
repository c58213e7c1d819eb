// SPDX-License-Identifier: MIT
// murvel-lab: the options, the runs on as many threads as asked, the outputs in order.
#include "lab/lab.h"
#include "lab/output.h"
#include "lab/plot.h"
#include "lab/provenance.h"

#include "simulation/wide.h"

#include <CLI/CLI.hpp>
#define XXH_INLINE_ALL
#include <xxhash.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

// Exit codes: 0 done, 1 the plot could not be drawn, 2 bad input or an output that cannot
// be written, 128 plus the signal's number when a signal ended it (130 SIGINT, 143 SIGTERM,
// 129 SIGHUP).
constexpr int BadInput = 2;

// A state is about 2.5 KB; anything much larger is no state, and is not read to its end.
constexpr size_t MostStateBytes = 1 << 20;

// Control bytes (from a file's name or a state file's text) are shown escaped, so that a
// message is one line and cannot move the terminal's cursor, clear it or cut itself short.
std::string Escaped(const std::string& message) {
    std::string out;
    for (char c : message) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (b < 0x20 || b == 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", b);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "murvel-lab: %s\n", Escaped(message).c_str());
    return BadInput;
}

template <class T> bool Whole(const std::string& text, T& out) {
    if (text.empty() || text[0] < '0' || text[0] > '9')
        return false;
    auto r = std::from_chars(text.data(), text.data() + text.size(), out);
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// CLI11 names the option before each message.
CLI::Validator PositiveWhole(const char* what) {
    return CLI::Validator(
        [what](std::string& text) {
            uint64_t v;
            return Whole(text, v) && v > 0 ? std::string() : "\"" + text + "\" is not " + what;
        },
        "");
}

struct Options {
    std::string seed, seeds, divisor, divisors, steps, every = "1000", out, histogram;
    std::string saveState, loadState, plot, plotSize = "800x480", jobs, shard, path;
    std::string checkpoint, checkpointEvery, columns, histogramMax;
    bool digest = false, summary = false, resume = false;
};

// The runs a sweep's partial output holds (left by SIGTERM beside its destination), copied
// into `out`: the header (where `header` is not empty) and the complete runs, each of
// `rowsPerRun` rows whose first begins with `firstRow(i)` for the i-th run. False, with the
// reason, for a file that is no partial output of this sweep.
bool CopyPartial(const std::string& partial, lab::OutputFile& out, const std::string& header,
                 size_t rowsPerRun, size_t most, const std::function<std::string(size_t)>& firstRow,
                 size_t& runs, std::string& error) {
    std::FILE* in = std::fopen(partial.c_str(), "rb");
    if (!in) {
        error = "--resume: cannot read " + partial + ": " + std::strerror(errno);
        return false;
    }
    // First the lines it holds and where the last complete run ends.
    std::vector<char> buffer(1 << 20);
    uint64_t lines = 0;
    for (size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0;)
        lines += static_cast<uint64_t>(std::count(buffer.begin(), buffer.begin() + n, '\n'));
    const uint64_t headerLines = header.empty() ? 0 : 1;
    runs = lines < headerLines ? 0 : static_cast<size_t>((lines - headerLines) / rowsPerRun);
    runs = std::min(runs, most);
    const uint64_t keep = headerLines + runs * rowsPerRun;
    // Then the copy, with a look at the header and at each run's first row.
    std::rewind(in);
    std::string line;
    uint64_t at = 0;
    bool ok = true;
    int c = 0;
    while (at < keep && (c = std::fgetc(in)) != EOF) {
        line += static_cast<char>(c);
        if (c != '\n')
            continue;
        if (at < headerLines)
            ok = ok && line == header;
        else if ((at - headerLines) % rowsPerRun == 0)
            ok = ok &&
                 line.rfind(firstRow(static_cast<size_t>((at - headerLines) / rowsPerRun)), 0) == 0;
        if (!ok)
            break;
        if (!lab::Write(out, line)) {
            std::fclose(in);
            error = "cannot write " + lab::Shown(out) + ": " + std::strerror(out.error);
            return false;
        }
        line.clear();
        ++at;
    }
    const bool readFailed = std::ferror(in);
    std::fclose(in);
    if (!ok || readFailed || at < keep) {
        error = "--resume: " + partial + " is no partial output of this sweep";
        return false;
    }
    return true;
}

struct Planned {
    lab::State start; // for a loaded state
    bool loaded = false;
    std::vector<uint32_t> seeds;
    std::vector<lab::Divisor> divisors;
};

// The state file's text, at most MostStateBytes of it ("-": standard input). `tooLong` when
// there is more.
std::string ReadStateFile(const std::string& path, bool& ok, bool& tooLong) {
    std::FILE* in = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
    ok = in != nullptr;
    tooLong = false;
    if (!in)
        return {};
    std::string text(MostStateBytes + 1, '\0');
    size_t got = 0;
    while (got < text.size()) {
        const size_t n = std::fread(&text[got], 1, text.size() - got, in);
        if (n == 0)
            break;
        got += n;
    }
    ok = !std::ferror(in);
    if (in != stdin)
        std::fclose(in);
    tooLong = got > MostStateBytes;
    text.resize(got);
    return text;
}

// The rows of a sweep's runs waiting for their turn in the output's order, handed on by the
// jobs as they are made: in memory up to a bound, beyond it in a temporary file, so that
// neither a long run nor a slow run early in the order makes the sweep's memory grow.
class Waiting {
  public:
    ~Waiting() {
        if (spill)
            std::fclose(spill);
    }
    // Adds rows of `run`, after those it had; `last` when the run is complete.
    void Put(size_t run, std::string rows, bool last) {
        Entry& e = runs[run];
        e.complete = e.complete || last;
        if (rows.empty())
            return;
        // Once a run's rows go to the file, the rest follow them there, in order.
        if (!e.spilled.empty() || bytes + rows.size() > MostBytes || runs.size() > MostRuns) {
            if (!spill)
                spill = std::tmpfile();
            if (spill && Seek(spill, 0, SEEK_END) &&
                std::fwrite(rows.data(), 1, rows.size(), spill) == rows.size()) {
                e.spilled.push_back({end, rows.size()});
                end += static_cast<long long>(rows.size());
                return;
            }
            if (!e.spilled.empty()) {
                failed = true;
                return;
            }
        }
        bytes += rows.size();
        e.memory += rows;
    }
    // Whether `run` has rows to write, or has ended.
    bool Ready(size_t run) const {
        const auto e = runs.find(run);
        return e != runs.end() &&
               (e->second.complete || !e->second.memory.empty() || !e->second.spilled.empty());
    }
    // The rows `run` has so far (a few MB at most at a time), `complete` when they are its
    // last; false when the temporary file could not keep them or give them back.
    bool Take(size_t run, std::string& rows, bool& complete) {
        const auto e = runs.find(run);
        rows = std::move(e->second.memory);
        e->second.memory.clear();
        bytes -= rows.size();
        bool ok = !failed;
        auto& spilled = e->second.spilled;
        size_t taken = 0;
        for (; taken < spilled.size() && rows.size() < MostTaken; ++taken) {
            const size_t from = rows.size();
            rows.resize(from + spilled[taken].second);
            ok = ok && Seek(spill, spilled[taken].first, SEEK_SET) &&
                 std::fread(&rows[from], 1, spilled[taken].second, spill) == spilled[taken].second;
        }
        spilled.erase(spilled.begin(), spilled.begin() + static_cast<std::ptrdiff_t>(taken));
        complete = e->second.complete && spilled.empty();
        if (complete)
            runs.erase(e);
        return ok;
    }

  private:
    static bool Seek(std::FILE* f, long long at, int whence) {
#ifdef _WIN32
        return _fseeki64(f, at, whence) == 0;
#else
        return fseeko(f, static_cast<off_t>(at), whence) == 0;
#endif
    }
    struct Entry {
        std::string memory;                                // its first rows
        std::vector<std::pair<long long, size_t>> spilled; // then these, in the file
        bool complete = false;
    };
    // Beyond these the waiting rows go to the temporary file; MURVEL_LAB_WAITING_BYTES
    // lowers the first, for the tests of the file.
    size_t MostBytes = [] {
        const char* given = std::getenv("MURVEL_LAB_WAITING_BYTES");
        return given ? static_cast<size_t>(std::strtoull(given, nullptr, 10)) : size_t{16} << 20;
    }();
    static constexpr size_t MostRuns = 4096, MostTaken = 4 << 20;
    std::map<size_t, Entry> runs;
    size_t bytes = 0;
    std::FILE* spill = nullptr;
    long long end = 0;
    bool failed = false;
};

bool Truncate(std::FILE* f, uint64_t size) {
#ifdef _WIN32
    return _chsize_s(_fileno(f), static_cast<long long>(size)) == 0;
#else
    return ftruncate(fileno(f), static_cast<off_t>(size)) == 0;
#endif
}

std::string Clock(double seconds) {
    const long s = static_cast<long>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    return text;
}

std::string Amount(double v) {
    char text[32];
    if (v >= 1e9)
        std::snprintf(text, sizeof text, "%.2f G ", v / 1e9);
    else if (v >= 1e6)
        std::snprintf(text, sizeof text, "%.2f M ", v / 1e6);
    else
        std::snprintf(text, sizeof text, "%.0f ", v);
    return text;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"The exact physics of Murvel's gas under its piston, read out as CSV: one run, "
                 "or a sweep of seeds and divisors.",
                 "murvel-lab"};
    app.set_version_flag("--version", "murvel-lab " MURVEL_VERSION);
    Options o;
    app.add_option("--seed", o.seed, "seed of the starting velocities (0 to 4294967295)")
        ->check(CLI::Validator(
            [](std::string& t) {
                uint32_t v;
                return Whole(t, v) ? std::string()
                                   : "\"" + t +
                                         "\" is no seed (a whole number from 0 to "
                                         "4294967295)";
            },
            ""));
    app.add_option("--seeds", o.seeds, "seeds of a sweep: a list of seeds and ranges (1-100)");
    app.add_option("--divisor", o.divisor, "speed divisor, a number greater than 0 (default 150)")
        ->check(CLI::Validator(
            [](std::string& t) {
                return lab::ReadDivisor(t) ? std::string()
                                           : "\"" + t + "\" is no number greater than 0";
            },
            ""));
    app.add_option("--divisors", o.divisors, "divisors of a sweep: list and ranges (50-300:50)");
    // Required, but checked after the parse: CLI11 would name a missing option before an
    // unknown one, and the unknown one is the mistake to report.
    app.add_option("--steps", o.steps, "steps to take (required)")
        ->check(PositiveWhole("a positive whole number of steps"));
    app.add_option("--every", o.every, "steps between two rows (default 1000)")
        ->check(PositiveWhole("a positive whole number of steps"));
    app.add_option("--out", o.out, "the CSV file (default: standard output)");
    app.add_option("--histogram", o.histogram, "add the speeds' distribution in N bins")
        ->check(CLI::Validator(
            [](std::string& t) {
                int v;
                return Whole(t, v) && v >= 1 && v <= 1000
                           ? std::string()
                           : "\"" + t + "\" is no number of bins from 1 to 1000";
            },
            ""));
    app.add_option("--histogram-max", o.histogramMax,
                   "the histograms' fixed range: speeds up to M pixels per step (default 3 rms)")
        ->check(CLI::Validator(
            [](std::string& t) {
                auto v = lab::ReadDivisor(t);
                return v && std::isfinite(*v) ? std::string()
                                              : "\"" + t + "\" is no number greater than 0";
            },
            ""));
    CLI::Option* columnsOption =
        app.add_option("--columns", o.columns, "the columns of a row: a list of names, or all");
    app.add_option("--save-state", o.saveState, "write the final state to FILE");
    app.add_option("--load-state", o.loadState, "start from the state in FILE");
    app.add_flag("--digest", o.digest, "print the digest of the final state");
    app.add_option("--plot", o.plot, "draw temperature and gas height with gnuplot (.png, .svg)");
    app.add_option("--plot-size", o.plotSize, "the plot's size in pixels (default 800x480)");
    app.add_flag("--summary", o.summary, "one row per run: second-half means and final digest");
    app.add_option("--jobs", o.jobs, "runs at once (default: the processors it may run on)")
        ->check(PositiveWhole("a positive whole number of jobs"));
    app.add_option("--shard", o.shard, "run only share I of N of the sweep");
    app.add_option("--path", o.path, "the step's path: baseline, avx2 or avx512 (default widest)");
    app.add_option("--checkpoint", o.checkpoint,
                   "one run: write its state to FILE every --checkpoint-every steps");
    app.add_option("--checkpoint-every", o.checkpointEvery, "steps between two checkpoints")
        ->check(PositiveWhole("a positive whole number of steps"));
    app.add_flag("--resume", o.resume,
                 "continue the sweep from the partial output a SIGTERM left (FILE.partial)");
    // What --help shows for each option's value.
    for (const auto& [name, type] : {std::pair{"--seed", "S"},
                                     {"--seeds", "LIST"},
                                     {"--divisor", "D"},
                                     {"--divisors", "LIST"},
                                     {"--steps", "N"},
                                     {"--every", "N"},
                                     {"--out", "FILE"},
                                     {"--histogram", "N"},
                                     {"--save-state", "FILE"},
                                     {"--load-state", "FILE"},
                                     {"--plot", "FILE"},
                                     {"--plot-size", "WxH"},
                                     {"--jobs", "N"},
                                     {"--shard", "I/N"},
                                     {"--path", "PATH"}})
        app.get_option(name)->type_name(type);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ArgumentMismatch& e) {
        // CLI11's own words name its internals ("1 required TEXT:N missing").
        const std::string what = e.what();
        const std::string option = what.substr(0, what.find(':'));
        return Fail(option + (what.find("missing") != std::string::npos
                                  ? ": its value is missing"
                                  : ": given more than once"));
    } catch (const CLI::ParseError& e) {
        std::string what = e.what();
        for (char& c : what)
            if (c == '\n')
                c = ' ';
        return Fail(what);
    }

    if (o.steps.empty())
        return Fail("--steps is required");
    lab::SetVessel();

    // The path of the step.
    if (!o.path.empty()) {
        const std::optional<wide::Path> named = wide::PathNamed(o.path);
        if (!named)
            return Fail("--path: \"" + o.path + "\" is none of " + wide::PathNames());
        const wide::Path p = *named;
        if (p > wide::Widest())
            return Fail("--path: this processor (or build) has no " + o.path + " path");
        wide::Use(p);
    }

    // What to run. An option given with an empty value is a mistake, not a default.
    for (const char* name :
         {"--seed", "--seeds", "--divisor", "--divisors", "--load-state", "--out", "--save-state",
          "--plot", "--shard", "--path", "--checkpoint"})
        if (app.count(name) && app.get_option(name)->as<std::string>().empty())
            return Fail(std::string(name) + ": an empty value");
    Planned plan;
    if (!o.loadState.empty()) {
        if (!o.seed.empty() || !o.seeds.empty() || !o.divisor.empty() || !o.divisors.empty())
            return Fail("--load-state: the state gives the seed and the divisor; drop --seed, "
                        "--seeds, --divisor and --divisors");
        bool ok, tooLong;
        const std::string text = ReadStateFile(o.loadState, ok, tooLong);
        if (!ok)
            return Fail("--load-state: cannot read " + o.loadState);
        if (tooLong)
            return Fail("--load-state: " + o.loadState + " is larger than " +
                        std::to_string(MostStateBytes) + " bytes, no state");
        auto state = lab::ReadState(text);
        if (!state.state)
            return Fail("--load-state: " + o.loadState + ", " + state.error);
        plan.start = *state.state;
        plan.loaded = true;
        if (!lab::Finite(lab::ReadOut(plan.start.motion, 0)))
            return Fail("--load-state: " + o.loadState +
                        ": its speeds are too large for the readouts (the temperature lies "
                        "beyond the extended format's range)");
    } else {
        if (!o.seed.empty() && !o.seeds.empty())
            return Fail("--seed and --seeds: give one of them");
        if (!o.divisor.empty() && !o.divisors.empty())
            return Fail("--divisor and --divisors: give one of them");
        if (o.seed.empty() && o.seeds.empty())
            return Fail("--seed or --seeds is required (or --load-state)");
        auto seeds = lab::ReadSeeds(o.seeds.empty() ? o.seed : o.seeds);
        if (!seeds.error.empty())
            return Fail("--seeds: " + seeds.error);
        auto divisors = lab::ReadDivisors(!o.divisors.empty()  ? o.divisors
                                          : !o.divisor.empty() ? o.divisor
                                                               : std::string("150"));
        if (!divisors.error.empty())
            return Fail("--divisors: " + divisors.error);
        // The starting speeds are at most 0.5 / divisor: below 2^8000 their squares and the
        // readouts made of them stay within the extended format.
        for (const lab::Divisor& d : divisors.divisors)
            if (!(0.5L / d.value <= 0x1p8000L))
                return Fail("--divisors: \"" + d.text +
                            "\" is too small: the speeds it gives lie beyond the readouts' range");
        if (static_cast<uint64_t>(seeds.seeds.size()) * divisors.divisors.size() > 1000000)
            return Fail("a sweep of more than 1000000 runs");
        plan.seeds = std::move(seeds.seeds);
        plan.divisors = std::move(divisors.divisors);
    }
    const size_t total = plan.loaded ? 1 : plan.seeds.size() * plan.divisors.size();
    for (const auto& [given, name] :
         {std::pair{!o.saveState.empty(), "--save-state"}, std::pair{o.digest, "--digest"},
          std::pair{!o.plot.empty(), "--plot"}})
        if (given && total != 1)
            return Fail(std::string(name) + " is for one run; a sweep's --summary gives each " +
                        "run's digest");
    if (!o.shard.empty() && (!o.saveState.empty() || o.digest || !o.plot.empty()))
        return Fail("--shard divides a sweep; --save-state, --digest and --plot are for one run");
    if (o.summary && !o.histogram.empty())
        return Fail("--histogram: a summary has no histogram");
    if (o.summary && o.digest)
        return Fail("--digest: the summary gives the digest already");
    if (o.checkpoint.empty() != o.checkpointEvery.empty())
        return Fail("--checkpoint and --checkpoint-every go together");
    if (!o.checkpoint.empty() && total != 1)
        return Fail("--checkpoint is for one run; a sweep resumes by its runs (--resume)");
    uint64_t checkpointEvery = 0;
    if (!o.checkpointEvery.empty())
        Whole(o.checkpointEvery, checkpointEvery);

    uint64_t steps = 0, every = 0;
    Whole(o.steps, steps);
    Whole(o.every, every);
    if (plan.start.step > UINT64_MAX - steps)
        return Fail("--steps: " + o.steps + " steps from step " + std::to_string(plan.start.step) +
                    " would take the step count past 18446744073709551615");
    // The summary's means are over the samples of the second half; there must be one.
    if (o.summary && 2 * (steps / every * every) < steps)
        return Fail("--summary: no sample falls in the second half of the run; make --every "
                    "at most half of --steps");
    int bins = 0;
    if (!o.histogram.empty())
        Whole(o.histogram, bins);
    if (!o.histogramMax.empty() && o.histogram.empty())
        return Fail("--histogram-max: without --histogram there is no histogram");
    const long double histogramMax = o.histogramMax.empty() ? 0 : *lab::ReadDivisor(o.histogramMax);
    std::vector<const lab::Column*> columns = lab::StandardColumns();
    if (columnsOption->count() > 0) {
        auto read = lab::ReadColumns(o.columns);
        if (!read.error.empty())
            return Fail("--columns: " + read.error);
        columns = std::move(read.columns);
    }
    unsigned jobs = std::max(1u, lab::UsableProcessors());
    if (!o.jobs.empty() && (!Whole(o.jobs, jobs) || jobs > 1024))
        return Fail("--jobs: \"" + o.jobs + "\" is no number of jobs from 1 to 1024");

    lab::Share share{0, total};
    bool firstShare = true;
    if (!o.shard.empty()) {
        const size_t slash = o.shard.find('/');
        int index = 0, count = 0;
        if (slash == std::string::npos || !Whole(o.shard.substr(0, slash), index) ||
            !Whole(o.shard.substr(slash + 1), count) || count < 1 || index < 1 || index > count)
            return Fail("--shard: \"" + o.shard +
                        "\" is no share I/N of the sweep (1 <= I <= N, whole numbers)");
        share = lab::ShareOf(total, index, count);
        firstShare = index == 1;
    }

    lab::PlotRequest plotRequest;
    if (!o.plot.empty()) {
        std::string error;
        if (!lab::ReadPlotRequest(o.plot, o.plotSize, plotRequest, error))
            return Fail(error);
    } else if (o.plotSize != "800x480") {
        return Fail("--plot-size: without --plot there is nothing to size");
    }

    // Every destination is looked at before the first step, and no two may be one file (nor
    // the state read): bad input changes nothing. With --digest alone standard output
    // carries the digest, not the CSV.
    lab::OutputFile csv, state, plot, checkpoint, sidecar;
    const bool writeCsv = !(o.digest && o.out.empty());
    struct Named {
        const char* option;
        lab::OutputFile* out;
        const std::string& given;
    };
    std::vector<Named> destinations;
    if (writeCsv)
        destinations.push_back({"--out", &csv, o.out});
    if (!o.saveState.empty())
        destinations.push_back({"--save-state", &state, o.saveState});
    if (!o.plot.empty())
        destinations.push_back({"--plot", &plot, o.plot});
    if (!o.checkpoint.empty())
        destinations.push_back({"--checkpoint", &checkpoint, o.checkpoint});
    for (const Named& d : destinations) {
        std::string error;
        if (!lab::Plan(*d.out, d.given, error))
            return Fail(std::string(d.option) + ": " + error);
    }
    // A CSV file has its provenance beside it.
    std::string sidecarName;
    if (writeCsv && csv.kind == lab::Destination::Replace) {
        sidecarName = o.out + ".json";
        std::string error;
        if (!lab::Plan(sidecar, sidecarName, error))
            return Fail("--out: its provenance: " + error);
        destinations.push_back({"--out's provenance", &sidecar, sidecarName});
    }
    if (!o.checkpoint.empty() && checkpoint.kind != lab::Destination::Replace)
        return Fail("--checkpoint: " + o.checkpoint + " is no file to keep a state in");
    if (o.resume && (!writeCsv || csv.kind != lab::Destination::Replace))
        return Fail("--resume continues a sweep's output file; give it as --out FILE");
    if (o.digest && writeCsv && csv.identity == "stdout")
        return Fail("--digest and --out " + o.out +
                    ": both on standard output; give --out a file, or drop it");
    for (size_t a = 0; a < destinations.size(); ++a)
        for (size_t b = a + 1; b < destinations.size(); ++b)
            if (destinations[a].out->identity == destinations[b].out->identity)
                return Fail(std::string(destinations[a].option) + " and " + destinations[b].option +
                            " name one file (" + lab::Shown(*destinations[b].out) +
                            "); give each its own");
    if (plan.loaded) {
        const std::string input = lab::IdentityOf(o.loadState);
        for (const Named& d : destinations)
            if (!input.empty() && d.out->identity == input)
                return Fail(std::string("--load-state and ") + d.option + " name one file (" +
                            o.loadState + "); the state read would be overwritten");
    }

    lab::CatchInterruption();
#ifdef _WIN32
    // Rows end in LF on standard output as in a file.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    auto abandonAll = [&] {
        lab::Abandon(sidecar);
        lab::Abandon(csv);
        lab::Abandon(state);
        lab::Abandon(plot);
    };
    auto interrupted = [&] {
        abandonAll();
        std::fprintf(stderr, "murvel-lab: interrupted; no file written\n");
        return lab::InterruptedExitCode();
    };
    for (const Named& d : destinations) {
        // gnuplot opens a plot that is written in place itself; a checkpoint is opened anew
        // for each state it keeps.
        if ((d.out == &plot && plot.kind != lab::Destination::Replace) || d.out == &checkpoint)
            continue;
        std::string error;
        if (!lab::Open(*d.out, error)) {
            if (lab::Interrupted.load())
                return interrupted();
            abandonAll();
            return Fail(error);
        }
    }
    if (plot.file) {
        std::fclose(plot.file);
        plot.file = nullptr;
    }

    const size_t count = share.last - share.first;
    // What the provenance says of the CSV: its size and its hash, as written.
    uint64_t csvBytes = 0;
    const std::unique_ptr<XXH3_state_t, decltype(&XXH3_freeState)> csvHash(XXH3_createState(),
                                                                           XXH3_freeState);
    XXH3_64bits_reset(csvHash.get());
    csv.written = [&](const std::string& text) {
        csvBytes += text.size();
        XXH3_64bits_update(csvHash.get(), text.data(), text.size());
    };
    // A resumed sweep starts after the runs its partial output holds.
    const std::string partial = csv.path + ".partial";
    const std::string header =
        o.summary ? lab::SummaryHeader(columns) : lab::CsvHeader(columns, {bins, histogramMax});
    size_t resumed = 0;
    if (o.resume) {
        const size_t rowsPerRun =
            o.summary ? 1 : static_cast<size_t>(steps / every + 1 + (steps % every != 0));
        auto firstRow = [&](size_t i) {
            const size_t run = share.first + i;
            if (plan.loaded)
                return "1," + std::to_string(plan.start.seed) + "," + plan.start.divisor + ",";
            return std::to_string(run + 1) + "," +
                   std::to_string(plan.seeds[run / plan.divisors.size()]) + "," +
                   plan.divisors[run % plan.divisors.size()].text + ",";
        };
        std::string error;
        std::error_code e;
        if (!std::filesystem::is_regular_file(partial, e)) {
            abandonAll();
            return Fail("--resume: there is no partial output " + partial + " to continue");
        }
        if (!CopyPartial(partial, csv, firstShare ? header : std::string(), rowsPerRun, count,
                         firstRow, resumed, error)) {
            abandonAll();
            return Fail(error);
        }
    }
    std::mutex lock;
    std::condition_variable finished;
    Waiting waiting;
    lab::RunResult kept; // the one run's result, for its state, digest and plot
    std::atomic<size_t> next{resumed};
    std::atomic<bool> stop{false}, writeFailed{false};
    std::atomic<uint64_t> progress{0};
    std::string checkpointError;

    // Rows and the progress line share the terminal: a row to it clears the line first.
    std::mutex terminal;
    const bool showProgress = lab::IsTerminal(stderr);
    const bool rowsOnTerminal =
        writeCsv && csv.kind == lab::Destination::Stream && lab::IsTerminal(stdout);
    int shown = 0; // the progress line's length, while it shows
    auto clearProgress = [&] {
        if (shown)
            std::fprintf(stderr, "\r%*s\r", shown, "");
        shown = 0;
    };
    auto writeRows = [&](const std::string& rows) {
        std::lock_guard<std::mutex> hold(terminal);
        if (rowsOnTerminal)
            clearProgress();
        if (!lab::Write(csv, rows)) {
            writeFailed.store(true);
            return false;
        }
        if (rowsOnTerminal)
            std::fflush(stdout);
        return true;
    };

    auto worker = [&] {
        for (;;) {
            const size_t i = next.fetch_add(1);
            if (i >= count || stop.load())
                return;
            lab::RunOrder order;
            const size_t run = share.first + i;
            if (plan.loaded) {
                order.start = plan.start;
            } else {
                const lab::Divisor& d = plan.divisors[run % plan.divisors.size()];
                order.start = lab::StartOf(plan.seeds[run / plan.divisors.size()], d.text, d.value);
            }
            order.steps = steps;
            order.every = every;
            order.bins = bins;
            order.histogramMax = histogramMax;
            order.columns = columns;
            order.summary = o.summary;
            order.run = run + 1;
            if (checkpointEvery) {
                order.checkpointEvery = checkpointEvery;
                order.checkpoint = [&](const lab::State& at) {
                    lab::OutputFile file = checkpoint;
                    std::string error;
                    if (lab::Open(file, error) && lab::Write(file, lab::StateText(at)) &&
                        lab::Finish(file, error))
                        return true;
                    lab::Abandon(file);
                    std::lock_guard<std::mutex> hold(lock);
                    checkpointError = error.empty() ? "cannot write " + o.checkpoint : error;
                    writeFailed.store(true);
                    return false;
                };
            }
            // The rows go on as they are made: one run's straight to the output, a sweep's
            // to be written in the output's order.
            if (count == 1)
                order.sink = [&](std::string& rows) {
                    const bool ok = !writeCsv || writeRows(rows);
                    rows.clear();
                    return ok;
                };
            else
                order.sink = [&, i](std::string& rows) {
                    {
                        std::lock_guard<std::mutex> hold(lock);
                        waiting.Put(i, std::move(rows), false);
                    }
                    rows.clear();
                    finished.notify_one();
                    return !writeFailed.load();
                };
            lab::RunResult result;
            result.keepPlot = !o.plot.empty();
            if (!lab::Run(order, result, stop, progress))
                return;
            {
                std::lock_guard<std::mutex> hold(lock);
                waiting.Put(i, std::move(result.rows), true);
                if (count == 1)
                    kept = std::move(result);
            }
            finished.notify_one();
        }
    };
    // The header before any run's rows, which one run streams from its own thread.
    if (writeCsv && firstShare && !o.resume && !writeRows(header))
        writeFailed.store(true);
    // Where the output's complete runs end: a partial output keeps no run in part.
    uint64_t completeBytes = csvBytes;
    std::vector<std::thread> threads;
    for (unsigned j = 0; j < std::min<size_t>(jobs, count); ++j)
        threads.emplace_back(worker);

    const auto began = std::chrono::steady_clock::now();
    auto lastShown = began;
    size_t written = resumed;
    {
        std::unique_lock<std::mutex> hold(lock);
        while (written < count && !writeFailed.load()) {
            finished.wait_for(hold, std::chrono::milliseconds(100), [&] {
                return waiting.Ready(written) || lab::Interrupted.load() || writeFailed.load();
            });
            if (lab::Interrupted.load())
                break;
            while (written < count && waiting.Ready(written)) {
                std::string rows;
                bool complete = false;
                if (!waiting.Take(written, rows, complete)) {
                    writeFailed.store(true);
                    break;
                }
                hold.unlock();
                if (writeCsv && !writeRows(rows))
                    writeFailed.store(true);
                hold.lock();
                if (complete) {
                    ++written;
                    completeBytes = csvBytes;
                }
            }
            const auto now = std::chrono::steady_clock::now();
            if (showProgress && now - lastShown > std::chrono::milliseconds(500)) {
                lastShown = now;
                const double seconds = std::chrono::duration<double>(now - began).count();
                const double done = static_cast<double>(progress.load());
                const double all = static_cast<double>(steps) * static_cast<double>(count);
                const double rate = done / std::max(seconds, 1e-9);
                std::lock_guard<std::mutex> holdTerminal(terminal);
                const int length = std::fprintf(
                    stderr, "\r%ssteps of %ssteps, %ssteps/s, %zu runs left, %s left ",
                    Amount(done).c_str(), Amount(all).c_str(), Amount(rate).c_str(),
                    count - written, rate > 0 ? Clock((all - done) / rate).c_str() : "?");
                shown = std::max(shown, length);
            }
        }
    }
    if (lab::Interrupted.load() || writeFailed.load())
        stop.store(true);
    for (auto& t : threads)
        t.join();
    clearProgress();
    if (lab::Interrupted.load() == SIGTERM && count > 1 && writeCsv &&
        csv.kind == lab::Destination::Replace) {
        // What a cluster sends at a time limit: the runs finished so far are kept, complete,
        // in a partial output beside the destination, which --resume continues.
        std::string error;
        lab::Abandon(state);
        lab::Abandon(plot);
        // Over an earlier partial output, on Windows too (where std::rename would not).
        std::error_code renamed;
        if (std::fflush(csv.file) == 0 && Truncate(csv.file, completeBytes) &&
            lab::Sync(csv, error) &&
            (std::filesystem::rename(csv.temporary, partial, renamed), !renamed)) {
            csv.temporary.clear();
            std::fprintf(stderr,
                         "murvel-lab: terminated; the %zu runs of %zu finished are kept in %s "
                         "(--resume continues them)\n",
                         written, count, Escaped(partial).c_str());
        } else {
            lab::Abandon(csv);
            std::fprintf(stderr, "murvel-lab: terminated; the partial output could not be kept\n");
        }
        return lab::InterruptedExitCode();
    }
    if (lab::Interrupted.load())
        return interrupted();
    std::string error;
    if (!checkpointError.empty()) {
        abandonAll();
        return Fail(checkpointError);
    }
    if (writeFailed.load()) {
        const std::string reason = std::strerror(csv.error ? csv.error : EIO);
        abandonAll();
        return Fail("cannot write " + lab::Shown(csv) + ": " + reason);
    }

    // Everything is written under its temporary name (the plot drawn) before any of them
    // replaces what was there, so that a failure or a signal in between changes nothing.
    if (!o.saveState.empty() && !lab::Write(state, lab::StateText(kept.end))) {
        const std::string reason = std::strerror(state.error ? state.error : EIO);
        abandonAll();
        return Fail("cannot write " + lab::Shown(state) + ": " + reason);
    }
    lab::Drawn drawn = lab::Drawn::Yes;
    if (!o.plot.empty()) {
        const bool replace = plot.kind == lab::Destination::Replace;
        drawn = lab::DrawPlot(plotRequest, kept, replace ? plot.temporary : plot.path, replace);
        if (lab::Interrupted.load())
            return interrupted();
        if (drawn != lab::Drawn::Yes)
            lab::Abandon(plot);
    }
    std::vector<lab::OutputFile*> done;
    if (!sidecarName.empty()) {
        lab::Provenance p;
        p.command.assign(argv, argv + argc);
        auto text = [](const std::string& t) { return lab::JsonString(t); };
        p.parameters = {{"seeds", text(plan.loaded       ? std::to_string(plan.start.seed)
                                       : o.seeds.empty() ? o.seed
                                                         : o.seeds)},
                        {"divisors", text(plan.loaded           ? plan.start.divisor
                                          : !o.divisors.empty() ? o.divisors
                                          : !o.divisor.empty()  ? o.divisor
                                                                : "150")},
                        {"load_state", plan.loaded ? text(o.loadState) : "null"},
                        {"first_step", std::to_string(plan.start.step)},
                        {"steps", std::to_string(steps)},
                        {"every", std::to_string(every)},
                        {"histogram", std::to_string(bins)},
                        {"summary", o.summary ? "true" : "false"},
                        {"shard", o.shard.empty() ? "null" : text(o.shard)},
                        {"runs", std::to_string(count)},
                        {"first_run", std::to_string(share.first + 1)},
                        {"resumed_runs", std::to_string(resumed)},
                        {"jobs", std::to_string(jobs)}};
        p.output = o.out;
        p.outputBytes = csvBytes;
        p.outputHash = lab::DigestText(XXH3_64bits_digest(csvHash.get()));
        if (count == 1)
            p.finalDigest = lab::DigestText(lab::Digest(kept.end.motion));
        if (!lab::Write(sidecar, lab::ProvenanceText(p))) {
            abandonAll();
            return Fail("cannot write " + sidecarName + ": " + std::strerror(sidecar.error));
        }
        done.push_back(&sidecar);
    }
    if (writeCsv)
        done.push_back(&csv);
    if (!o.saveState.empty())
        done.push_back(&state);
    if (!o.plot.empty() && drawn == lab::Drawn::Yes)
        done.push_back(&plot);
    for (lab::OutputFile* out : done)
        if (!lab::Sync(*out, error)) {
            abandonAll();
            return Fail(error);
        }
    for (lab::OutputFile* out : done)
        if (!lab::Commit(*out, error)) {
            abandonAll();
            return Fail(error);
        }
    if (o.resume)
        std::remove(partial.c_str());
    if (o.digest) {
        std::printf("%s\n", lab::DigestText(lab::Digest(kept.end.motion)).c_str());
        lab::OutputFile standardOutput;
        standardOutput.file = stdout;
        if (!lab::Finish(standardOutput, error))
            return Fail(error);
    }
    if (drawn != lab::Drawn::Yes)
        // Without gnuplot the run is still done: the hint said how to get the plot.
        return drawn == lab::Drawn::NoGnuplot ? 0 : 1;
    return 0;
}
