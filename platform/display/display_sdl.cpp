// SPDX-License-Identifier: MIT
// The SDL display: real top-level windows through SDL2 (X11 or Wayland).
//
// Threads. SDL is initialised and used on the window thread only (the thread that first
// asks for the display, which is the program's main thread); from other threads only
// wake() runs, and it calls nothing of SDL but SDL_PushEvent, which SDL makes safe there.
//
// Presenting. A window's pixels go to SDL's window surface, the plain X image SDL keeps for
// the window (the GPU path SDL would otherwise try is switched off: it costs a GL context to
// show a few changed rectangles). present() runs with GdiLock held, so it only copies the
// changed rectangle into that image; the image goes to the screen at the window thread's
// next poll or wait, with the lock free, so a worker blitting its next frame never waits for
// the X server. On Wayland SDL has no plain image, only the GPU path (ChooseWindowImage);
// on a high-DPI screen the picture is enlarged on its way to the screen (Enlarge).
//
// Waking. wake() pushes one SDL user event, and only when none is owed: a flag, set by the
// wake and cleared by the wait, stands for the pushed event, so a worker drawing thousands
// of frames between two waits adds one event to SDL's queue, not thousands. The pushed
// event makes SDL's wait return; poll_event drops it, so user32 never sees it as input.
#include "backends.h"
#include "sdl_events.h"
#include "sdl_scale.h"
#include "x_errors.h"

#include "platform/win32_subset/cp1252.h"

#include <SDL.h>
#include <SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_WAYLAND)
#include <wayland-client-core.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include <unistd.h>

namespace sdl_display {
namespace {

struct Window {
    uintptr_t tag = 0;
    SDL_Window* native = nullptr;
    Uint32 id = 0;
    display::WindowState state = display::WindowState::Hidden;
    // Where user32 wants the outer frame's top-left corner, and whether it is there yet.
    POINT frame_corner{0, 0};
    bool placed = false;
    // SDL's image of the window as present() last found it; a new one (SDL makes one when
    // the window's size changes) holds nothing yet and takes the whole surface.
    SDL_Surface* image = nullptr;
    // Copied into the window's image by present(), not yet sent to the screen (in the
    // program's pixels: the screen's are `scale` times as many each way).
    SDL_Rect pending{0, 0, 0, 0};
    // The program's picture as present() last copied it, kept when the window is shown
    // enlarged (see Enlarge).
    int scale = 1;
    int client_width = 0, client_height = 0;
    std::vector<uint32_t> picture;
    // The picture is kept (and enlarged, at a scale, into SDL's image) rather than copied
    // straight into SDL's image: at a scale, and on Wayland, where a menu is drawn over it.
    bool keeps_picture = false;
    // Where the client area's corner is on the screen as user32 has it (program pixels).
    POINT client_corner{0, 0};
    // A menu drawn within another window's image (see OpenWindow): no native window of its
    // own, its picture laid over the host's at `at` (host client pixels) while it is shown.
    Window* host = nullptr;
    POINT at{0, 0};
    bool shown = false;
};

// Window thread only, except the two atomics and g_wake_type (written once in Init, before
// any other thread can reach the backend: display::Get() returns only after Init).
std::vector<std::unique_ptr<Window>> g_windows;
std::deque<display::Event> g_ready;
Translation g_translation;
Uint32 g_wake_type = 0;
std::atomic<bool> g_woken{false};
// The scale windows are shown at, chosen once at Init: g_scale the part this backend draws
// (the window's size and the pointer in SDL's coordinates are that many times the
// program's), g_output_scale the part SDL's renderer adds on a scaled Wayland output.
int g_scale = 1;
int g_output_scale = 1;

Window* ById(Uint32 id) {
    for (auto& w : g_windows)
        if (w->id == id)
            return w.get();
    return nullptr;
}

// The window an SDL event names, if the event names one of ours.
Window* WindowOf(const SDL_Event& e) {
    switch (e.type) {
    case SDL_WINDOWEVENT:
        return ById(e.window.windowID);
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        return ById(e.key.windowID);
    case SDL_TEXTINPUT:
        return ById(e.text.windowID);
    case SDL_MOUSEMOTION:
        return ById(e.motion.windowID);
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        return ById(e.button.windowID);
    default:
        return nullptr;
    }
}

// ---- Scaling ---------------------------------------------------------------------------------
//
// On a high-DPI screen a window is shown `scale` times larger each way, every pixel of the
// program's picture as a block, as Windows shows a program that declares no DPI awareness.
// The program keeps its own pixels and coordinates: present() copies its picture as at
// scale 1 (into a copy of the window's own, so that GdiLock is held no longer than at scale
// 1), the enlarging happens outside the lock, on the way to the screen, and mouse positions
// are divided back.

// The part `r` (the program's pixels) of the window's picture, enlarged into SDL's image of
// the window; the rectangle of the image it filled.
// `offset` (the program's pixels) moves the part within the image: a menu's picture is laid
// over its host's image at its place.
SDL_Rect Enlarge(Window* w, SDL_Surface* image, const SDL_Rect& r, POINT offset = {0, 0}) {
    const int s = w->scale;
    SDL_Rect to{(r.x + offset.x) * s, (r.y + offset.y) * s, r.w * s, r.h * s};
    const SDL_Rect inside{0, 0, image->w, image->h};
    if (!SDL_IntersectRect(&to, &inside, &to))
        return SDL_Rect{0, 0, 0, 0};
    if (SDL_MUSTLOCK(image) && SDL_LockSurface(image) != 0)
        return SDL_Rect{0, 0, 0, 0};
    // One screen row at a time, in the picture's 0x00RRGGBB words, converted where the
    // image holds another format, and copied down for each of its `s` rows.
    std::vector<uint32_t> row(size_t(to.w));
    const bool same = image->format->format == SDL_PIXELFORMAT_RGB888;
    for (int y = to.y; y < to.y + to.h; ++y) {
        auto* line = static_cast<uint8_t*>(image->pixels) + size_t(y) * size_t(image->pitch) +
                     size_t(to.x) * image->format->BytesPerPixel;
        if (y > to.y && (y % s) != 0) {
            std::memcpy(line, line - image->pitch, size_t(to.w) * image->format->BytesPerPixel);
            continue;
        }
        const uint32_t* from =
            w->picture.data() + size_t(y / s - offset.y) * size_t(w->client_width);
        for (int x = 0; x < to.w; ++x)
            row[size_t(x)] = from[(to.x + x) / s - offset.x];
        if (same)
            std::memcpy(line, row.data(), size_t(to.w) * 4);
        else
            SDL_ConvertPixels(to.w, 1, SDL_PIXELFORMAT_RGB888, row.data(), to.w * 4,
                              image->format->format, line, image->pitch);
    }
    if (SDL_MUSTLOCK(image))
        SDL_UnlockSurface(image);
    return to;
}

// A mouse position on the screen, in the program's pixels: the block it falls in (rounded
// down, so that a position left of or above the window stays outside it).
int Shrink(int at, int scale) {
    return at >= 0 ? at / scale : -((-at + scale - 1) / scale);
}

void ShrinkMouse(display::Event* e, int scale) {
    if (scale == 1)
        return;
    switch (e->type) {
    case display::EventType::MouseDown:
    case display::EventType::MouseUp:
    case display::EventType::MouseMove:
        e->x = Shrink(e->x, scale);
        e->y = Shrink(e->y, scale);
        break;
    default:
        break;
    }
}

SDL_Rect PlaceOf(const Window* menu) {
    return SDL_Rect{menu->at.x, menu->at.y, menu->client_width, menu->client_height};
}

// Adds `r` (the program's pixels) to what the window sends to the screen next.
void AddPending(Window* w, const SDL_Rect& r) {
    if (r.w <= 0 || r.h <= 0)
        return;
    if (w->pending.w > 0 && w->pending.h > 0)
        SDL_UnionRect(&w->pending, &r, &w->pending);
    else
        w->pending = r;
}

// The shown menus drawn within `host`'s image over the part of it just enlarged, `shown`
// grown by what they cover.
void LayMenusOver(Window* host, SDL_Surface* image, SDL_Rect* shown) {
    for (auto& m : g_windows) {
        if (m->host != host || !m->shown)
            continue;
        const SDL_Rect place = PlaceOf(m.get());
        if (!SDL_HasIntersection(&place, &host->pending))
            continue;
        const SDL_Rect laid =
            Enlarge(m.get(), image, SDL_Rect{0, 0, m->client_width, m->client_height}, m->at);
        if (laid.w > 0 && laid.h > 0) {
            if (shown->w > 0 && shown->h > 0)
                SDL_UnionRect(shown, &laid, shown);
            else
                *shown = laid;
        }
    }
}

// Sends what present() copied to the screen; SDL waits for the X server here, which is why
// this runs outside present() and so outside GdiLock.
void ShowPending() {
    for (auto& w : g_windows) {
        if (!w->native || w->pending.w <= 0 || w->pending.h <= 0)
            continue;
        SDL_Rect shown = w->pending;
        if (w->keeps_picture) {
            SDL_Surface* image = SDL_GetWindowSurface(w->native);
            if (!image)
                continue;
            if (image != w->image) {
                w->image = image;
                w->pending = SDL_Rect{0, 0, w->client_width, w->client_height};
            }
            shown = Enlarge(w.get(), image, w->pending);
            LayMenusOver(w.get(), image, &shown);
        }
        if (shown.w > 0 && shown.h > 0)
            SDL_UpdateWindowSurfaceRects(w->native, &shown, 1);
        w->pending = SDL_Rect{0, 0, 0, 0};
    }
}

// The window system puts the frame where we ask for the window (SDL's position is the
// client area's, which the window manager's default gravity turns into the frame's corner),
// but a window manager may place the client area there instead; once the frame's size is
// known after the first show, the window is moved so that the frame's corner is the one
// user32 asked for.
void PlaceFrame(Window* w) {
    if (w->placed)
        return;
    w->placed = true;
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(w->native, &top, &left, &bottom, &right) != 0)
        return;
    int x = 0, y = 0;
    SDL_GetWindowPosition(w->native, &x, &y);
    int want_x = w->frame_corner.x + left, want_y = w->frame_corner.y + top;
    if (x != want_x || y != want_y)
        SDL_SetWindowPosition(w->native, want_x, want_y);
}

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string Utf8Caption(const char* caption) {
    return w32::text::Cp1252ToUtf8(caption ? caption : "");
}

// ---- Wayland ---------------------------------------------------------------------------------

// Why the compositor WAYLAND_DISPLAY names cannot be reached, found before libwayland is
// asked (it prints a complaint of its own beside the program's one line); "" when its socket
// is there. libwayland takes a relative name in XDG_RUNTIME_DIR, and "wayland-0" for none.
std::string WaylandSocketMissing() {
    std::string path = Environment("WAYLAND_DISPLAY");
    if (path.empty())
        path = "wayland-0";
    if (path[0] != '/') {
        const std::string runtime = Environment("XDG_RUNTIME_DIR");
        if (runtime.empty())
            return "cannot reach the Wayland compositor at WAYLAND_DISPLAY=" + path +
                   ": XDG_RUNTIME_DIR is not set";
        path = runtime + "/" + path;
    }
    std::error_code ec;
    if (!std::filesystem::is_socket(path, ec))
        return "cannot reach the Wayland compositor: no socket at " + path;
    return "";
}

bool OnWayland() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "wayland") == 0;
}

// SDL 2.26 has no window image of its own on Wayland: there a window surface is a texture
// drawn by one of SDL's renderers (through EGL, in shared memory where there is no GPU). The
// X server's plain image is the cheaper way to show a few changed rectangles, so the texture
// is switched off everywhere else; on Wayland it is the only way, and without it SDL gives
// no window surface, so nothing is ever attached to the window and it never shows.
void ChooseWindowImage() {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, OnWayland() ? "1" : "0");
    // Where SDL's renderer enlarges the window's texture (on a scaled Wayland output), each
    // pixel stays a block.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
}

// The scale of the first Wayland output: its own pixels (SDL's first display mode) against
// the size the compositor gives windows on it (the desktop mode); 0 off Wayland.
int WaylandOutputScale() {
    if (!OnWayland())
        return 0;
    SDL_DisplayMode desktop{}, native{};
    if (SDL_GetDesktopDisplayMode(0, &desktop) != 0 || SDL_GetDisplayMode(0, 0, &native) != 0 ||
        desktop.w <= 0)
        return 0;
    return std::max(1, int(std::lround(double(native.w) / desktop.w)));
}

// A window shown at `scale` on a Wayland output of `output` scale. The compositor enlarges
// every window by its output's scale; a window that asks for high DPI gets a buffer of the
// output's pixels instead, which SDL's renderer fills by enlarging the window's texture.
// So a scale that is a multiple of the output's is drawn here by scale / output and by
// SDL for the rest; any other is drawn here whole and enlarged once more by the compositor.
void SplitWaylandScale(int scale, int output) {
    if (output > 1 && scale % output == 0) {
        g_scale = scale / output;
        g_output_scale = output;
    }
}

// ---- The scale --------------------------------------------------------------------------------

// The X server's resource string (what xrdb loaded: Xft.dpi among others); "" elsewhere.
std::string XResources() {
    std::string out;
#if defined(SDL_VIDEO_DRIVER_X11)
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0)
        return out;
    if (Display* x = XOpenDisplay(nullptr)) {
        if (const char* resources = XResourceManagerString(x))
            out = resources;
        XCloseDisplay(x);
    }
#endif
    return out;
}

// The scale of every window, from what the desktop says (sdl_scale.h); false with a
// one-line reason for a MURVEL_SCALE that is no scale.
bool ChooseWindowScale(std::string* error) {
    const std::string murvel = Environment("MURVEL_SCALE"), gdk = Environment("GDK_SCALE");
    const std::string resources = XResources();
    ScaleSources from;
    from.murvel_scale = murvel.c_str();
    from.gdk_scale = gdk.c_str();
    from.x_resources = resources.c_str();
    from.wayland_output_scale = WaylandOutputScale();
    std::string held;
    g_scale = ChooseScale(from, error, &held);
    if (g_scale == 0)
        return false;
    if (!held.empty()) {
        std::fprintf(stderr, "murvel: %s\n", held.c_str());
        std::fflush(stderr);
    }
    SplitWaylandScale(g_scale, from.wayland_output_scale);
    return true;
}

#if defined(SDL_VIDEO_DRIVER_X11)
// Xlib calls this on the window thread when its connection to the X server breaks (the
// server ended, or the way to it, or the server closed this client's connection, as
// `xdotool windowkill` and xkill have it do). It must not return: Xlib would then end the
// process with exit(), whose static destructors would take the handle table, the device
// contexts and the back buffer from under the worker while it still draws a frame. The
// process ends here with _exit() instead, its threads all at once and nothing destroyed
// under any of them, after one line that says why: a server that still takes a new
// connection did not go away, it closed ours.
int DisplayLost(Display* x) {
    const char* name = XDisplayString(x);
    bool closed = false;
    if (Display* again = XOpenDisplay(name)) {
        XCloseDisplay(again);
        closed = true;
    }
    std::fprintf(stderr,
                 closed ? "murvel: the display was lost (the X server at %s closed the program's "
                          "connection; another program may have killed its window)\n"
                        : "murvel: the display was lost (the X server at %s went away)\n",
                 name);
    std::fflush(stderr);
    _exit(1);
}

int ProtocolError(Display* x, XErrorEvent* e) {
    return OnXError(x, e);
}

// The X window behind an SDL window; 0 off X11.
unsigned long XWindowOf(SDL_Window* native) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(native, &info) || info.subsystem != SDL_SYSWM_X11)
        return 0;
    return info.info.x11.window;
}
#else
unsigned long XWindowOf(SDL_Window*) {
    return 0;
}
#endif

#if defined(SDL_VIDEO_DRIVER_WAYLAND)
// The connection to the compositor, once a window has shown which it is; null off Wayland.
wl_display* g_wayland = nullptr;

// SDL tells of a broken connection to the compositor (it ended, or its socket went) only by
// an SDL_QUIT, and of a protocol error (the compositor refusing a request and closing the
// connection) by nothing at all: SDL then goes on polling a dead connection, round and round,
// and the program would run on with no window anywhere. The connection's own error says
// whether it broke; the window thread looks at every poll and wait, which costs a lock and
// the read of a number. It ends the process as DisplayLost does, and for the same reason.
void EndIfCompositorLost() {
    if (!g_wayland)
        return;
    const int error = wl_display_get_error(g_wayland);
    if (error == 0)
        return;
    // The window thread and the watch may both see it: one line, from the first.
    static std::atomic<bool> ending{false};
    if (ending.exchange(true))
        for (;;)
            pause();
    std::string name = Environment("WAYLAND_DISPLAY");
    if (name.empty())
        name = "wayland-0";
    const wl_interface* interface = nullptr;
    uint32_t id = 0;
    // A protocol error names the object it was on (a request that the compositor found
    // invalid is reported on wl_display itself); a connection that broke names none.
    const uint32_t code = wl_display_get_protocol_error(g_wayland, &interface, &id);
    if (interface)
        std::fprintf(stderr,
                     "murvel: the display was lost (the Wayland compositor at %s closed the "
                     "connection for a protocol error: %s@%u, error %u)\n",
                     name.c_str(), interface && interface->name ? interface->name : "?",
                     unsigned(id), unsigned(code));
    else
        std::fprintf(stderr,
                     "murvel: the display was lost (the Wayland compositor at %s went away)\n",
                     name.c_str());
    std::fflush(stderr);
    _exit(1);
}

// libwayland's own complaints ("wl_display@1: error 1: ...") would stand beside the
// program's one line; what they tell is in that line.
void QuietWayland(const char*, va_list) {}

void NoteWaylandConnection(SDL_Window* native) {
    if (g_wayland || !OnWayland())
        return;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(native, &info) || info.subsystem != SDL_SYSWM_WAYLAND)
        return;
    g_wayland = info.info.wl.display;
    // The window thread may be held inside SDL when the connection breaks: SDL 2.26 waits
    // for the compositor's answer to a new window in a loop that a broken connection never
    // ends, at a whole core. A thread of its own looks at the connection's error ten times a
    // second (a lock and a number, thread-safe in libwayland) and ends the program wherever
    // the window thread is.
    std::thread([] {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EndIfCompositorLost();
        }
    }).detach();
}
#else
void NoteWaylandConnection(SDL_Window*) {}
void EndIfCompositorLost() {}
#endif

// Where the display is an X server, its loss ends the program as DisplayLost says (on
// Wayland, EndIfCompositorLost does when SDL_QUIT comes), and its protocol errors go to
// OnXError (x_errors.h), never to Xlib's default handler, which calls exit(). Xlib keeps
// one handler of each kind for the process, so these hold for SDL's second connection too.
void WatchForLostDisplay() {
#if defined(SDL_VIDEO_DRIVER_X11)
    if (const char* driver = SDL_GetCurrentVideoDriver();
        driver && std::strcmp(driver, "x11") == 0) {
        XSetIOErrorHandler(DisplayLost);
        XSetErrorHandler(ProtocolError);
    }
#endif
}

// ---- The backend table ----------------------------------------------------------------------

bool Init(std::string* error) {
    // A MURVEL_SCALE that is no scale is said before any window system is tried.
    if (const std::string given = Environment("MURVEL_SCALE");
        !given.empty() && !ParseScale(given.c_str())) {
        ScaleSources from;
        from.murvel_scale = given.c_str();
        ChooseScale(from, error);
        return false;
    }
    // The stop signals close the window, for every display alike (stop_signals.cpp); SDL
    // would turn them into a quit event the program has no use for.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The click that activates a window goes on to the control under the pointer, as on
    // Win32; SDL on X11 would drop it.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // A desktop window among others: the screen saver keeps working and a compositor keeps
    // composing.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // A window system the environment names, never the console's frame buffer, and no
    // attempt at one that is not there (the Wayland library would print its own complaint
    // beside the program's one line). SDL_VIDEODRIVER, when set, decides instead.
    const std::string x = Environment("DISPLAY");
    std::string wayland = Environment("WAYLAND_DISPLAY");
    const std::string driver = Environment("SDL_VIDEODRIVER");
    const bool chosen = !driver.empty();
    if (chosen && driver == "wayland") {
        if (std::string why = WaylandSocketMissing(); !why.empty()) {
            *error = why;
            return false;
        }
    }
    if (!chosen) {
        if (x.empty() && wayland.empty()) {
            *error = "no window system to show it on (DISPLAY is not set)";
            return false;
        }
        std::string wayland_missing;
        if (!wayland.empty())
            wayland_missing = WaylandSocketMissing();
        if (!wayland_missing.empty()) {
            if (x.empty()) {
                *error = wayland_missing;
                return false;
            }
            wayland.clear(); // X alone, and no complaint from libwayland
        }
        SDL_SetHint(SDL_HINT_VIDEODRIVER, x.empty()         ? "wayland"
                                          : wayland.empty() ? "x11"
                                                            : "x11,wayland");
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (chosen)
            *error = SDL_GetError();
        else if (!x.empty())
            *error = "cannot reach the X server at DISPLAY=" + x;
        else
            *error = "cannot reach the Wayland compositor at WAYLAND_DISPLAY=" + wayland;
        return false;
    }
    WatchForLostDisplay();
#if defined(SDL_VIDEO_DRIVER_WAYLAND)
    if (OnWayland())
        wl_log_set_handler_client(QuietWayland);
#endif
    g_wake_type = SDL_RegisterEvents(1);
    if (g_wake_type == Uint32(-1)) {
        *error = "SDL has no event type left for waking the window thread";
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    ChooseWindowImage();
    if (!ChooseWindowScale(error)) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    return true;
}

// The frame's buttons. SDL asks an X window manager only for a border and a title, and a
// window of a fixed size still gets a maximise button that does nothing; the main window has
// a minimise and a close button only. The Motif hints (the flags, functions and decorations
// words of _MOTIF_WM_HINTS) are what X window managers read for that.
void KeepToMinimiseAndClose(SDL_Window* native) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(native, &info) || info.subsystem != SDL_SYSWM_X11)
        return;
    Display* x = info.info.x11.display;
    const Atom hints = XInternAtom(x, "_MOTIF_WM_HINTS", False);
    enum : unsigned long { Functions = 1, Decorations = 2 };
    enum : unsigned long { Move = 4, Minimise = 8, Close = 32 };
    enum : unsigned long { Border = 2, Title = 8, Menu = 16, MinimiseButton = 32 };
    const unsigned long value[5] = {Functions | Decorations, Move | Minimise | Close,
                                    Border | Title | Menu | MinimiseButton, 0, 0};
    XChangeProperty(x, info.info.x11.window, hints, hints, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(value), 5);
    XFlush(x);
#else
    (void)native;
#endif
}

// The window's icon in all its sizes for X: SDL hands X only the one picture it is given,
// which docks and Alt+Tab would enlarge. _NET_WM_ICON holds any number of pictures, each as
// its width, its height and its ARGB pixels, one CARDINAL (a long in Xlib's hands) each.
void HandAllIconSizesToX(SDL_Window* native, const w32::IconImage& icon) {
#if defined(SDL_VIDEO_DRIVER_X11)
    if (icon.larger.empty())
        return;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(native, &info) || info.subsystem != SDL_SYSWM_X11)
        return;
    std::vector<unsigned long> value;
    auto add = [&](const w32::IconImage& image) {
        if (image.argb.size() != size_t(image.width) * size_t(image.height))
            return;
        value.push_back(static_cast<unsigned long>(image.width));
        value.push_back(static_cast<unsigned long>(image.height));
        value.insert(value.end(), image.argb.begin(), image.argb.end());
    };
    add(icon);
    for (const w32::IconImage& image : icon.larger)
        add(image);
    Display* x = info.info.x11.display;
    const Atom property = XInternAtom(x, "_NET_WM_ICON", False);
    XChangeProperty(x, info.info.x11.window, property, XInternAtom(x, "CARDINAL", False), 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(value.data()),
                    int(value.size()));
    XFlush(x);
#else
    (void)native;
    (void)icon;
#endif
}

// A menu on Wayland. SDL 2.26 makes a popup window there as an xdg_popup that the compositor
// refuses (invalid arguments for get_popup: it gives no positioner size, parent or serial
// that the protocol needs) and closes the connection for; and a window of its own at the
// menu's place is not possible on Wayland, where a program places none of its windows. So
// the menu is drawn within the main window's image instead, as user32 draws every control:
// its picture over the main window's, at its place relative to the main window's client
// area as user32 has both on its screen. Its input comes from the main window, as user32's
// menu loop takes all input, wherever it points, while the menu is open; a menu is clipped
// to the main window. Null when there is no window to draw it within.
void* OpenMenuWithin(uintptr_t tag, RECT frame, int client_width, int client_height) {
    Window* host = nullptr;
    for (auto& w : g_windows)
        if (w->native && !host)
            host = w.get();
    if (!host)
        return nullptr;
    auto m = std::make_unique<Window>();
    m->tag = tag;
    m->host = host;
    m->scale = host->scale;
    m->client_width = std::max(client_width, 1);
    m->client_height = std::max(client_height, 1);
    m->client_corner = POINT{frame.left, frame.top};
    m->at = POINT{frame.left - host->client_corner.x, frame.top - host->client_corner.y};
    m->keeps_picture = true;
    m->picture.assign(size_t(m->client_width) * size_t(m->client_height), 0);
    g_windows.push_back(std::move(m));
    return g_windows.back().get();
}

void* OpenWindow(uintptr_t tag, RECT frame, int client_width, int client_height,
                 const char* caption, const w32::IconImage* icon) {
    // Created hidden (user32 shows it) and of a fixed size: no resizing, so no maximising. A
    // window whose frame is its client area has no caption or border (a popup menu): the
    // window manager draws none, keeps it above the others and out of the task bar. At a
    // scale, the window is that much larger, and where user32 puts it (in the program's
    // pixels) is that much further from the screen's corner.
    const int s = g_scale;
    const bool popup =
        frame.right - frame.left == client_width && frame.bottom - frame.top == client_height;
    if (popup && OnWayland())
        if (void* menu = OpenMenuWithin(tag, frame, client_width, client_height))
            return menu;
    Uint32 flags = SDL_WINDOW_HIDDEN | (g_output_scale > 1 ? SDL_WINDOW_ALLOW_HIGHDPI : 0);
    if (popup)
        flags |= SDL_WINDOW_BORDERLESS | SDL_WINDOW_POPUP_MENU | SDL_WINDOW_ALWAYS_ON_TOP |
                 SDL_WINDOW_SKIP_TASKBAR;
    SDL_Window* native =
        SDL_CreateWindow(Utf8Caption(caption).c_str(), frame.left * s, frame.top * s,
                         std::max(client_width, 1) * s, std::max(client_height, 1) * s, flags);
    if (!native)
        return nullptr;
    if (unsigned long xid = XWindowOf(native))
        NoteXWindowLive(xid);
    NoteWaylandConnection(native);
    KeepToMinimiseAndClose(native);
    if (icon && icon->width > 0 && icon->height > 0 &&
        icon->argb.size() == size_t(icon->width) * size_t(icon->height)) {
        // SDL copies the picture into the window's icon; the surface only lends it.
        SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<uint32_t*>(icon->argb.data()), icon->width, icon->height, 32,
            icon->width * 4, SDL_PIXELFORMAT_ARGB8888);
        if (picture) {
            SDL_SetWindowIcon(native, picture);
            SDL_FreeSurface(picture);
        }
        HandAllIconSizesToX(native, *icon);
    }
    auto w = std::make_unique<Window>();
    w->tag = tag;
    w->native = native;
    w->id = SDL_GetWindowID(native);
    w->frame_corner = POINT{frame.left * s, frame.top * s};
    w->scale = s;
    w->client_width = std::max(client_width, 1);
    w->client_height = std::max(client_height, 1);
    // user32's frame: a border the same all round, and the caption above the client area.
    const int border = (frame.right - frame.left - w->client_width) / 2;
    w->client_corner = POINT{frame.left + border, frame.bottom - border - w->client_height};
    w->keeps_picture = s > 1 || OnWayland();
    if (w->keeps_picture)
        w->picture.assign(size_t(w->client_width) * size_t(w->client_height), 0);
    // The window's image is made now, so that the first present only copies.
    w->image = SDL_GetWindowSurface(native);
    g_windows.push_back(std::move(w));
    return g_windows.back().get();
}

void CloseWindow(void* window) {
    auto* w = static_cast<Window*>(window);
    if (!w->native) {
        // A menu within its host: the host's own picture is shown again where it lay.
        if (w->host && w->shown)
            AddPending(w->host, PlaceOf(w));
    } else {
        for (auto& m : g_windows)
            if (m->host == w)
                m->host = nullptr;
    }
    auto drop = [&] {
        g_windows.erase(std::remove_if(g_windows.begin(), g_windows.end(),
                                       [&](auto& p) { return p.get() == w; }),
                        g_windows.end());
    };
    if (!w->native) {
        drop();
        return;
    }
    // From here on an error on the window is one of a request already on its way (SDL's
    // wake-up among them), not a fault.
    if (unsigned long xid = XWindowOf(w->native))
        NoteXWindowGoing(xid);
    SDL_DestroyWindow(w->native);
    // Its events still in SDL's queue name a window SDL no longer has and are dropped.
    drop();
}

void SetCaption(void* window, const char* caption) {
    if (!static_cast<Window*>(window)->native)
        return;
    SDL_SetWindowTitle(static_cast<Window*>(window)->native, Utf8Caption(caption).c_str());
}

// Does nothing when the window is already in the state asked for. A minimise or restore
// from the window manager records the new state as its event is translated, and user32
// answers the event with ShowWindow, which comes here: asking SDL for that state again
// would make SDL report it once more, and user32 would answer that report too.
void SetState(void* window, display::WindowState state) {
    auto* w = static_cast<Window*>(window);
    if (w->state == state)
        return;
    display::WindowState was = w->state;
    w->state = state;
    if (!w->native) {
        w->shown = state == display::WindowState::Normal;
        if (w->host)
            AddPending(w->host, PlaceOf(w));
        return;
    }
    switch (state) {
    case display::WindowState::Hidden:
        SDL_HideWindow(w->native);
        break;
    case display::WindowState::Normal:
        if (was == display::WindowState::Hidden) {
            SDL_ShowWindow(w->native);
            PlaceFrame(w);
        } else {
            SDL_RestoreWindow(w->native);
        }
        break;
    case display::WindowState::Minimized:
        if (was == display::WindowState::Hidden)
            SDL_ShowWindow(w->native);
        SDL_MinimizeWindow(w->native);
        break;
    }
}

// Enlarged, the window's picture is copied into the window's own copy of it; ShowPending
// enlarges it into SDL's image.
void PresentToCopy(Window* w, const w32::Surface& surface, const RECT& changed) {
    const RECT both{0, 0, std::min(surface.width, w->client_width),
                    std::min(surface.height, w->client_height)};
    RECT part;
    if (!IntersectRect(&part, &changed, &both))
        return;
    const int width = part.right - part.left;
    for (int y = part.top; y < part.bottom; ++y)
        std::memcpy(w->picture.data() + size_t(y) * size_t(w->client_width) + part.left,
                    surface.pixels.data() + size_t(y) * size_t(surface.width) + part.left,
                    size_t(width) * 4);
    SDL_Rect r{part.left, part.top, width, part.bottom - part.top};
    if (w->pending.w > 0 && w->pending.h > 0)
        SDL_UnionRect(&w->pending, &r, &w->pending);
    else
        w->pending = r;
}

void Present(void* window, const w32::Surface& surface, const RECT& changed) {
    auto* w = static_cast<Window*>(window);
    if (w->keeps_picture) {
        PresentToCopy(w, surface, changed);
        // A menu's change is shown through its host.
        if (!w->native && w->host && w->shown && w->pending.w > 0) {
            SDL_Rect r = w->pending;
            r.x += w->at.x;
            r.y += w->at.y;
            AddPending(w->host, r);
            w->pending = SDL_Rect{0, 0, 0, 0};
        }
        return;
    }
    SDL_Surface* image = SDL_GetWindowSurface(w->native);
    if (!image)
        return;
    RECT area = changed;
    if (image != w->image) {
        w->image = image;
        area = RECT{0, 0, surface.width, surface.height};
    }
    // Only what both the surface and SDL's image of the window hold.
    const RECT both{0, 0, std::min(surface.width, image->w), std::min(surface.height, image->h)};
    RECT part;
    if (!IntersectRect(&part, &area, &both))
        return;
    const int left = part.left, top = part.top, right = part.right, bottom = part.bottom;
    if (SDL_MUSTLOCK(image) && SDL_LockSurface(image) != 0)
        return;
    const uint32_t* from = surface.pixels.data() + size_t(top) * size_t(surface.width) + left;
    auto* to = static_cast<uint8_t*>(image->pixels) + size_t(top) * size_t(image->pitch) +
               size_t(left) * image->format->BytesPerPixel;
    const int width = right - left, height = bottom - top;
    if (image->format->format == SDL_PIXELFORMAT_RGB888) {
        // The X server's usual 24-bit image holds 0x00RRGGBB words, as the surface does.
        for (int y = 0; y < height; ++y)
            std::memcpy(to + size_t(y) * size_t(image->pitch),
                        from + size_t(y) * size_t(surface.width), size_t(width) * 4);
    } else {
        SDL_ConvertPixels(width, height, SDL_PIXELFORMAT_RGB888, from, surface.width * 4,
                          image->format->format, to, image->pitch);
    }
    if (SDL_MUSTLOCK(image))
        SDL_UnlockSurface(image);
    SDL_Rect r{left, top, width, height};
    if (w->pending.w > 0 && w->pending.h > 0)
        SDL_UnionRect(&w->pending, &r, &w->pending);
    else
        w->pending = r;
}

bool PollEvent(display::Event* out) {
    EndIfCompositorLost();
    ShowPending();
    SDL_Event e;
    while (g_ready.empty() && SDL_PollEvent(&e)) {
        // A wake has done its work once SDL's wait returned; it is no input, and it must
        // not part a key press from its text.
        if (e.type == g_wake_type)
            continue;
        if (e.type == SDL_QUIT) {
            EndIfCompositorLost();
            continue;
        }
        Window* w = WindowOf(e);
        Target target;
        if (w) {
            target.tag = w->tag;
            target.state = &w->state;
        }
        const size_t before = g_ready.size();
        Translate(e, target, &g_translation, &g_ready);
        if (w)
            for (size_t i = before; i < g_ready.size(); ++i)
                ShrinkMouse(&g_ready[i], w->scale);
    }
    if (g_ready.empty())
        return false;
    *out = g_ready.front();
    g_ready.pop_front();
    return true;
}

void Wait(int timeout_ms) {
    ShowPending();
    if (!g_ready.empty())
        return;
    // A wake since the last wait: its event may still be in the queue (SDL's wait would
    // return for it at once) or be on its way; either way there is no waiting to do.
    if (g_woken.exchange(false))
        return;
    // Peeks only: a native event stays in SDL's queue for poll_event.
    SDL_WaitEventTimeout(nullptr, timeout_ms < 0 ? -1 : timeout_ms);
    EndIfCompositorLost();
    // Every wake up to here has been seen by this return; the next one pushes a new event.
    g_woken.store(false);
}

void Wake() {
    if (g_woken.exchange(true))
        return; // its event is queued and the wait has not returned for it yet
    SDL_Event e{};
    e.type = g_wake_type;
    SDL_PushEvent(&e);
}

// The whole first screen, panels included, as Win32's SM_CXSCREEN and SM_CYSCREEN give it:
// the window is centred on that, wherever a desktop keeps its panels.
// At a scale, the program sees the screen in its own pixels, as Windows shows a program
// that declares no DPI awareness a screen of so many fewer pixels.
SIZE ScreenSize() {
    SDL_Rect r{0, 0, 0, 0};
    if (SDL_GetDisplayBounds(0, &r) == 0 && r.w > 0 && r.h > 0)
        return SIZE{r.w / g_scale, r.h / g_scale};
    SDL_DisplayMode mode{};
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0)
        return SIZE{mode.w / g_scale, mode.h / g_scale};
    return SIZE{1024, 768};
}

// user32 hands the clipboard over in UTF-8 (the edit control converts from and to the
// program's Windows-1252), which is what SDL's clipboard holds.
bool SetClipboardText(const std::string& text) {
    return SDL_SetClipboardText(text.c_str()) == 0;
}

std::string GetClipboardText() {
    char* text = SDL_GetClipboardText();
    std::string out = text ? text : "";
    SDL_free(text);
    return out;
}

} // namespace
} // namespace sdl_display

namespace display {
const Backend kSdlBackend = {
    .name = "sdl",
    .init = &sdl_display::Init,
    .open_window = &sdl_display::OpenWindow,
    .close_window = &sdl_display::CloseWindow,
    .set_caption = &sdl_display::SetCaption,
    .set_state = &sdl_display::SetState,
    .present = &sdl_display::Present,
    .poll_event = &sdl_display::PollEvent,
    .wait = &sdl_display::Wait,
    .wake = &sdl_display::Wake,
    .screen_size = &sdl_display::ScreenSize,
    .set_clipboard = &sdl_display::SetClipboardText,
    .get_clipboard = &sdl_display::GetClipboardText,
};
} // namespace display
