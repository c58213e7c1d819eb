// SPDX-License-Identifier: MIT
// The state file: every position and velocity exactly, as C99 hexadecimal floats of the
// extended values, one body per line, with the step count and where the run came from.
//
//   murvel-lab state 1
//   step 300000
//   seed 7
//   divisor 150
//   1 0xc.8p+3 0xc.9p+4 0x0p+0 -0x8.3126e978d4fdf3bp-13
//   ... bodies 2 to 25, each: its number, x, y, vx, vy
//
// Lines starting with "#" are comments; a line may end in CR LF.
#include "lab/lab.h"

#include <charconv>
#include <cmath>

namespace lab {

// Turns a run's state into text and reads such text back. The writer puts out the heading, step,
// seed and divisor, then one line per body in rising order. The reader takes the items in just
// that order, with a single counter holding which one is due next. The first line that doesn't fit
// ends the reading with its number and what was expected, so a caller gets either a complete state
// or an error.
std::string StateText(const State& s) {
    std::string out = "murvel-lab state 1\n";
    out += "step " + std::to_string(s.step) + "\n";
    out += "seed " + std::to_string(s.seed) + "\n";
    out += "divisor " + s.divisor + "\n";
    for (int k = Piston; k <= BodyCount; ++k) {
        out += std::to_string(k);
        for (long double v : {s.motion.x[k], s.motion.y[k], s.motion.vx[k], s.motion.vy[k]})
            out += " " + Hex(v);
        out += "\n";
    }
    return out;
}

namespace {

std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        // Spaces at the end of a line leave start at the line's end, so no empty word is stored
        // and each word has a first character to look at.
        if (i > start)
            words.push_back(line.substr(start, i - start));
    }
    return words;
}

// The first character must be a digit because from_chars would take a "-" for a signed T. The
// whole word must be used up, so "12x" fails, as does a value too large for T.
template <class T> bool WholeNumber(std::string_view w, T& out) {
    if (w.empty() || w[0] < '0' || w[0] > '9')
        return false;
    auto r = std::from_chars(w.data(), w.data() + w.size(), out);
    return r.ec == std::errc() && r.ptr == w.data() + w.size();
}

} // namespace

StateOrError ReadState(std::string_view text) {
    State s;
    // What comes next: the heading, step, seed, divisor, then bodies 1 to 25.
    int expect = -4;
    size_t lineNumber = 0;
    auto fail = [&](const std::string& what) {
        return StateOrError{std::nullopt, "line " + std::to_string(lineNumber) + ": " + what};
    };
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a newline is taken whole, and the empty view then ends the loop.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const auto words = Words(line);
        // Blank and comment lines count towards the line number but leave expect as it is, so they
        // may stand anywhere, even after the last body.
        if (words.empty() || words[0][0] == '#')
            continue;
        if (expect > BodyCount)
            return fail("nothing may follow body 25");
        if (expect == -4) {
            if (words.size() != 3 || words[0] != "murvel-lab" || words[1] != "state")
                return fail("not a murvel-lab state (it starts \"murvel-lab state 1\")");
            if (words[2] != "1")
                return fail("a state of version " + std::string(words[2]) +
                            ", this program reads version 1");
        } else if (expect == -3) {
            if (words.size() != 2 || words[0] != "step" || !WholeNumber(words[1], s.step))
                return fail("expected \"step N\", the steps taken, a whole number");
        } else if (expect == -2) {
            if (words.size() != 2 || words[0] != "seed" || !WholeNumber(words[1], s.seed))
                return fail("expected \"seed S\", a whole number from 0 to 4294967295");
        } else if (expect == -1) {
            if (words.size() != 2 || words[0] != "divisor" || !ReadDivisor(words[1]))
                return fail("expected \"divisor D\", a number greater than 0");
            // The value is only checked; the text itself is kept, so writing the state again gives
            // the same divisor line.
            s.divisor = std::string(words[1]);
            // The headings count from -4 to -1 and the bodies from 1, so 0 is stepped over here,
            // and the continue avoids the increment below.
            expect = 1;
            continue;
        } else {
            int body = 0;
            // Equality with expect refuses repeated or misplaced bodies and keeps body within 1 to
            // BodyCount, which the indexing below relies on.
            if (words.size() != 5 || !WholeNumber(words[0], body) || body != expect)
                return fail("expected body " + std::to_string(expect) +
                            ": its number and four hexadecimal floats (x y vx vy)");
            long double* values[] = {&s.motion.x[body], &s.motion.y[body], &s.motion.vx[body],
                                     &s.motion.vy[body]};
            const char* names[] = {"x", "y", "vx", "vy"};
            for (int v = 0; v < 4; ++v) {
                auto value = ReadHex(words[v + 1]);
                if (!value || !std::isfinite(*value))
                    return fail("body " + std::to_string(body) + " " + names[v] + ": \"" +
                                std::string(words[v + 1]) +
                                "\" is no exact hexadecimal float of the extended format");
                *values[v] = *value;
            }
        }
        ++expect;
    }
    // A complete text leaves expect at BodyCount + 1. One that stops after body 3 leaves it at 4,
    // and "body 4" is reported missing.
    if (expect <= BodyCount) {
        const std::string missing = expect == -4   ? "the heading \"murvel-lab state 1\""
                                    : expect == -3 ? "the step count"
                                    : expect == -2 ? "the seed"
                                    : expect == -1 ? "the divisor"
                                                   : "body " + std::to_string(expect);
        ++lineNumber;
        return fail("the state ends before " + missing);
    }
    return StateOrError{s, ""};
}

} // namespace lab
