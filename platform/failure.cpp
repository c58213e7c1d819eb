// SPDX-License-Identifier: MIT
#include "platform/failure.h"

#include "platform/winapi.h"

#include <cstdio>

// Reports one line to the user; on Windows the call blocks until the message box is dismissed.
void ShowFailure(const char* line) {
#ifdef _WIN32
    OutputDebugStringA(line);
    OutputDebugStringA("\n");
    MessageBoxA(nullptr, line, "Murvel", MB_OK | MB_ICONERROR);
#else
    std::fprintf(stderr, "%s\n", line);
#endif
}
