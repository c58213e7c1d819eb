// SPDX-License-Identifier: MIT
// A state kept under bench/ (written by murvel-lab --save-state), read as murvel-lab reads
// it. A benchmark cannot run without its state, so the program stops with the reason.
#pragma once

#include "lab/lab.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

inline lab::State SavedState(const char* name) {
    const std::string path = std::string(MURVEL_BENCH_DIR) + "/" + name;
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const lab::StateOrError s = lab::ReadState(text.str());
    if (!s.state) {
        std::fprintf(stderr, "bench: %s: %s\n", path.c_str(), s.error.c_str());
        std::exit(1);
    }
    return *s.state;
}
