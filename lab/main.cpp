// SPDX-License-Identifier: MIT
// murvel-lab: the options, the runs on as many threads as asked, the outputs in order.
#include "lab/lab.h"
#include "lab/output.h"
#include "lab/plot.h"

#include "simulation/wide.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>

namespace {

// Exit codes: 0 done, 1 the plot could not be drawn, 2 bad input or an output that cannot
// be written, 130 interrupted.
constexpr int BadInput = 2;
constexpr int InterruptedExit = 130;

int Fail(std::string message) {
    for (char& c : message)
        if (c == '\n')
            c = ' ';
    std::fprintf(stderr, "murvel-lab: %s\n", message.c_str());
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
        "N");
}

struct Options {
    std::string seed, seeds, divisor, divisors, steps, every = "1000", out, histogram;
    std::string saveState, loadState, plot, plotSize = "800x480", jobs, shard, path;
    std::string columns, histogramMax;
    bool digest = false, summary = false;
};

struct Planned {
    lab::State start; // for a loaded state
    bool loaded = false;
    std::vector<uint32_t> seeds;
    std::vector<lab::Divisor> divisors;
};

std::string ReadWholeFile(const std::string& path, bool& ok) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    ok = static_cast<bool>(in) || in.eof();
    ok = ok && in.is_open();
    return text.str();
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
            "S"));
    app.add_option("--seeds", o.seeds, "seeds of a sweep: a list of seeds and ranges (1-100)");
    app.add_option("--divisor", o.divisor, "speed divisor, a number greater than 0 (default 150)")
        ->check(CLI::Validator(
            [](std::string& t) {
                return lab::ReadDivisor(t) ? std::string()
                                           : "\"" + t + "\" is no number greater than 0";
            },
            "D"));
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
            "N"));
    app.add_option("--histogram-max", o.histogramMax,
                   "the histograms' fixed range: speeds up to M pixels per step (default 3 rms)")
        ->check(CLI::Validator(
            [](std::string& t) {
                auto v = lab::ReadDivisor(t);
                return v && std::isfinite(*v) ? std::string()
                                              : "\"" + t + "\" is no number greater than 0";
            },
            "M"));
    CLI::Option* columnsOption =
        app.add_option("--columns", o.columns, "the columns of a row: a list of names, or all");
    app.add_option("--save-state", o.saveState, "write the final state to FILE");
    app.add_option("--load-state", o.loadState, "start from the state in FILE");
    app.add_flag("--digest", o.digest, "print the digest of the final state");
    app.add_option("--plot", o.plot, "draw temperature and gas height with gnuplot (.png, .svg)");
    app.add_option("--plot-size", o.plotSize, "the plot's size in pixels (default 800x480)");
    app.add_flag("--summary", o.summary, "one row per run: second-half means and final digest");
    app.add_option("--jobs", o.jobs, "runs at once (default: the processor's threads)")
        ->check(PositiveWhole("a positive whole number of jobs"));
    app.add_option("--shard", o.shard, "run only share I of N of the sweep");
    app.add_option("--path", o.path, "the step's path: baseline, avx2 or avx512 (default widest)");
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        return Fail(e.what());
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

    // What to run.
    Planned plan;
    if (!o.loadState.empty()) {
        if (!o.seed.empty() || !o.seeds.empty() || !o.divisor.empty() || !o.divisors.empty())
            return Fail("--load-state: the state gives the seed and the divisor; drop --seed, "
                        "--seeds, --divisor and --divisors");
        bool ok;
        const std::string text = ReadWholeFile(o.loadState, ok);
        if (!ok)
            return Fail("--load-state: cannot read " + o.loadState);
        auto state = lab::ReadState(text);
        if (!state.state)
            return Fail("--load-state: " + o.loadState + ", " + state.error);
        plan.start = *state.state;
        plan.loaded = true;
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

    uint64_t steps = 0, every = 0;
    Whole(o.steps, steps);
    Whole(o.every, every);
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
    unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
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

    // The outputs, each under its temporary name until it is complete. With --digest alone
    // standard output carries the digest, not the CSV.
    lab::OutputFile csv, state, plot;
    const bool writeCsv = !(o.digest && o.out.empty());
    auto abandonAll = [&] {
        lab::Abandon(csv);
        lab::Abandon(state);
        lab::Abandon(plot);
    };
    {
        std::string error;
        if ((writeCsv && !lab::Open(csv, o.out, error)) ||
            (!o.saveState.empty() && !lab::Open(state, o.saveState, error)) ||
            (!o.plot.empty() && !lab::Open(plot, o.plot, error))) {
            abandonAll();
            return Fail(error);
        }
        if (plot.file) {
            std::fclose(plot.file);
            plot.file = nullptr;
        }
    }

    lab::CatchInterruption();
    const size_t count = share.last - share.first;
    struct Slot {
        lab::RunResult result;
        bool done = false;
    };
    std::vector<Slot> slots(count);
    std::mutex lock;
    std::condition_variable finished;
    std::atomic<size_t> next{0};
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> progress{0};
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
            lab::RunResult result;
            result.keepPlot = !o.plot.empty();
            if (!lab::Run(order, result, stop, progress))
                return;
            {
                std::lock_guard<std::mutex> hold(lock);
                slots[i].result = std::move(result);
                slots[i].done = true;
            }
            finished.notify_one();
        }
    };
    std::vector<std::thread> threads;
    for (unsigned j = 0; j < std::min<size_t>(jobs, count); ++j)
        threads.emplace_back(worker);

    const bool showProgress = lab::IsTerminal(stderr);
    const auto began = std::chrono::steady_clock::now();
    auto lastShown = began;
    int shown = 0; // the longest progress line, to be cleared at the end
    bool writeFailed = false;
    if (writeCsv && firstShare)
        writeFailed = !lab::Write(csv, o.summary ? lab::SummaryHeader(columns)
                                                 : lab::CsvHeader(columns, {bins, histogramMax}));
    lab::RunResult kept; // the one run's result, for its state, digest and plot
    size_t written = 0;
    {
        std::unique_lock<std::mutex> hold(lock);
        while (written < count && !writeFailed) {
            finished.wait_for(hold, std::chrono::milliseconds(100),
                              [&] { return slots[written].done || lab::Interrupted.load(); });
            if (lab::Interrupted.load())
                break;
            while (written < count && slots[written].done) {
                lab::RunResult r = std::move(slots[written].result);
                slots[written].result = lab::RunResult{};
                ++written;
                hold.unlock();
                if (writeCsv && !lab::Write(csv, r.rows))
                    writeFailed = true;
                r.rows.clear();
                kept = std::move(r);
                hold.lock();
            }
            const auto now = std::chrono::steady_clock::now();
            if (showProgress && now - lastShown > std::chrono::milliseconds(500)) {
                lastShown = now;
                const double seconds = std::chrono::duration<double>(now - began).count();
                const double done = static_cast<double>(progress.load());
                const double all = static_cast<double>(steps) * static_cast<double>(count);
                const double rate = done / std::max(seconds, 1e-9);
                const int length = std::fprintf(
                    stderr, "\r%ssteps of %ssteps, %ssteps/s, %zu runs left, %s left ",
                    Amount(done).c_str(), Amount(all).c_str(), Amount(rate).c_str(),
                    count - written, rate > 0 ? Clock((all - done) / rate).c_str() : "?");
                shown = std::max(shown, length);
            }
        }
    }
    if (lab::Interrupted.load() || writeFailed)
        stop.store(true);
    for (auto& t : threads)
        t.join();
    if (shown)
        std::fprintf(stderr, "\r%*s\r", shown, "");
    if (lab::Interrupted.load()) {
        abandonAll();
        std::fprintf(stderr, "murvel-lab: interrupted; no file written\n");
        return InterruptedExit;
    }
    if (writeFailed) {
        abandonAll();
        return Fail("cannot write " + (o.out.empty() ? std::string("standard output") : o.out));
    }

    std::string error;
    if (writeCsv && !lab::Finish(csv, error)) {
        abandonAll();
        return Fail(error);
    }
    if (!o.saveState.empty() &&
        (!lab::Write(state, lab::StateText(kept.end)) || !lab::Finish(state, error))) {
        abandonAll();
        return Fail(error.empty() ? "cannot write " + o.saveState : error);
    }
    if (o.digest)
        std::printf("%s\n", lab::DigestText(lab::Digest(kept.end.motion)).c_str());
    if (!o.plot.empty()) {
        const lab::Drawn drawn = lab::DrawPlot(plotRequest, kept, plot.temporary);
        if (lab::Interrupted.load()) {
            lab::Abandon(plot);
            std::fprintf(stderr, "murvel-lab: interrupted; the plot not drawn\n");
            return InterruptedExit;
        }
        if (drawn != lab::Drawn::Yes) {
            lab::Abandon(plot);
            // Without gnuplot the run is still done: the hint said how to get the plot.
            return drawn == lab::Drawn::NoGnuplot ? 0 : 1;
        }
        if (!lab::Finish(plot, error))
            return Fail(error);
    }
    return 0;
}
