// SPDX-License-Identifier: MIT
// The plot of one run (temperature and gas height against steps), drawn by gnuplot where it
// is installed.
#pragma once

#include "lab/lab.h"

#include <string>

namespace lab {

struct PlotRequest {
    int width = 800, height = 480;
    bool svg = false;
};

// The plot's format from the file's name (.png or .svg) and its size ("WxH"); false, with
// the reason, for any other.
bool ReadPlotRequest(const std::string& path, const std::string& size, PlotRequest& request,
                     std::string& error);

enum class Drawn { Yes, NoGnuplot, Failed };
// Draws the samples kept in `run` into the file `path` (checked to be non-empty afterwards
// when `checkSize`); says in one line on stderr why when it does not. A signal ends gnuplot
// at once, and the plot is then not drawn.
Drawn DrawPlot(const PlotRequest& request, const RunResult& run, const std::string& path,
               bool checkSize);

} // namespace lab
