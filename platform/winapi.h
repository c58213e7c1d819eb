// SPDX-License-Identifier: MIT
// The one include for Win32. On Windows the toolchain's own API; everywhere else the
// program's own subset, which implements the same names with the same behaviour.
//
// On every host it also gives user32's rules for IntersectRect, UnionRect and IsRectEmpty
// inline (w32::rect), for the program's hot path that asks dozens of them a frame: the quick
// frame through the calls themselves costs 12% more (BM_RenderFrame, 780 ns against 696 ns
// on the subset), and more on Windows, where each is a call into user32.dll.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include "win32_subset/windows_subset.h"
#endif

#include "win32_subset/rect_rules.h"
