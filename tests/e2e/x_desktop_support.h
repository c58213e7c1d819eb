// SPDX-License-Identifier: MIT
// A desktop of its own for each test: an Xvfb server on a display number it picks itself,
// the openbox window manager on it, and the X tools a person's hands and eyes stand in for:
// xdotool to find windows, point, click and type, wmctrl to ask the window manager,
// xwininfo and xprop to measure, ImageMagick's import to take screenshots, setxkbmap for
// another keyboard layout and xclip for the clipboard.
#pragma once

#include "tests/e2e/picture_support.h"
#include "tests/e2e/processes_support.h"

#include <optional>
#include <string>
#include <vector>

namespace e2e {

// Where a top-level window is on the screen, in screen pixels.
struct WindowPlace {
    bool viewable = false;     // mapped, and not hidden by being minimised
    bool iconic = false;       // the window manager holds it minimised
    Rect client;               // the program's own window: its client area
    std::optional<Rect> frame; // with the window manager's decorations, once it has framed it
};

class Desktop {
  public:
    // Starts the server (`width` x `height`, 24-bit colour) and the window manager, keeping
    // their logs and the tools' in `dir`. An empty answer or why it failed. The server takes
    // the first free display number; on a machine whose users share the numbers out,
    // MURVEL_E2E_DISPLAYS=<first>-<last> keeps it to the first free one of that range.
    // Without `window_manager`, the server alone (for a compositor that shows its own
    // screen in one window of it).
    std::string Start(const std::string& dir, int width, int height, bool window_manager = true);
    // Ends the window manager and the server (and with the server, every client left).
    void Stop();
    // Ends the server alone, as when a display goes away under its clients.
    void EndServer();
    ~Desktop() { Stop(); }

    const std::string& display() const { return display_; }
    // The environment of a program shown on this desktop: its DISPLAY, and a home of its own
    // so that nothing of the user's settings comes in.
    EnvChanges Env() const;

    // Runs an X tool on this desktop; its errors go to tools.log.
    ToolResult Tool(const std::vector<std::string>& argv, Seconds limit = Seconds(60)) const;

    // The ids (as xdotool prints them) of the shown windows whose title matches the regular
    // expression.
    std::vector<std::string> FindWindows(const std::string& title_regex) const;
    std::optional<WindowPlace> Place(const std::string& window) const;
    std::string Title(const std::string& window) const;

    // The whole screen, as a person sees it; nothing when it could not be taken.
    std::optional<Picture> Screenshot() const;

    // Presses and releases the left button at a screen position, then moves the pointer out
    // of the way, so that it neither hovers over a control nor stands in a later screenshot.
    bool Click(int x, int y) const;
    // Keys by their X names ("End", "BackSpace", "alt+F4") to the focused window.
    bool Keys(const std::vector<std::string>& keys) const;
    // Text typed character by character into the focused window.
    bool Type(const std::string& text) const;

    // The keyboard layout of the server, by its XKB name ("us", "de", "fr"), as setxkbmap
    // sets it for a user; keys and typing go by it from then on.
    bool SetKeyboardLayout(const std::string& layout) const;
    // Offers `text` as the clipboard's content, through xclip, which holds it until another
    // client takes the clipboard (or the test ends); true once the clipboard reads back so.
    bool OfferClipboard(const std::string& text);

  private:
    std::string dir_;
    std::string display_;
    pid_t server_ = -1;
    pid_t wm_ = -1;
    pid_t clipboard_ = -1;
    int offers_ = 0;
};

} // namespace e2e
