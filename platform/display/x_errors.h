// SPDX-License-Identifier: MIT
// What the SDL display makes of an X protocol error. Xlib's own handler for one prints a
// few lines and calls exit(), whose static destructors would free the handle table, the
// device contexts and the back buffer under the worker still drawing a frame; so no error
// may reach it. An error on a window that the program has destroyed, or is destroying, is
// expected (a request already on its way, SDL's wake-up sent to a menu that has just
// closed) and is ignored. Any other one ends the program at once with one line.
#pragma once

#include <string>

namespace sdl_display {

// The X ids of our windows. A window is live from its creation until the program starts to
// destroy it; from then on it is gone for good (X never gives the id to another window of
// ours while the connection lasts). Any thread.
void NoteXWindowLive(unsigned long xid);
void NoteXWindowGoing(unsigned long xid);

// What a protocol error means: empty when it is to be ignored, otherwise the one line (no
// "murvel: " and no newline) that ends the program. `code` is the X error code (3 for
// BadWindow), `error_name` Xlib's text for it, `request` the failed request's major opcode.
std::string XErrorVerdict(unsigned long resource, int code, const std::string& error_name,
                          int request);

// The handler installed with XSetErrorHandler: ignores what XErrorVerdict ignores and
// otherwise prints its line and ends the process with _exit(1), every thread at once and
// nothing freed under the worker. Its arguments are Xlib's Display* and XErrorEvent*.
int OnXError(void* display, void* error);

} // namespace sdl_display
