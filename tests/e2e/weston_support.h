// SPDX-License-Identifier: MIT
// A Wayland desktop for a test: weston, Debian's reference compositor, on its X11 backend,
// which shows the compositor's screen in one window of a test's own Xvfb (and takes the
// pointer and the keyboard from there, so that xdotool drives it). Screenshots of that
// Xvfb are screenshots of the Wayland screen.
#pragma once

#include "tests/e2e/picture_support.h"
#include "tests/e2e/processes_support.h"
#include "tests/e2e/x_desktop_support.h"

#include <optional>
#include <string>

namespace e2e {

class Weston {
  public:
    // Starts weston on `desktop` (a server without a window manager), its screen of `width` x
    // `height` (for windows) at the server's top-left corner; its log and its runtime folder go to
    // `dir`. An empty answer or why it failed. At `scale`, the output's pixels are that many times
    // its size each way.
    std::string Start(const Desktop& desktop, const std::string& dir, int width, int height,
                      int scale = 1);
    void Stop();
    ~Weston() { Stop(); }

    // The environment of a program shown on this compositor through SDL's Wayland driver,
    // with no X server to fall back to.
    EnvChanges Env() const;
    // The compositor's process, for a test that stops it (SIGSTOP) to hold its clients.
    pid_t pid() const { return weston_; }

  private:
    pid_t weston_ = -1;
    std::string runtime_;
    EnvChanges env_;
};

// Where `want` is shown on `screen`: the top-left corner of a place that equals it pixel
// for pixel; nothing when there is none.
std::optional<Rect> FindPicture(const Picture& screen, const Picture& want);

} // namespace e2e
