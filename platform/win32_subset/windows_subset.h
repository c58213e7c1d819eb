// SPDX-License-Identifier: MIT
// The Win32 subset that Murvel runs on outside Windows: the types, the window system
// (user32), the drawing calls (gdi32) and threads and sleeps (kernel32).
#pragma once

#include "wintypes.h"
#include "kernel32.h"
#include "gdi32.h"
#include "user32.h"
