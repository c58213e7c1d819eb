// SPDX-License-Identifier: MIT
// The display backends of this build. Each is one table of the interface the Win32 subset
// defines for its screens (display::Backend, platform/win32_subset/display.h), defined in a
// file of its own. A port copies display_null.cpp, the model, to a file of its own, fills
// its entries, declares its table here and lists it in kBackends (backends.cpp).
#pragma once

#include "platform/win32_subset/display.h"

namespace display {

extern const Backend kSdlBackend;      // display_sdl.cpp: windows on the desktop, by SDL 2
extern const Backend kHeadlessBackend; // display_headless.cpp: no screen, the tests' display
extern const Backend kNullBackend;     // display_null.cpp: shows nothing, the model for a port

} // namespace display
