// SPDX-License-Identifier: MIT
#include "x_errors.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace sdl_display {
namespace {

// The handler runs on whichever thread Xlib reads the error on: the window thread, or a
// worker whose wake-up SDL sends on a connection of its own. A plain mutex, never held
// across a call into Xlib, guards the two lists.
std::mutex g_lock;
std::vector<unsigned long> g_live;
std::vector<unsigned long> g_going;

bool Holds(const std::vector<unsigned long>& list, unsigned long xid) {
    return std::find(list.begin(), list.end(), xid) != list.end();
}

} // namespace

void NoteXWindowLive(unsigned long xid) {
    std::lock_guard<std::mutex> hold(g_lock);
    if (!Holds(g_live, xid))
        g_live.push_back(xid);
    g_going.erase(std::remove(g_going.begin(), g_going.end(), xid), g_going.end());
}

void NoteXWindowGoing(unsigned long xid) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_live.erase(std::remove(g_live.begin(), g_live.end(), xid), g_live.end());
    if (!Holds(g_going, xid))
        g_going.push_back(xid);
}

std::string XErrorVerdict(unsigned long resource, int code, const std::string& error_name,
                          int request) {
    bool live = false;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        if (Holds(g_going, resource))
            return "";
        live = Holds(g_live, resource);
    }
    char where[96];
    std::snprintf(where, sizeof where, " (%s on window 0x%lx, request %d)", error_name.c_str(),
                  resource, request);
    // A live window of ours that the server no longer knows was destroyed by someone else.
    if (live && (code == BadWindow || code == BadDrawable))
        return std::string("the window was destroyed by another program") + where;
    std::snprintf(where, sizeof where, " (%s on resource 0x%lx, request %d)", error_name.c_str(),
                  resource, request);
    return std::string("the X server refused a request of the program") + where;
}

int OnXError(void* display, void* error) {
    auto* x = static_cast<Display*>(display);
    const auto* e = static_cast<const XErrorEvent*>(error);
    char name[80] = "";
    if (x)
        XGetErrorText(x, e->error_code, name, sizeof name);
    // Xlib's text is the name and then its meaning in brackets ("BadWindow (invalid Window
    // parameter)"); the name is enough within the program's own brackets.
    if (char* space = std::strchr(name, ' '))
        *space = '\0';
    if (!name[0])
        std::snprintf(name, sizeof name, "error %d", int(e->error_code));
    const std::string line =
        XErrorVerdict(e->resourceid, int(e->error_code), name, int(e->request_code));
    if (line.empty())
        return 0;
    std::fprintf(stderr, "murvel: %s\n", line.c_str());
    std::fflush(stderr);
    _exit(1);
}

} // namespace sdl_display
