// SPDX-License-Identifier: MIT
#include "lab/plot.h"
#include "lab/output.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#ifdef _WIN32
#define popen _popen
#define pclose _pclose
#else
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;
#endif

namespace fs = std::filesystem;

namespace lab {

namespace {

bool EndsWith(const std::string& s, const char* tail) {
    const std::string t(tail);
    if (s.size() < t.size())
        return false;
    for (size_t i = 0; i < t.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - t.size() + i])) != t[i])
            return false;
    return true;
}

// gnuplot on the search path, as the shell would find it.
bool HaveGnuplot() {
    const char* path = std::getenv("PATH");
    if (!path)
        return false;
#ifdef _WIN32
    const char separator = ';';
    const char* name = "gnuplot.exe";
#else
    const char separator = ':';
    const char* name = "gnuplot";
#endif
    std::string all(path);
    size_t start = 0;
    for (;;) {
        const size_t end = all.find(separator, start);
        std::string dir = all.substr(start, end - start);
        if (!dir.empty()) {
            std::error_code e;
            const auto file = std::filesystem::path(dir) / name;
            if (std::filesystem::is_regular_file(file, e))
                return true;
        }
        if (end == std::string::npos)
            return false;
        start = end + 1;
    }
}

// A string for gnuplot's double quotes, where the backslash escapes.
std::string Quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

#ifndef _WIN32
// Sends the script to gnuplot, started in a process group of its own so that the terminal's
// Ctrl+C reaches murvel-lab alone: when a signal ends the run, gnuplot is ended at once and
// quietly, rather than reading on through a cut script. 1 when gnuplot could not be started,
// the exit status otherwise (-1 when it was ended).
int RunGnuplot(const std::string& script) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return 1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], 0);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    char name[] = "gnuplot";
    char* argv[] = {name, nullptr};
    pid_t pid = -1;
    const int started = posix_spawnp(&pid, name, &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(pipeEnds[0]);
    if (started != 0) {
        close(pipeEnds[1]);
        return 1;
    }
    // A gnuplot that stops reading must not end murvel-lab by SIGPIPE.
    struct sigaction ignore {
    }, before{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &before);
    bool ended = false;
    auto end = [&] {
        if (!ended)
            kill(pid, SIGKILL);
        ended = true;
    };
    size_t at = 0;
    while (at < script.size()) {
        if (Interrupted.load()) {
            end();
            break;
        }
        const size_t n = std::min<size_t>(script.size() - at, 1 << 16);
        const ssize_t sent = write(pipeEnds[1], script.data() + at, n);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        at += static_cast<size_t>(sent);
    }
    close(pipeEnds[1]);
    sigaction(SIGPIPE, &before, nullptr);
    int status = 0;
    for (;;) {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            break;
        if (r < 0 && errno != EINTR)
            return -1;
        if (Interrupted.load())
            end();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (ended)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
#endif

} // namespace

bool ReadPlotRequest(const std::string& path, const std::string& size, PlotRequest& request,
                     std::string& error) {
    // gnuplot reads its script by lines: a line break in a name would end the string and
    // start a command of its own.
    for (char c : path)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            error = "--plot: a file name with a control character (a line break, a tab...) "
                    "cannot be handed to gnuplot; choose another name";
            return false;
        }
    if (EndsWith(path, ".png")) {
        request.svg = false;
    } else if (EndsWith(path, ".svg")) {
        request.svg = true;
    } else {
        error = "--plot: \"" + path + "\" names neither a .png nor a .svg file";
        return false;
    }
    const size_t x = size.find('x');
    auto whole = [](const std::string& t, int& v) {
        auto r = std::from_chars(t.data(), t.data() + t.size(), v);
        return !t.empty() && t[0] != '-' && r.ec == std::errc() && r.ptr == t.data() + t.size() &&
               v >= 16 && v <= 10000;
    };
    if (x == std::string::npos || !whole(size.substr(0, x), request.width) ||
        !whole(size.substr(x + 1), request.height)) {
        error = "--plot-size: \"" + size + "\" is no size WxH of 16 to 10000 pixels each";
        return false;
    }
    return true;
}

Drawn DrawPlot(const PlotRequest& request, const RunResult& run, const std::string& path,
               bool checkSize) {
    if (!HaveGnuplot()) {
        std::fprintf(stderr, "murvel-lab: no plot drawn: gnuplot is not installed (on Debian: "
                             "apt install gnuplot-nox); the CSV is written\n");
        return Drawn::NoGnuplot;
    }
    std::string script;
    script += request.svg ? "set terminal svg" : "set terminal pngcairo";
    script += " size " + std::to_string(request.width) + "," + std::to_string(request.height) +
              " noenhanced\n";
    // A name that starts with "|" would be a command to gnuplot: a relative one goes as "./".
    const std::string output =
        fs::path(path).is_absolute() || path.rfind("./", 0) == 0 ? path : "./" + path;
    script += "set output " + Quoted(output) + "\n";
    // Two panels, one above the other on the same steps, each with its one y axis and its
    // unit: the temperature is the mean kinetic energy per particle, mass 1.
    script += "set key off\nset grid\nset format x \"%.0s%c\"\nset lmargin 12\n"
              "set ytics autofreq\nset mytics\n";
    script += "$run << EOD\n";
    for (size_t i = 0; i < run.plotSteps.size(); ++i)
        script += Number(run.plotSteps[i]) + " " + Number(run.plotTemperature[i]) + " " +
                  Number(run.plotGasHeight[i]) + "\n";
    script += "EOD\n";
    script += "set multiplot layout 2,1 title " +
              Quoted("murvel-lab: seed " + std::to_string(run.end.seed) + ", divisor " +
                     run.end.divisor) +
              "\n";
    script += "set ylabel \"temperature\\n(px^2/step^2)\"\nset xlabel \"\"\n"
              "plot $run using 1:2 with lines lw 2\n";
    script += "set ylabel \"gas height (px)\"\nset xlabel \"step\"\n"
              "plot $run using 1:3 with lines lw 2\n";
    script += "unset multiplot\n";
    std::fflush(stdout);
#ifdef _WIN32
    std::FILE* gnuplot = popen("gnuplot", "w");
    if (!gnuplot) {
        std::fprintf(stderr, "murvel-lab: no plot drawn: gnuplot could not be started\n");
        return Drawn::Failed;
    }
    const bool sent = std::fwrite(script.data(), 1, script.size(), gnuplot) == script.size();
    const int status = pclose(gnuplot);
#else
    const int status = RunGnuplot(script);
    const bool sent = true;
#endif
    if (Interrupted.load())
        return Drawn::Failed;
    std::error_code e;
    if (!sent || status != 0 || (checkSize && (fs::file_size(path, e) == 0 || e))) {
        std::fprintf(stderr, "murvel-lab: no plot drawn: gnuplot failed (see above)\n");
        return Drawn::Failed;
    }
    return Drawn::Yes;
}

} // namespace lab
