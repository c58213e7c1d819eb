// SPDX-License-Identifier: MIT
// Files that appear whole or not at all: written under a temporary name beside the final
// one and renamed when complete, so that an interrupted or failed run leaves the file that
// was there before, or none.
#pragma once

#include <atomic>
#include <cstdio>
#include <string>

namespace lab {

// Set by Ctrl+C (SIGINT) or SIGTERM.
extern std::atomic<bool> Interrupted;
void CatchInterruption();

struct OutputFile {
    std::string path;      // the final name; empty for standard output
    std::string temporary; // where it is written meanwhile
    std::FILE* file = nullptr;
};

// Opens the temporary file for `path` ("-" or empty: standard output). False, with the
// reason in `error`, when it cannot be written.
bool Open(OutputFile& out, const std::string& path, std::string& error);
bool Write(OutputFile& out, const std::string& text);
// Closes and renames into place; false, with the reason, when that fails (the temporary
// is then removed).
bool Finish(OutputFile& out, std::string& error);
// Closes and removes the temporary file: nothing is left of it.
void Abandon(OutputFile& out);

bool IsTerminal(std::FILE* f);

} // namespace lab
