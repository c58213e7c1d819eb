// SPDX-License-Identifier: MIT
// One Wine session for a whole test run: a prefix (the Windows "machine" Wine keeps in a
// folder, made once and kept between runs, since making one takes half a minute) and one
// persistent wineserver, shown on a test desktop.
//
// Everything Wine starts gets files for its output, never the test's own: Wine's helper
// processes (services.exe, explorer.exe and the like) outlive the program that started them
// and would hold CTest's pipes open, so that CTest waits for ever. The session's programs
// join the server's process group, so that the helpers one of them starts (the desktop
// process, explorer.exe, comes with the first window) outlive it for the next test; the
// others Wine puts in sessions of their own. All go when the server is told to end them,
// at Stop.
#pragma once

#include "tests/e2e/processes_support.h"
#include "tests/e2e/x_desktop_support.h"

#include <map>
#include <string>
#include <vector>

namespace e2e {

class WineSession {
  public:
    // Starts the server for `prefix` on `desktop` (making the prefix first when it has none
    // yet), keeping Wine's logs in `dir`. An empty answer or why it failed.
    std::string Start(const Desktop& desktop, const std::string& prefix, const std::string& dir);
    // Ends every Windows process of the session, then the server.
    void Stop();
    ~WineSession() { Stop(); }

    // The environment of a Windows program in this session: the desktop's, the prefix, and
    // Wine's debugging output off.
    EnvChanges Env() const;

    // Starts a Windows program through the loader of the test's own word size (wine64 for
    // the 64-bit tests, the 32-bit loader for their i386 build), its output into `log_path`. The
    // loader becomes the program itself: the pid is the program's, and so is its exit code.
    // Ending it ends the program alone.
    pid_t Run(const std::vector<std::string>& argv, const std::string& log_path) const;

    // The values of a registry key of the session's user, by name, as `reg query` lists
    // them ("HKCU\\Control Panel\\Colors"); empty when it cannot be read.
    std::map<std::string, std::string> ReadKey(const std::string& key) const;

  private:
    const Desktop* desktop_ = nullptr;
    std::string prefix_;
    std::string dir_;
    std::string wineserver_;
    pid_t server_ = -1;
};

} // namespace e2e
