// SPDX-License-Identifier: MIT
#include "lab/output.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#else
#include <unistd.h>
#endif

namespace lab {

std::atomic<bool> Interrupted{false};

namespace {

extern "C" void OnInterruption(int signal) {
    Interrupted.store(true);
    // The Windows run-time puts the default handling back before it calls the handler.
    std::signal(signal, OnInterruption);
}

int ProcessId() {
#ifdef _WIN32
    return _getpid();
#else
    return static_cast<int>(getpid());
#endif
}

} // namespace

void CatchInterruption() {
    std::signal(SIGINT, OnInterruption);
    std::signal(SIGTERM, OnInterruption);
}

bool IsTerminal(std::FILE* f) {
#ifdef _WIN32
    return _isatty(_fileno(f));
#else
    return isatty(fileno(f));
#endif
}

bool Open(OutputFile& out, const std::string& path, std::string& error) {
    if (path.empty() || path == "-") {
        out.path.clear();
        out.file = stdout;
        return true;
    }
    out.path = path;
    // Beside the final name, so that the rename stays within one file system.
    out.temporary = path + ".part-" + std::to_string(ProcessId());
    out.file = std::fopen(out.temporary.c_str(), "wb");
    if (!out.file) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        out.temporary.clear();
        return false;
    }
    return true;
}

bool Write(OutputFile& out, const std::string& text) {
    return std::fwrite(text.data(), 1, text.size(), out.file) == text.size();
}

bool Finish(OutputFile& out, std::string& error) {
    if (out.path.empty())
        return std::fflush(out.file) == 0;
    // A file that another program wrote (the plot) is closed already.
    const bool written = !out.file || (std::fflush(out.file) == 0 && !std::ferror(out.file));
    const bool closed = !out.file || std::fclose(out.file) == 0;
    out.file = nullptr;
    if (!written || !closed) {
        error = "cannot write " + out.path + ": " + std::strerror(errno);
        std::remove(out.temporary.c_str());
        out.temporary.clear();
        return false;
    }
    // Replaces a file of that name at once, on Windows too (where rename alone would not).
    std::error_code failure;
    std::filesystem::rename(out.temporary, out.path, failure);
    if (failure) {
        error = "cannot write " + out.path + ": " + failure.message();
        std::remove(out.temporary.c_str());
    }
    out.temporary.clear();
    return !failure;
}

void Abandon(OutputFile& out) {
    if (out.path.empty() || out.temporary.empty())
        return;
    if (out.file)
        std::fclose(out.file);
    out.file = nullptr;
    std::remove(out.temporary.c_str());
    out.temporary.clear();
}

} // namespace lab
