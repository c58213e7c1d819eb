// SPDX-License-Identifier: MIT
// The processes an end-to-end test starts: the X server, the window manager, the program and
// the X tools, each run directly (no shell between) in a process group of its own, so that
// everything it spawns goes with it. None outlives the test: they are ended when the test
// ends, when the test process is interrupted, and by the kernel when the test process dies.
// Processes that share helpers which must outlive each of them (the programs of one Wine
// session) join one group instead, and are ended one by one.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace e2e {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

// Variables to set (or, with no value, to remove) on top of the test's own environment.
using EnvChanges = std::map<std::string, std::optional<std::string>>;

struct SpawnOptions {
    EnvChanges env;
    // Standard output and error are appended here ("" for /dev/null).
    std::string log_path;
    // When not -1, this descriptor is handed to the child as its descriptor 3.
    int pass_fd = -1;
    // When not 0, the child joins the process group of this earlier child (its leader)
    // instead of leading a group of its own; ending it then ends only the child itself.
    pid_t group = 0;
};

// Starts argv[0] (looked up in PATH) and returns its pid. The child is recorded so that
// EndAll() and an interrupted test end it; a program that cannot be run exits with 127 and
// says why in its log.
pid_t Spawn(const std::vector<std::string>& argv, const SpawnOptions& options);

// How a process ended.
struct Exit {
    bool exited = false; // by exit(), with `code`
    int code = -1;
    int signal = 0; // killed by this signal
    std::string Describe() const;
};

// Waits until the child ends, for at most `limit`. Nothing when it is still running then.
std::optional<Exit> WaitExit(pid_t pid, Seconds limit);
// Whether the child has ended, without waiting (the answer is kept for WaitExit).
std::optional<Exit> Ended(pid_t pid);

// Ends the child's whole group (or the child alone, in a group it joined): SIGTERM, and
// SIGKILL for what is left after `grace`.
void End(pid_t pid, Seconds grace = Seconds(3));
// Ends every child still recorded, the last started first.
void EndAll();

// A tool run to its end with its standard output kept.
struct ToolResult {
    Exit exit;
    bool timed_out = false;
    std::string out;
    bool ok() const { return !timed_out && exit.exited && exit.code == 0; }
};
// Runs a tool to its end, for at most `limit` (it is killed after that).
ToolResult RunTool(const std::vector<std::string>& argv, const SpawnOptions& options,
                   Seconds limit = Seconds(60));

// Polls `condition` every `interval` until it holds or `limit` has passed; then the last
// answer. A machine under load is slow, so the limits callers give are generous: they bound
// a hang, they are not a measure of speed.
bool PollUntil(const std::function<bool()>& condition, Seconds limit,
               Seconds interval = Seconds(0.1));

void SleepFor(Seconds s);

std::string Join(const std::vector<std::string>& argv);

// The last 2000 characters of a process's log file, for a failure message: "(no log)" when
// there is none, "(empty log)" when it holds nothing.
std::string LogTail(const std::string& path);

} // namespace e2e
