// SPDX-License-Identifier: MIT
// The window program's command line, read before any window opens: it takes --help and
// --version, and nothing else.
#pragma once

#include <string>

struct CommandLineAnswer {
    bool run;         // no argument: the program opens its window
    int exitCode;     // otherwise it ends at once with this code (0, or 2 for a bad argument)
    bool error;       // the text goes where errors go (standard error; an error box)
    std::string text; // what it says, lines ended by '\n'
};

// What the arguments after the program's name ask for.
CommandLineAnswer ReadCommandLine(int argc, const char* const* argv);

// Says an answer's text: on standard output or standard error, or on Windows, where a GUI
// program has no console, in a message box.
void ShowCommandLineAnswer(const CommandLineAnswer& answer);
