// SPDX-License-Identifier: MIT
// What the headless display keeps: a record of each window, the queue of injected events,
// the wake-up, the screen and the clipboard. The display (display_headless.cpp) serves
// user32 from it; the tests' injection API (headless.h, headless_inject.cpp) feeds the queue
// and reads the records. One lock for everything here; tests inject from any thread.
#pragma once

#include "platform/win32_subset/display.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace headless::internal {

struct Window {
    uintptr_t tag = 0;
    std::string caption;
    display::WindowState state = display::WindowState::Hidden;
    int presents = 0;
};

struct State {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<display::Event> events;
    bool woken = false;
    SIZE screen{1024, 768};
    std::string clipboard;
    std::vector<std::unique_ptr<Window>> windows;
    std::string dump_dir;
    int dump_number = 0;
    // The keys held, as injected, for the characters of the keyboard.
    bool held[256] = {};
};

// The one record, made at its first use.
State& S();

// The open window of `tag`, or nullptr; with S().lock held.
Window* FindLocked(uintptr_t tag);

} // namespace headless::internal
