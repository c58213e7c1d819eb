// SPDX-License-Identifier: MIT
// One run on the worker's fields, and the lists that make a sweep of runs.
#include "lab/lab.h"

#include "platform/cpu.h"
#include "simulation/body_fields.h"

#include <algorithm>
#include <charconv>

namespace lab {

namespace {

void ToTable(const Motion& m, Body (&table)[BodyCount + 1]) {
    for (int k = Piston; k <= BodyCount; ++k) {
        table[k].x = m.x[k];
        table[k].y = m.y[k];
        table[k].vx = m.vx[k];
        table[k].vy = m.vy[k];
    }
}

void FromTable(const Body (&table)[BodyCount + 1], Motion& m) {
    for (int k = Piston; k <= BodyCount; ++k) {
        m.x[k] = table[k].x;
        m.y[k] = table[k].y;
        m.vx[k] = table[k].vx;
        m.vy[k] = table[k].vy;
    }
}

} // namespace

void SetVessel() {
    cpu::SetExtendedPrecision();
    VesselRect = WindowVessel;
    // The lab reads numbers in the C conventions, whatever the user's locale.
    DecimalSeparator = '.';
}

std::optional<long double> ReadDivisor(std::string_view text) {
    auto value = ParseSpeedDivisor(text);
    if (!value || !(*value > 0))
        return std::nullopt;
    return value;
}

State StartOf(uint32_t seed, const std::string& divisorText, long double divisor) {
    State s;
    s.seed = seed;
    s.divisor = divisorText;
    // The start in a table and from a generator of the run's own, as Go makes it in the
    // program's.
    cpu::SetExtendedPrecision();
    Body table[BodyCount + 1]{};
    Random random(seed);
    ResetLayout(table, VesselRect);
    DrawStartVelocities(table, divisor, random);
    FromTable(table, s.motion);
    return s;
}

namespace {

// The steps between two looks at the stop flag: a few milliseconds at most.
constexpr uint64_t Chunk = 4096;
// The rows a run with a sink gathers before it hands them on.
constexpr size_t RowsHandedOn = 1 << 16;

} // namespace

bool Run(const RunOrder& order, RunResult& result, const std::atomic<bool>& stop,
         std::atomic<uint64_t>& progress) {
    cpu::SetExtendedPrecision();
    Body table[BodyCount + 1]{};
    ToTable(order.start.motion, table);
    fields::Table t;
    fields::Load(t, table);
    const fields::Vessel vessel = fields::VesselOf(VesselRect);

    result.end = order.start;
    const std::vector<const Column*> columns =
        order.columns.empty() ? StandardColumns() : order.columns;
    // The samples of the second half, from the first multiple of `every` at or after half.
    const uint64_t halfway = (order.steps + 1) / 2;
    const uint64_t expected =
        order.steps / order.every - (halfway + order.every - 1) / order.every + 1;
    std::vector<Spread> spreads(order.summary ? columns.size() : 0, Spread(expected));
    uint64_t samples = 0;
    Motion now = order.start.motion;
    // The step counts its events only where a column reads them.
    bool events = false;
    for (const Column* c : columns)
        events |= c->events;
    Interval interval;
    RowTexts texts;
    auto sample = [&](uint64_t done) {
        Readouts r = ReadOut(now, Histogram{order.bins, order.histogramMax});
        r.interval = interval;
        interval = Interval{};
        const uint64_t step = order.start.step + done;
        if (order.summary) {
            // The second half of the run: the gas has had the first half to settle.
            if (2 * done >= order.steps) {
                for (size_t i = 0; i < columns.size(); ++i)
                    spreads[i].Add(columns[i]->value(r));
                ++samples;
            }
        } else {
            AppendRow(result.rows, order.run, order.start, step, columns, r, &texts);
        }
        if (result.keepPlot) {
            result.plotSteps.push_back(static_cast<long double>(step));
            result.plotTemperature.push_back(r.temperature);
            result.plotGasHeight.push_back(r.gasHeight);
        }
    };

    // Rows handed on as they are made keep a long run's memory constant.
    auto handOn = [&](size_t atLeast) {
        if (!order.sink || result.rows.size() < atLeast)
            return true;
        return order.sink(result.rows);
    };
    sample(0);
    uint64_t done = 0;
    while (done < order.steps) {
        const uint64_t toSample = order.every - done % order.every;
        const uint64_t toCheckpoint =
            order.checkpointEvery ? order.checkpointEvery - done % order.checkpointEvery : Chunk;
        const uint64_t n = std::min({order.steps - done, toSample, toCheckpoint, Chunk});
        if (events) {
            for (uint64_t i = 0; i < n; ++i)
                fields::Step(t, vessel, interval.events);
            interval.steps += n;
        } else {
            for (uint64_t i = 0; i < n; ++i)
                fields::Step(t, vessel);
        }
        done += n;
        progress.fetch_add(n, std::memory_order_relaxed);
        if (done % order.every == 0) {
            fields::Store(t, table);
            FromTable(table, now);
            sample(done);
            if (!handOn(RowsHandedOn))
                return false;
        }
        if (order.checkpointEvery && done % order.checkpointEvery == 0 && done < order.steps) {
            State at = order.start;
            fields::Store(t, table);
            FromTable(table, at.motion);
            at.step = order.start.step + done;
            // The rows up to the checkpoint are out before it, so that a run resumed from it
            // continues the output where the checkpoint says.
            if (!handOn(1) || !order.checkpoint(at))
                return false;
        }
        if (stop.load(std::memory_order_relaxed))
            return false;
    }
    fields::Store(t, table);
    FromTable(table, result.end.motion);
    result.end.step = order.start.step + order.steps;
    // The final state has its row even where --steps is no multiple of --every (the
    // summary's means stay those of the samples every --every steps).
    if (order.steps % order.every != 0 && !order.summary) {
        now = result.end.motion;
        sample(order.steps);
    }
    if (!handOn(1))
        return false;

    if (order.summary) {
        std::string& out = result.rows;
        out += std::to_string(order.run) + "," + std::to_string(order.start.seed) + "," +
               order.start.divisor + "," + std::to_string(result.end.step) + "," +
               std::to_string(samples);
        for (const Spread& spread : spreads)
            out += spread.Text();
        out += "," + DigestText(Digest(result.end.motion)) + "\n";
    }
    return true;
}

// --- lists --------------------------------------------------------------------------------

namespace {

// The members of a list, without the spaces around them (a divisor's text is its label).
std::vector<std::string_view> Items(std::string_view text) {
    std::vector<std::string_view> items;
    auto trimmed = [](std::string_view item) {
        while (!item.empty() && (item.front() == ' ' || item.front() == '\t'))
            item.remove_prefix(1);
        while (!item.empty() && (item.back() == ' ' || item.back() == '\t'))
            item.remove_suffix(1);
        return item;
    };
    for (;;) {
        size_t comma = text.find(',');
        items.push_back(trimmed(text.substr(0, comma)));
        if (comma == std::string_view::npos)
            return items;
        text.remove_prefix(comma + 1);
    }
}

// A range "A-B" or "A-B:S"; the "-" is the one that is neither first nor an exponent's sign.
struct Range {
    std::string_view from, to, by;
    bool isRange = false;
};

Range SplitRange(std::string_view item) {
    Range r{item, {}, {}, false};
    for (size_t i = 1; i < item.size(); ++i) {
        if (item[i] == '-' && item[i - 1] != 'e' && item[i - 1] != 'E') {
            r.isRange = true;
            r.from = item.substr(0, i);
            std::string_view rest = item.substr(i + 1);
            size_t colon = rest.find(':');
            r.to = rest.substr(0, colon);
            if (colon != std::string_view::npos)
                r.by = rest.substr(colon + 1);
            return r;
        }
    }
    return r;
}

bool ReadWhole(std::string_view w, uint64_t& out) {
    if (w.empty() || w[0] < '0' || w[0] > '9')
        return false;
    auto r = std::from_chars(w.data(), w.data() + w.size(), out);
    return r.ec == std::errc() && r.ptr == w.data() + w.size();
}

// More runs than this is a typing error rather than a plan.
constexpr uint64_t MostRuns = 1000000;

// A decimal number without sign as digits times a power of ten.
struct Decimal {
    uint64_t digits;
    int exponent;
};

std::optional<Decimal> ReadDecimal(std::string_view w) {
    Decimal d{0, 0};
    size_t i = 0;
    int significant = 0;
    bool any = false;
    auto digit = [&](char c, bool fraction) {
        any = true;
        if (d.digits == 0 && c == '0') {
            d.exponent -= fraction;
            return true;
        }
        if (++significant > 19)
            return false;
        d.digits = d.digits * 10 + static_cast<uint64_t>(c - '0');
        d.exponent -= fraction;
        return true;
    };
    for (; i < w.size() && w[i] >= '0' && w[i] <= '9'; ++i)
        if (!digit(w[i], false))
            return std::nullopt;
    if (i < w.size() && w[i] == '.') {
        ++i;
        for (; i < w.size() && w[i] >= '0' && w[i] <= '9'; ++i)
            if (!digit(w[i], true))
                return std::nullopt;
    }
    if (!any)
        return std::nullopt;
    if (i < w.size() && (w[i] == 'e' || w[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < w.size() && (w[i] == '+' || w[i] == '-'))
            negative = w[i++] == '-';
        uint64_t e;
        if (!ReadWhole(w.substr(i), e) || e > 4000)
            return std::nullopt;
        d.exponent += negative ? -static_cast<int>(e) : static_cast<int>(e);
        i = w.size();
    }
    if (i != w.size())
        return std::nullopt;
    return d;
}

bool ScaleTo(Decimal& d, int exponent) {
    for (; d.exponent > exponent; --d.exponent) {
        if (d.digits > UINT64_MAX / 10)
            return false;
        d.digits *= 10;
    }
    return true;
}

std::string DecimalText(uint64_t digits, int exponent) {
    if (digits == 0)
        return "0";
    while (digits % 10 == 0) {
        digits /= 10;
        ++exponent;
    }
    std::string s = std::to_string(digits);
    if (exponent >= 0 && exponent <= 20)
        return s + std::string(exponent, '0');
    if (exponent < 0 && -exponent <= 30) {
        const size_t point = static_cast<size_t>(-exponent);
        if (s.size() > point)
            return s.insert(s.size() - point, ".");
        return "0." + std::string(point - s.size(), '0') + s;
    }
    return s + "e" + std::to_string(exponent);
}

} // namespace

SeedsOrError ReadSeeds(std::string_view text) {
    SeedsOrError out;
    for (std::string_view item : Items(text)) {
        const Range r = SplitRange(item);
        uint64_t from, to = 0, by = 1;
        const bool ok = ReadWhole(r.from, from) && from <= UINT32_MAX &&
                        (!r.isRange || (ReadWhole(r.to, to) && to <= UINT32_MAX)) &&
                        (r.by.empty() || ReadWhole(r.by, by));
        if (!ok || (r.isRange && r.by.data() && r.by.empty()) || by == 0 ||
            (r.isRange && to < from)) {
            out.error = "\"" + std::string(item) +
                        "\" is no seed (a whole number from 0 to 4294967295) or range of seeds "
                        "(FROM-TO or FROM-TO:STEP, FROM not above TO)";
            return out;
        }
        if (!r.isRange)
            to = from;
        if ((to - from) / by + 1 + out.seeds.size() > MostRuns) {
            out.error = "more than " + std::to_string(MostRuns) + " seeds";
            return out;
        }
        for (uint64_t s = from; s <= to; s += by)
            out.seeds.push_back(static_cast<uint32_t>(s));
    }
    return out;
}

DivisorsOrError ReadDivisors(std::string_view text) {
    DivisorsOrError out;
    for (std::string_view item : Items(text)) {
        const Range r = SplitRange(item);
        const std::string bad = "\"" + std::string(item) + "\" ";
        if (!r.isRange) {
            auto v = ReadDivisor(item);
            if (!v) {
                out.error = bad + "is no number greater than 0";
                return out;
            }
            out.divisors.push_back({std::string(item), *v});
        } else {
            // Each member is the decimal number itself, read as the box would read it, so
            // that 0.1-0.3:0.1 gives 0.1, 0.2 and 0.3, not sums of rounded steps.
            auto from = ReadDecimal(r.from), to = ReadDecimal(r.to);
            auto by = r.by.empty() ? std::optional<Decimal>(Decimal{1, 0}) : ReadDecimal(r.by);
            if (!from || !to || !by || by->digits == 0 || (r.by.data() && r.by.empty())) {
                out.error = bad + "is no range of divisors (FROM-TO or FROM-TO:STEP, decimal "
                                  "numbers of at most 19 digits)";
                return out;
            }
            const int e = std::min({from->exponent, to->exponent, by->exponent});
            if (!ScaleTo(*from, e) || !ScaleTo(*to, e) || !ScaleTo(*by, e)) {
                out.error = bad + "spans too many digits for a range";
                return out;
            }
            if (to->digits < from->digits) {
                out.error = bad + "is no range: FROM is above TO";
                return out;
            }
            if ((to->digits - from->digits) / by->digits + 1 + out.divisors.size() > MostRuns) {
                out.error = "more than " + std::to_string(MostRuns) + " divisors";
                return out;
            }
            for (uint64_t d = from->digits; d <= to->digits; d += by->digits) {
                const std::string member = DecimalText(d, e);
                auto v = ReadDivisor(member);
                if (!v) {
                    out.error = bad + "holds " + member + ", no number greater than 0";
                    return out;
                }
                out.divisors.push_back({member, *v});
                if (to->digits - d < by->digits)
                    break;
            }
        }
    }
    return out;
}

Share ShareOf(size_t total, int index, int count) {
    const uint64_t t = total;
    return Share{static_cast<size_t>(t * static_cast<uint64_t>(index - 1) / count),
                 static_cast<size_t>(t * static_cast<uint64_t>(index) / count)};
}

} // namespace lab
