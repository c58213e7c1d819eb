// SPDX-License-Identifier: MIT
#include "tests/e2e_wine/wine_session_support.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace e2e {
namespace {

// The loader of this build's word size: the 64-bit tests run the x86-64 program through
// wine64; their 32-bit build, inside the emulated i386 machine (scripts/guest), runs the
// i686 program through the 32-bit loader of Debian's wine32.
#if UINTPTR_MAX > 0xFFFFFFFFu
const char* const kWineLoader = "/usr/lib/wine/wine64";
const char* const kWineServer = "/usr/lib/wine/wineserver64";
const char* const kWinePackage = "wine64";
#else
const char* const kWineLoader = "/usr/lib/wine/wine";
const char* const kWineServer = "/usr/lib/wine/wineserver32";
const char* const kWinePackage = "wine32";
#endif

// Making a prefix takes half a minute on an idle machine; a loaded one may take several
// times that.
constexpr Seconds kBootLimit{240};

// Where the server for `prefix` listens. The server's folder is named after the prefix's
// device and inode, under /tmp/.wine-<uid>; Debian's Wine puts it in a folder of a random
// name instead, which it writes into the prefix's file "wineserver".
std::vector<std::string> ServerSockets(const std::string& prefix) {
    struct stat st {};
    if (stat(prefix.c_str(), &st) != 0)
        return {};
    char leaf[64];
    std::snprintf(leaf, sizeof leaf, "server-%llx-%llx", (unsigned long long)st.st_dev,
                  (unsigned long long)st.st_ino);
    std::vector<std::string> sockets{"/tmp/.wine-" + std::to_string(getuid()) + "/" + leaf +
                                     "/socket"};
    std::ifstream named(prefix + "/wineserver");
    std::string folder;
    if (named >> folder && folder.find('/') == std::string::npos)
        sockets.push_back("/tmp/" + folder + "/" + leaf + "/socket");
    return sockets;
}

} // namespace

std::string WineSession::Start(const Desktop& desktop, const std::string& prefix,
                               const std::string& dir) {
    desktop_ = &desktop;
    prefix_ = prefix;
    dir_ = dir;
    if (access(kWineLoader, X_OK) != 0)
        return std::string(kWineLoader) + " is missing (apt-get install " + kWinePackage + ")";
    wineserver_ = access(kWineServer, X_OK) == 0 ? kWineServer : "/usr/lib/wine/wineserver";
    // The server wants its prefix folder to be there; the first program fills it.
    std::error_code ec;
    fs::create_directories(prefix_, ec);
    if (ec)
        return "cannot make the prefix " + prefix_ + ": " + ec.message();

    // In the foreground (-f), so that it stays this process's child, and persistent (-p), so
    // that it does not end between one test's program and the next.
    const auto started = fs::file_time_type::clock::now() - std::chrono::seconds(1);
    SpawnOptions server;
    server.env = Env();
    server.log_path = dir_ + "/wineserver.log";
    server_ = Spawn({wineserver_, "-f", "-p"}, server);
    // The programs must find this server listening; else the first would start one of its
    // own and this one would find the prefix taken.
    bool listening = PollUntil(
        [&] {
            if (Ended(server_))
                return true;
            for (const std::string& socket : ServerSockets(prefix_)) {
                std::error_code e;
                if (fs::exists(socket, e) && fs::last_write_time(socket, e) >= started)
                    return true;
            }
            return false;
        },
        Seconds(30));
    if (auto e = Ended(server_)) {
        server_ = -1;
        return "the wineserver ended at start (" + e->Describe() + "); its log " + server.log_path +
               ":\n" + LogTail(server.log_path);
    }
    if (!listening)
        return "the wineserver for " + prefix_ + " did not listen in time";

    // The session's start: Wine makes the prefix if it is new and starts its services, so
    // that no test's program waits for them.
    const std::string boot_log = dir_ + "/wineboot.log";
    pid_t boot = Run({"wineboot"}, boot_log);
    auto booted = WaitExit(boot, kBootLimit);
    if (!booted) {
        End(boot);
        return "wineboot did not end within " + std::to_string(int(kBootLimit.count())) +
               " s; its log " + boot_log + ":\n" + LogTail(boot_log);
    }
    if (!booted->exited || booted->code != 0)
        return "wineboot failed (" + booted->Describe() + "); its log " + boot_log + ":\n" +
               LogTail(boot_log);
    return "";
}

void WineSession::Stop() {
    if (server_ <= 0)
        return;
    SpawnOptions kill;
    kill.env = Env();
    kill.log_path = dir_ + "/wineserver.log";
    RunTool({wineserver_, "-k"}, kill, Seconds(30));
    WaitExit(server_, Seconds(10));
    End(server_);
    server_ = -1;
}

EnvChanges WineSession::Env() const {
    EnvChanges env = desktop_ ? desktop_->Env() : EnvChanges{};
    env["WINEPREFIX"] = prefix_;
    env["WINEDEBUG"] = "-all";
    env["WINEDLLOVERRIDES"] = "mscoree,mshtml=";
    // The user's locale, from which Wine takes the one Windows programs see: "C", whose
    // decimal separator is the full stop the tests type, as for the Linux build.
    env["LC_ALL"] = "C";
    return env;
}

pid_t WineSession::Run(const std::vector<std::string>& argv, const std::string& log_path) const {
    std::vector<std::string> loader{kWineLoader};
    loader.insert(loader.end(), argv.begin(), argv.end());
    SpawnOptions o;
    o.env = Env();
    o.log_path = log_path;
    o.group = server_;
    return Spawn(loader, o);
}

std::map<std::string, std::string> WineSession::ReadKey(const std::string& key) const {
    SpawnOptions o;
    o.env = Env();
    o.log_path = dir_ + "/reg.log";
    o.group = server_;
    ToolResult r = RunTool({kWineLoader, "reg", "query", key}, o, Seconds(60));
    std::map<std::string, std::string> values;
    if (!r.ok())
        return values;
    // "    <name>    REG_SZ    <value>", one value a line, Windows line ends.
    std::regex line(R"(^ {4}(\S.*?) {4}REG_\w+ {4}(.*?)\r?$)");
    std::istringstream in(r.out);
    for (std::string text; std::getline(in, text);) {
        std::smatch m;
        if (std::regex_match(text, m, line))
            values[m[1]] = m[2];
    }
    return values;
}

} // namespace e2e
