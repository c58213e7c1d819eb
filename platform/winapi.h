// SPDX-License-Identifier: MIT
// The one include for Win32. On Windows the toolchain's own API; everywhere else the
// program's own subset, which implements the same names with the same behaviour.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include "win32_subset/windows_subset.h"
#endif
