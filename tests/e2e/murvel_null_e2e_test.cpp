// SPDX-License-Identifier: MIT
// The whole program on the null display, the model for a new backend: it runs on a display
// that shows nothing, and what it asked of that display is its window's life, from the
// display's start to the window's close, when SIGTERM asks it to end.
#include "tests/e2e/processes_support.h"
#include "tests/e2e/window_watch_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace e2e {
namespace {

std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

bool StartsWith(const std::string& s, const std::string& head) {
    return s.compare(0, head.size(), head) == 0;
}

// The word after the call's name: the window's tag, in every call that has a window.
std::string TagOf(const std::string& line) {
    std::istringstream in(line);
    std::string call, tag;
    in >> call >> tag;
    return tag;
}

TEST(OnTheNullDisplay, TheProgramRunsWholeAndEndsOnSigtermWithExitCodeZero) {
    const std::string dir = std::string(MURVEL_E2E_ARTIFACTS) + "/" + TestName();
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string report = dir + "/null-display.log";
    SpawnOptions o;
    // No window system at all: the null display needs none.
    o.env = {{"MURVEL_DISPLAY", "null"},        {"MURVEL_NULL_LOG", report},
             {"DISPLAY", std::nullopt},         {"WAYLAND_DISPLAY", std::nullopt},
             {"MURVEL_DUMP_DIR", std::nullopt}, {"MURVEL_SCALE", std::nullopt}};
    o.log_path = dir + "/murvel.log";
    const pid_t program = Spawn({MURVEL_PROGRAM}, o);
    const auto presented = [&] {
        for (const std::string& line : Lines(report))
            if (StartsWith(line, "present "))
                return true;
        return false;
    };
    ASSERT_TRUE(PollUntil(presented, Seconds(30)))
        << "no present reported; murvel's log: " << LogTail(o.log_path);
    ASSERT_EQ(::kill(program, SIGTERM), 0);
    const auto e = WaitExit(program, Seconds(30));
    ASSERT_TRUE(e) << "still running 30 s after SIGTERM";
    EXPECT_TRUE(e->exited && e->code == 0) << e->Describe() << "\n" << LogTail(o.log_path);
    EXPECT_EQ(LogTail(o.log_path), "(empty log)");

    const std::vector<std::string> calls = Lines(report);
    ASSERT_GE(calls.size(), 5u);
    EXPECT_EQ(calls.front(), "init");
    ASSERT_TRUE(StartsWith(calls[1], "open_window ")) << calls[1];
    const std::string window = TagOf(calls[1]);
    // The client area the window was opened with is the surface every present shows.
    const size_t client_at = calls[1].find(" client ");
    ASSERT_NE(client_at, std::string::npos) << calls[1];
    const std::string client =
        calls[1].substr(client_at + 8, calls[1].find(' ', client_at + 8) - (client_at + 8));
    EXPECT_EQ(calls[2], "set_state " + window + " normal");
    int presents = 0;
    for (size_t i = 2; i < calls.size(); ++i) {
        EXPECT_EQ(TagOf(calls[i]), window) << "a call of another window: " << calls[i];
        if (StartsWith(calls[i], "present ")) {
            ++presents;
            EXPECT_NE(calls[i].find(" surface " + client + " "), std::string::npos) << calls[i];
        }
    }
    EXPECT_GE(presents, 1);
    // SIGTERM closes the window as the window manager's close does: hidden, then closed.
    EXPECT_EQ(calls[calls.size() - 2], "set_state " + window + " hidden");
    EXPECT_EQ(calls.back(), "close_window " + window);
}

} // namespace
} // namespace e2e
