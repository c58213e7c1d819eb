// SPDX-License-Identifier: MIT
// The records behind user32's handles and the window thread's state, shared by the user32
// source files only.
//
// Pixels: a top-level window's surface holds its client area only; the caption and frame are
// the display's to draw. Children draw into the part of that surface their client area
// covers. Every window keeps `origin` and `clip` (surface coordinates) so that GetDC is one
// lock, one handle lookup and one DC, on any thread.
#pragma once

#include "gdi32.h"
#include "handles.h"
#include "kernel32.h"
#include "surface.h"
#include "user32.h"
#include "user32_ext.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace w32::user {

struct Class {
    std::string name;
    HINSTANCE instance = nullptr; // nullptr for the built-in classes, found for every module
    UINT style = 0;
    WNDPROC proc = nullptr;
    HBRUSH background = nullptr;
    HICON icon = nullptr;
    HCURSOR cursor = nullptr;
    ATOM atom = 0;
    int windows = 0;
};

struct Window {
    HWND self = nullptr;
    Class* cls = nullptr;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    HWND parent = nullptr;
    std::vector<HWND> children; // creation order; the first is on top for hit-testing
    UINT_PTR id = 0;
    // The window and its client area, both in the parent's client coordinates (screen
    // coordinates for a top-level window).
    RECT rect{0, 0, 0, 0};
    RECT client{0, 0, 0, 0};
    std::string text;
    // WM_SIZE and WM_MOVE are owed until the window is first shown.
    bool need_size = true;
    bool destroying = false;
    // The update region, kept as its bounding rectangle in client coordinates.
    bool has_update = false;
    bool erase = false;
    RECT update{0, 0, 0, 0};

    // Written on the window thread with GdiLock held, read by GetDC on any thread under it.
    std::shared_ptr<Surface> surface;
    POINT origin{0, 0};          // client (0, 0) in surface pixels
    RECT clip{0, 0, 0, 0};       // the visible part of the client area, surface pixels
    RECT frame_clip{0, 0, 0, 0}; // the visible part of the whole window, surface pixels

    void* native = nullptr; // the display's window, top-level windows only

    // Kept for the built-in controls.
    HFONT font = nullptr;
    void* control_data = nullptr;
    void (*control_release)(void*) = nullptr;
};

// The live window behind a handle, or nullptr. Window thread only (other threads hold
// GdiLock and use the handle table themselves).
Window* Find(HWND hwnd);
// True on the thread that owns the windows, or on any thread while no window exists.
bool OnWindowThread();
// The window's procedure, called with the window thread's rules; 0 for a dead window.
LRESULT Send(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

// The top-level windows in creation order (user32_window.cpp).
const std::vector<HWND>& TopLevels();

// Classes (user32_class.cpp). The instance a class or window belongs to: 0 is the program's.
HINSTANCE ModuleInstance(HINSTANCE instance);
// The class a new window of `instance` gets for the name or atom: the module's own, or else
// a built-in one; nullptr for none.
Class* ClassForWindow(LPCSTR class_name, HINSTANCE instance);

// Geometry (user32_geometry.cpp).
// The caption and border a style gives a window, in pixels.
struct FrameMetrics {
    int caption = 0;
    int border = 0;
};
FrameMetrics FrameOf(DWORD style);
Window* Root(Window* w);
bool IsSelfOrDescendant(HWND ancestor, HWND hwnd);
int ClientWidth(const Window* w);
int ClientHeight(const Window* w);
// Recomputes origin and clips of the window and everything below it (takes GdiLock).
void UpdateClips(Window* w);

// Painting (user32_paint.cpp).
void Invalidate(Window* w, const RECT* rect, bool erase);
void ClearUpdates(Window* w);
// The first window, parent before children, that has an update region and matches `filter`.
HWND PaintCandidate(HWND filter);
// Presents every top-level surface that was drawn on since its last present.
void PresentDirty();
// The same, at most about once a display frame, for a window thread that never blocks.
void PresentIfDue();
// Milliseconds until a wanted present is due (0: now), or -1 when none is wanted.
int PresentDelay();
// Installed as every surface's on_write: asks the window thread to present.
void SurfaceWritten(void* context);

// Input from the display (user32_input.cpp).
struct QueuedInput {
    MSG msg{};
    // Keyboard and mouse input name their top-level window in msg.hwnd (the mouse with its
    // point in that window's client area). They are addressed when they are taken from the
    // queue, as Win32 addresses them: keys to the focus of that moment, so that keys typed
    // right behind a click go where the click put the focus; the mouse to the capture or
    // the window under the point, so that a click right behind another goes where the first
    // left the capture and the enabled windows.
    bool keyboard = false;
    bool mouse = false;
    // A WM_KEYDOWN's characters (Windows-1252), as the display reported them with the press.
    std::string typed;
};
struct InputState {
    std::deque<QueuedInput> queue;
    bool keys[256] = {};       // as the program has retrieved key messages
    bool async_keys[256] = {}; // as the display reported them
    unsigned buttons = 0;      // MK_ bits of the mouse buttons held
    bool alt_alone = false;    // Alt is down and no other key has been pressed since
    bool alt_typed[256] = {};  // pressed with Alt and typed a character: AltGr's keys
    // The last button press taken from the queue, for the double click.
    HWND last_click = nullptr;
    UINT last_click_message = 0;
    DWORD last_click_time = 0;
    POINT last_click_point{0, 0};
    // The last WM_KEYDOWN taken from the queue and the characters it typed, until
    // TranslateMessage posts them.
    MSG typed_key{};
    std::string typed;
};
InputState& Input();
// Moves pending display events into the input queue.
void PumpDisplay();
// The message a queued input is now, addressed by the windows as they are; false when its
// window is gone and the input with it.
bool Addressed(const QueuedInput& input, MSG* out);
// Called when an input message leaves the queue, with the characters a key press typed.
void Retrieved(const MSG& msg, std::string typed);
void DropInputFor(HWND hwnd);

// The windows that take the keyboard and the mouse ahead of the pointer (user32_focus.cpp).
struct InputTargets {
    HWND focus = nullptr;
    HWND capture = nullptr;
};
InputTargets& Targets();
// A window that goes away holds neither any longer.
void ForgetTargets(HWND hwnd);

// The clock of MSG.time, in milliseconds.
DWORD Tick();
POINT CursorPos();
void SetCursorPos(POINT p);

// Colours for the COLOR_x + 1 form of a class brush.
bool IsSysColorBrush(HBRUSH brush);

// The built-in classes' procedures (user32_button.cpp, user32_edit.cpp).
LRESULT CALLBACK ButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK EditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK MenuProc(HWND, UINT, WPARAM, LPARAM);

// A popup menu (user32_menu.cpp): its items, each a command with its text ('&' before the
// mnemonic) or, with an empty text, a separator. TrackMenu shows them at a screen point for
// `owner` and runs the menu's own loop until a command is chosen (its id) or the menu is
// closed (0), as TrackPopupMenu with TPM_RETURNCMD does.
struct MenuItem {
    std::string text;
    UINT id = 0;
    bool enabled = true;
};
UINT TrackMenu(HWND owner, POINT screen, const std::vector<MenuItem>& items);

} // namespace w32::user

namespace w32::user {

// Timers (user32_timer.cpp). The next due timer as a WM_TIMER, by the queue's filter rules.
bool FetchTimer(MSG* out, HWND filter, UINT lo, UINT hi, bool remove);
// Milliseconds until the next timer is due (0 if one is due), -1 when there is none.
int NextTimerWait();
// The shorter of two waits in that form (-1 waits for ever).
int SoonerWait(int a, int b);
// Whether a WM_TIMER's lParam is the procedure of that live timer, so that a forged message
// cannot make DispatchMessageA call an arbitrary address.
bool IsTimerProc(HWND hwnd, UINT_PTR id, TIMERPROC proc);

} // namespace w32::user
