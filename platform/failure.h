// SPDX-License-Identifier: MIT
// The one way the program tells its user that it cannot run.
#pragma once

// Shows `line`, one line without its newline: on Windows, where a GUI program has no
// console, in a message box and to the debugger (OutputDebugStringA); elsewhere on
// standard error.
void ShowFailure(const char* line);
