// SPDX-License-Identifier: MIT
#include "shell/command_line.h"

#ifdef _WIN32
#include "platform/winapi.h"
#endif

#include <cstdio>
#include <cstring>

namespace {

// Turns the program's arguments into an answer and, as a separate step, shows that answer's text
// to the user. Reading neither prints nor exits, so the caller has to act on the run flag and the
// exit code itself.
constexpr char Usage[] = "usage: murvel [--help | --version]";

} // namespace

CommandLineAnswer ReadCommandLine(int argc, const char* const* argv) {
    // The loop only notes these two; they are answered after it, so a bad argument anywhere wins:
    // "--help --bogus" ends with code 2, while "--version --help" gives the help.
    bool help = false, version = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            help = true;
        } else if (std::strcmp(argv[i], "--version") == 0) {
            version = true;
        } else {
            // Anything else is refused before it could be mistaken for a setting the
            // program has not got.
            return {false, 2, true,
                    std::string("murvel: unknown argument '") + argv[i] + "'; " + Usage + "\n"};
        }
    }
    if (help)
        return {false, 0, false,
                std::string(Usage) + "\n" +
                    "Opens a window on a gas of 24 square particles trapped under a heavy\n"
                    "piston; Reset, Go/Stop, Visible and the speed divisor drive it.\n"
                    "\n"
                    "  -h, --help  show this help and end\n"
                    "  --version   show the version and end\n"
                    "\n"
                    "The manual page murvel(1) tells the controls, the divisor's grammar, the\n"
                    "environment (MURVEL_SCALE, GDK_SCALE, MURVEL_DISPLAY) and the exit codes.\n"};
    if (version)
        return {false, 0, false, std::string("murvel ") + MURVEL_VERSION + "\n"};
    // Reached only when the loop met no argument, as with an argc of 1.
    return {true, 0, false, ""};
}

void ShowCommandLineAnswer(const CommandLineAnswer& answer) {
#ifdef _WIN32
    std::string text = answer.text;
    // Only the line ends at the very end go; those between the help's lines stay. The empty test
    // comes first because back() on an empty string is undefined.
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    MessageBoxA(nullptr, text.c_str(), "Murvel",
                MB_OK | (answer.error ? MB_ICONERROR : MB_ICONINFORMATION));
#else
    // fputs adds no line end of its own, so the text has to bring its own.
    std::fputs(answer.text.c_str(), answer.error ? stderr : stdout);
    std::fflush(answer.error ? stderr : stdout);
#endif
}
