// SPDX-License-Identifier: MIT
// SIGTERM, SIGINT and SIGHUP close the program as the window manager's close does: the
// window thread is asked, through the same wake any thread may give it, and user32 turns the
// request into a close of each top-level window at its next look at the display. The window
// procedure then ends the worker before anything it uses goes away, and the program leaves
// its message loop as after any close.
//
// A signal handler may do almost nothing, and the window thread must not be interrupted in
// the middle of its work; so the signals are blocked in every thread, and one thread of
// their own waits for them (sigwait) and passes them on in plain code. A second one, while
// the first is still being answered, ends the process at once by the signal's default
// action, for a program that no longer listens. A signal the program was started with
// ignored (nohup's SIGHUP, a background job's SIGINT) stays ignored, and one that code in
// the process has given a handler of its own goes to that handler.
//
// A window thread that does not take the request within half a second is held somewhere it
// cannot come out of (inside the display library, waiting on a compositor that answers no
// more): the signal then ends the process by its default action too, as a second one would.
#include "platform/win32_subset/display.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include <pthread.h>

namespace display {
namespace {

std::atomic<bool> g_close_asked{false};
// Set once the watcher's wake for the request has returned: the window thread, which may
// end the program in answer, waits for it, so that the watcher is done with the display
// before anything of the display can be destroyed.
std::atomic<bool> g_wake_given{false};
// Set when the window thread takes the request.
std::atomic<bool> g_close_taken{false};
constexpr auto kTakeWithin = std::chrono::milliseconds(500);

// Delivers the signal to this thread as its present disposition says, and blocks it again.
void Deliver(int signal) {
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    raise(signal);
    pthread_sigmask(SIG_BLOCK, &one, nullptr);
}

// Whether the window thread takes the close request within kTakeWithin. A second signal in
// that time ends the process as ever, by its own default action.
bool Taken(const sigset_t& set) {
    const auto until = std::chrono::steady_clock::now() + kTakeWithin;
    while (!g_close_taken.load()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= until)
            return false;
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::min<std::chrono::steady_clock::duration>(until - now,
                                                          std::chrono::milliseconds(10)));
        timespec step{0, long(left.count())};
        siginfo_t info;
        const int second = sigtimedwait(&set, &info, &step);
        // A second stop signal ends the process at once (or goes to a handler of its own).
        if (second > 0)
            Deliver(second);
    }
    return true;
}

void AnswerSignals(sigset_t set) {
    bool answered = false;
    for (;;) {
        int signal = 0;
        if (sigwait(&set, &signal) != 0)
            continue;
        // A handler set since the watch began (a test harness's, a fuzzer's) is the one that
        // code asked for: it gets the signal as it would have without the watch.
        struct sigaction now {};
        if (sigaction(signal, nullptr, &now) == 0 && now.sa_handler != SIG_DFL) {
            Deliver(signal);
            continue;
        }
        if (!answered) {
            answered = true;
            g_close_asked.store(true);
            Wake();
            g_wake_given.store(true);
            if (!Taken(set))
                Deliver(signal);
            continue;
        }
        Deliver(signal);
    }
}

} // namespace

void WatchStopSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction now {};
        if (sigaction(signal, nullptr, &now) == 0 && now.sa_handler == SIG_IGN)
            continue;
        sigaddset(&set, signal);
    }
    // Blocked here, on the window thread, before the display or the program starts another
    // thread, so that every later thread inherits the mask and only the watcher takes them.
    if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0)
        return;
    std::thread(AnswerSignals, set).detach();
}

bool TakeCloseRequest() {
    if (!g_close_asked.exchange(false))
        return false;
    g_close_taken.store(true);
    while (!g_wake_given.load())
        std::this_thread::yield();
    return true;
}

} // namespace display
