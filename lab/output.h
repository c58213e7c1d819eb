// SPDX-License-Identifier: MIT
// Where murvel-lab writes, and how. A regular file (or a name that does not exist yet) appears
// whole or not at all: it is written under an exclusive temporary name beside it, synced and
// renamed over it when complete, so that an interrupted or failed run leaves the file that
// was there before, or none. Anything else is never renamed over: standard output is
// written as a stream, a character device or a FIFO (and on Windows NUL and CON) in place.
// Every destination is looked at before the first step, so that a bad one changes nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace lab {

// The signal that ends the run (SIGINT, SIGTERM or SIGHUP), 0 while none came.
extern std::atomic<int> Interrupted;
void CatchInterruption();
// What the program exits with for the signal that came: 128 plus its number.
int InterruptedExitCode();

enum class Destination { Stream, InPlace, Replace };

struct OutputFile {
    std::string name;      // as the user gave it, for messages; empty for standard output
    std::string path;      // what is written: the file renamed over, or the one written in place
    std::string temporary; // a Replace's temporary file while it is written
    std::string identity;  // the same for two names of one file
    Destination kind = Destination::Stream;
    std::FILE* file = nullptr;
    int error = 0; // the first failure's errno
    // Sees every text written, where given (the provenance's count and hash).
    std::function<void(const std::string&)> written;
};

// Looks at `given` ("-" or empty: standard output) and decides how it is written; touches
// nothing. False, with the reason in `error`, for a destination that cannot be written.
bool Plan(OutputFile& out, const std::string& given, std::string& error);
// The identity of an input file, to be held against the outputs'; empty when there is none.
std::string IdentityOf(const std::string& path);

// Opens what Plan decided: the exclusive temporary file, or the file in place.
bool Open(OutputFile& out, std::string& error);
bool Write(OutputFile& out, const std::string& text);
// Flushes, syncs and renames into place; false, with the reason, when that fails (the
// temporary file is then removed). Sync and Commit are its two halves, so that several
// files are all written before any of them replaces what was there.
bool Finish(OutputFile& out, std::string& error);
bool Sync(OutputFile& out, std::string& error);
bool Commit(OutputFile& out, std::string& error);
// Closes and removes the temporary file: nothing is left of it.
void Abandon(OutputFile& out);
// The name for messages: the user's, or "standard output".
std::string Shown(const OutputFile& out);

bool IsTerminal(std::FILE* f);

// The processors this process may run on.
unsigned UsableProcessors();

} // namespace lab
