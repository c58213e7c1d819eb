// SPDX-License-Identifier: MIT
#include "platform/win32_subset/display.h"

#include <condition_variable>
#include <cstdlib>
#include <mutex>

namespace display {
namespace {

// Holds either a backend and an empty error, or a null backend and the reason.
struct Chosen {
    const Backend* backend = nullptr;
    std::string error;
};

// MURVEL_DISPLAY is read once: a program does not change its screen while it runs.
Chosen Choose() {
    Chosen c;
    const char* env = std::getenv("MURVEL_DISPLAY");
    // An empty variable counts as unset; both take the first backend in the list.
    const std::string name = env && *env ? env : Backends().front()->name;
    const Backend* b = FindBackend(name);
    if (!b) {
        std::string names;
        const auto all = Backends();
        // Joins the names as a sentence would: two give "a or b", three give "a, b or c".
        for (size_t i = 0; i < all.size(); ++i)
            names += (i == 0                ? ""
                      : i + 1 == all.size() ? " or "
                                            : ", ") +
                     std::string(all[i]->name);
        c.error = "unknown display \"" + name + "\" in MURVEL_DISPLAY (use " + names + ")";
    }
    if (b) {
        // Before the backend starts threads of its own (platform/display/stop_signals.cpp).
        WatchStopSignals();
        std::string why;
        // A backend that fails to open is not replaced by another; backend stays null and Wait and
        // Wake use the fallback.
        if (b->init(&why))
            c.backend = b;
        else
            c.error = std::string("cannot open the ") + b->name + " display: " + why;
    }
    return c;
}

const Chosen& Current() {
    // The static's initialisation runs once, even if several threads arrive together, so later
    // calls see the same choice or the same error.
    static const Chosen c = Choose();
    return c;
}

// Without a display the window thread still waits for posted messages.
struct Fallback {
    std::mutex lock;
    std::condition_variable changed;
    bool woken = false;
};

Fallback& fallback() {
    static Fallback f;
    return f;
}

} // namespace

const Backend* FindBackend(std::string_view name) {
    for (const Backend* b : Backends())
        if (name == b->name)
            return b;
    return nullptr;
}

const Backend* Get() {
    return Current().backend;
}
const std::string& OpenError() {
    return Current().error;
}

void Wait(int timeout_ms) {
    if (const Backend* b = Get()) {
        b->wait(timeout_ms);
        return;
    }
    Fallback& f = fallback();
    std::unique_lock<std::mutex> l(f.lock);
    // The predicate makes a Wake that came before the wait return at once, and sends a spurious
    // wake-up back to sleep.
    if (timeout_ms < 0)
        f.changed.wait(l, [&] { return f.woken; });
    else
        f.changed.wait_for(l, std::chrono::milliseconds(timeout_ms), [&] { return f.woken; });
    // Uses up the wake. Several Wake calls before one Wait merge into a single return.
    f.woken = false;
}

void Wake() {
    if (const Backend* b = Get()) {
        b->wake();
        return;
    }
    Fallback& f = fallback();
    {
        // Setting the flag under the lock keeps it from falling between a waiter's check and its
        // sleep, where the notification would be missed.
        std::lock_guard<std::mutex> l(f.lock);
        f.woken = true;
    }
    f.changed.notify_one();
}

} // namespace display
