// SPDX-License-Identifier: MIT
// The system clipboard, which is the display's: the SDL display hands it to the desktop, the
// headless one keeps it for the tests.
#include "platform/win32_subset/display.h"
#include "user32_ext.h"

bool w32::SetClipboardText(const std::string& text) {
    const display::Backend* b = display::Get();
    return b && b->set_clipboard(text);
}

std::string w32::GetClipboardText() {
    const display::Backend* b = display::Get();
    return b ? b->get_clipboard() : std::string();
}
