// SPDX-License-Identifier: MIT
#include "lab/plot.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#ifdef _WIN32
#define popen _popen
#define pclose _pclose
#endif

namespace lab {

namespace {

bool EndsWith(const std::string& s, const char* tail) {
    const std::string t(tail);
    if (s.size() < t.size())
        return false;
    for (size_t i = 0; i < t.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - t.size() + i])) != t[i])
            return false;
    return true;
}

// gnuplot on the search path, as the shell would find it.
bool HaveGnuplot() {
    const char* path = std::getenv("PATH");
    if (!path)
        return false;
#ifdef _WIN32
    const char separator = ';';
    const char* name = "gnuplot.exe";
#else
    const char separator = ':';
    const char* name = "gnuplot";
#endif
    std::string all(path);
    size_t start = 0;
    for (;;) {
        const size_t end = all.find(separator, start);
        std::string dir = all.substr(start, end - start);
        if (!dir.empty()) {
            std::error_code e;
            const auto file = std::filesystem::path(dir) / name;
            if (std::filesystem::is_regular_file(file, e))
                return true;
        }
        if (end == std::string::npos)
            return false;
        start = end + 1;
    }
}

// A string for gnuplot's double quotes, where the backslash escapes.
std::string Quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

} // namespace

bool ReadPlotRequest(const std::string& path, const std::string& size, PlotRequest& request,
                     std::string& error) {
    if (EndsWith(path, ".png")) {
        request.svg = false;
    } else if (EndsWith(path, ".svg")) {
        request.svg = true;
    } else {
        error = "--plot: \"" + path + "\" names neither a .png nor a .svg file";
        return false;
    }
    const size_t x = size.find('x');
    auto whole = [](const std::string& t, int& v) {
        auto r = std::from_chars(t.data(), t.data() + t.size(), v);
        return !t.empty() && t[0] != '-' && r.ec == std::errc() && r.ptr == t.data() + t.size() &&
               v >= 16 && v <= 10000;
    };
    if (x == std::string::npos || !whole(size.substr(0, x), request.width) ||
        !whole(size.substr(x + 1), request.height)) {
        error = "--plot-size: \"" + size + "\" is no size WxH of 16 to 10000 pixels each";
        return false;
    }
    return true;
}

Drawn DrawPlot(const PlotRequest& request, const RunResult& run, const std::string& path) {
    if (!HaveGnuplot()) {
        std::fprintf(stderr, "murvel-lab: no plot drawn: gnuplot is not installed (on Debian: "
                             "apt install gnuplot-nox); the CSV is written\n");
        return Drawn::NoGnuplot;
    }
    std::string script;
    script += request.svg ? "set terminal svg" : "set terminal pngcairo";
    script += " size " + std::to_string(request.width) + "," + std::to_string(request.height) +
              " noenhanced\n";
    script += "set output " + Quoted(path) + "\n";
    // Two panels, one above the other on the same steps, each with its one y axis and its
    // unit: the temperature is the mean kinetic energy per particle, mass 1.
    script += "set key off\nset grid\nset format x \"%.0s%c\"\nset lmargin 12\n"
              "set ytics autofreq\nset mytics\n";
    script += "$run << EOD\n";
    for (size_t i = 0; i < run.plotSteps.size(); ++i)
        script += Number(run.plotSteps[i]) + " " + Number(run.plotTemperature[i]) + " " +
                  Number(run.plotGasHeight[i]) + "\n";
    script += "EOD\n";
    script += "set multiplot layout 2,1 title " +
              Quoted("murvel-lab: seed " + std::to_string(run.end.seed) + ", divisor " +
                     run.end.divisor) +
              "\n";
    script += "set ylabel \"temperature\\n(px^2/step^2)\"\nset xlabel \"\"\n"
              "plot $run using 1:2 with lines lw 2\n";
    script += "set ylabel \"gas height (px)\"\nset xlabel \"step\"\n"
              "plot $run using 1:3 with lines lw 2\n";
    script += "unset multiplot\n";
    std::fflush(stdout);
    std::FILE* gnuplot = popen("gnuplot", "w");
    if (!gnuplot) {
        std::fprintf(stderr, "murvel-lab: no plot drawn: gnuplot could not be started\n");
        return Drawn::Failed;
    }
    const bool sent = std::fwrite(script.data(), 1, script.size(), gnuplot) == script.size();
    const int status = pclose(gnuplot);
    std::error_code e;
    if (!sent || status != 0 || std::filesystem::file_size(path, e) == 0 || e) {
        std::fprintf(stderr, "murvel-lab: no plot drawn: gnuplot failed (see above)\n");
        return Drawn::Failed;
    }
    return Drawn::Yes;
}

} // namespace lab
