// SPDX-License-Identifier: MIT
#include "shell/command_line.h"
#include "shell/program.h"

int main(int argc, char** argv) {
    const CommandLineAnswer answer = ReadCommandLine(argc, argv);
    if (!answer.run) {
        ShowCommandLineAnswer(answer);
        return answer.exitCode;
    }
    return MurvelMain();
}
