// SPDX-License-Identifier: MIT
#include "tests/e2e/x_desktop_support.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace e2e {
namespace {

// Generous: the server and the window manager start in well under a second on an idle
// machine, but a loaded one may take many times that.
constexpr Seconds kStartLimit{60};

// The display number Xvfb writes to its -displayfd once it accepts clients; "" when it
// ended or stayed silent.
std::string ReadDisplayNumber(int fd, Seconds limit) {
    std::string got;
    auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        int n = poll(&p, 1, 200);
        if (n < 0 && errno != EINTR)
            return "";
        if (n <= 0)
            continue;
        char c;
        ssize_t r = read(fd, &c, 1);
        if (r <= 0)
            return ""; // the server ended without naming a display
        if (c == '\n')
            return got;
        got += c;
    }
    return "";
}

// "Label:   123" from xwininfo's report.
std::optional<int> Field(const std::string& report, const std::string& label) {
    std::smatch m;
    std::regex re(label + R"(:\s*(-?\d+))");
    if (!std::regex_search(report, m, re))
        return std::nullopt;
    return std::stoi(m[1]);
}

struct DisplayRange {
    int first, last;
};

// MURVEL_E2E_DISPLAYS=<first>-<last>: the display numbers the tests may take.
std::optional<DisplayRange> DisplaysGiven() {
    const char* given = std::getenv("MURVEL_E2E_DISPLAYS");
    int first, last;
    if (!given || std::sscanf(given, "%d-%d", &first, &last) != 2 || first < 0 || first > last)
        return std::nullopt;
    return DisplayRange{first, last};
}

} // namespace

std::string Desktop::Start(const std::string& dir, int width, int height, bool window_manager) {
    dir_ = dir;
    fs::create_directories(dir_ + "/home");

    // -displayfd: the server names its display number once it is ready for clients, so no
    // wait is needed; without a number given it takes the first free one itself. -s 0: no
    // screen saver blanks the screen in a long wait between screenshots.
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const std::vector<std::string> argv{"Xvfb",     "-displayfd", "3",         "-screen",
                                        "0",        screen,       "-nolisten", "tcp",
                                        "-noreset", "-s",         "0"};
    std::vector<std::string> candidates{""};
    if (auto displays = DisplaysGiven()) {
        candidates.clear();
        for (int n = displays->first; n <= displays->last; ++n) {
            std::error_code ec;
            if (!fs::exists("/tmp/.X" + std::to_string(n) + "-lock", ec) &&
                !fs::exists("/tmp/.X11-unix/X" + std::to_string(n), ec))
                candidates.push_back(":" + std::to_string(n));
        }
        if (candidates.empty())
            return "no free X display from :" + std::to_string(displays->first) +
                   " to :" + std::to_string(displays->last);
    }

    SpawnOptions server;
    server.log_path = dir_ + "/xvfb.log";
    std::string number;
    for (const std::string& candidate : candidates) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return "no pipe for Xvfb's display number";
        server.pass_fd = fds[1];
        std::vector<std::string> run = argv;
        if (!candidate.empty())
            run.insert(run.begin() + 1, candidate);
        server_ = Spawn(run, server);
        close(fds[1]);
        number = ReadDisplayNumber(fds[0], kStartLimit);
        close(fds[0]);
        if (!number.empty())
            break;
        // Someone took the number since it was looked at, or the server cannot start at all.
        auto e = WaitExit(server_, Seconds(5));
        if (candidate == candidates.back())
            return "Xvfb did not start (" + (e ? e->Describe() : std::string("no display named")) +
                   "); its log " + server.log_path + ":\n" + LogTail(server.log_path);
        End(server_);
    }
    display_ = ":" + number;
    if (!window_manager)
        return "";

    SpawnOptions wm;
    wm.env = Env();
    wm.log_path = dir_ + "/openbox.log";
    wm_ = Spawn({"openbox", "--sm-disable"}, wm);
    // The window manager is in charge once it announces itself to the clients.
    bool up = PollUntil(
        [&] {
            return Ended(wm_) || Tool({"wmctrl", "-m"}, Seconds(10)).ok();
        },
        kStartLimit);
    if (auto e = Ended(wm_))
        return "openbox ended at start (" + e->Describe() + "); its log " + wm.log_path + ":\n" +
               LogTail(wm.log_path);
    if (!up)
        return "openbox did not take charge of " + display_ + " in time";
    return "";
}

void Desktop::Stop() {
    End(clipboard_);
    End(wm_);
    End(server_);
    clipboard_ = wm_ = server_ = -1;
}

void Desktop::EndServer() {
    End(server_);
    server_ = -1;
}

EnvChanges Desktop::Env() const {
    const std::string home = dir_ + "/home";
    return {{"DISPLAY", display_},
            {"HOME", home},
            {"XDG_CONFIG_HOME", home + "/.config"},
            {"XDG_CACHE_HOME", home + "/.cache"},
            {"XDG_DATA_HOME", home + "/.local/share"},
            {"XAUTHORITY", std::nullopt}};
}

ToolResult Desktop::Tool(const std::vector<std::string>& argv, Seconds limit) const {
    SpawnOptions o;
    o.env = Env();
    o.log_path = dir_ + "/tools.log";
    return RunTool(argv, o, limit);
}

std::vector<std::string> Desktop::FindWindows(const std::string& title_regex) const {
    ToolResult r = Tool({"xdotool", "search", "--onlyvisible", "--name", title_regex});
    std::vector<std::string> ids;
    std::istringstream in(r.out);
    for (std::string id; in >> id;)
        ids.push_back(id);
    return ids;
}

std::optional<WindowPlace> Desktop::Place(const std::string& window) const {
    // xwininfo gives where the window itself lies on the screen (xdotool's own geometry
    // report is off by the frame on a reparenting window manager); xprop gives the frame
    // the window manager put around it and whether it holds it minimised.
    ToolResult info = Tool({"xwininfo", "-id", window});
    if (!info.ok())
        return std::nullopt;
    auto x = Field(info.out, "Absolute upper-left X"), y = Field(info.out, "Absolute upper-left Y"),
         w = Field(info.out, "Width"), h = Field(info.out, "Height");
    if (!x || !y || !w || !h)
        return std::nullopt;
    WindowPlace p;
    p.viewable = info.out.find("Map State: IsViewable") != std::string::npos;
    p.client = Rect{*x, *y, *x + *w, *y + *h};

    ToolResult props = Tool({"xprop", "-id", window, "-notype", "_NET_FRAME_EXTENTS", "WM_STATE"});
    std::smatch m;
    std::regex extents(R"(_NET_FRAME_EXTENTS = (\d+), (\d+), (\d+), (\d+))");
    if (std::regex_search(props.out, m, extents)) {
        int left = std::stoi(m[1]), right = std::stoi(m[2]), top = std::stoi(m[3]),
            bottom = std::stoi(m[4]);
        p.frame = Rect{p.client.left - left, p.client.top - top, p.client.right + right,
                       p.client.bottom + bottom};
    }
    p.iconic = props.out.find("window state: Iconic") != std::string::npos;
    return p;
}

std::string Desktop::Title(const std::string& window) const {
    std::string t = Tool({"xdotool", "getwindowname", window}).out;
    if (!t.empty() && t.back() == '\n')
        t.pop_back();
    return t;
}

std::optional<Picture> Desktop::Screenshot() const {
    const std::string path = dir_ + "/screen.png";
    std::error_code ec;
    fs::remove(path, ec);
    // png24: plain 8-bit RGB, whatever few colours the screen shows.
    if (!Tool({"import", "-window", "root", "png24:" + path}).ok())
        return std::nullopt;
    return LoadPng(path);
}

bool Desktop::Click(int x, int y) const {
    return Tool({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y), "click",
                 "1", "mousemove", "1", "1"})
        .ok();
}

bool Desktop::Keys(const std::vector<std::string>& keys) const {
    std::vector<std::string> argv{"xdotool", "key", "--delay", "20"};
    argv.insert(argv.end(), keys.begin(), keys.end());
    return Tool(argv).ok();
}

bool Desktop::Type(const std::string& text) const {
    return Tool({"xdotool", "type", "--delay", "30", "--", text}).ok();
}

} // namespace e2e

namespace e2e {

bool Desktop::SetKeyboardLayout(const std::string& layout) const {
    return Tool({"setxkbmap", "-layout", layout}).ok();
}

bool Desktop::OfferClipboard(const std::string& text) {
    const std::string path = dir_ + "/clipboard-" + std::to_string(++offers_) + ".txt";
    {
        std::ofstream out(path, std::ios::binary);
        out << text;
        if (!out)
            return false;
    }
    End(clipboard_);
    SpawnOptions o;
    o.env = Env();
    o.log_path = dir_ + "/tools.log";
    // -quiet keeps xclip in the foreground, so that it is this test's child to end.
    clipboard_ = Spawn({"xclip", "-quiet", "-selection", "clipboard", path}, o);
    return PollUntil(
        [&] {
            return Tool({"xclip", "-o", "-selection", "clipboard"}, Seconds(10)).out == text;
        },
        Seconds(30));
}

} // namespace e2e
