// SPDX-License-Identifier: MIT
#include "lab/output.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <sched.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace lab {

// Resolves where output should go and writes it so that a regular file takes its final name only
// once its contents are complete. Plan classifies the destination into an OutputFile, Open gives
// it a stream, Write fills that, and Finish runs Sync and then Commit; Abandon drops unfinished
// work. That one OutputFile carries the state between these calls, so they must run in this order.
// Apart from this, a signal handler records an interruption in Interrupted, from which the exit
// code is later computed.
std::atomic<int> Interrupted{0};

namespace {

// The exchange succeeds only while the value is still 0, so the first signal wins: SIGINT followed
// by SIGTERM leaves SIGINT recorded. The handler does no output or cleanup, since little is
// permitted inside one.
extern "C" void OnInterruption(int signal) {
    int none = 0;
    Interrupted.compare_exchange_strong(none, signal);
#ifdef _WIN32
    // The Windows run-time puts the default handling back before it calls the handler.
    std::signal(signal, OnInterruption);
#endif
}

int ProcessId() {
#ifdef _WIN32
    return _getpid();
#else
    return static_cast<int>(getpid());
#endif
}

std::string Reason(int error) {
    return std::strerror(error);
}

#ifdef _WIN32
// The names Windows keeps for its devices, in any folder and with any extension.
bool IsDeviceName(const std::string& given) {
    std::string stem = fs::path(given).filename().string();
    // Cuts at the first dot, not the last, so "com1 .tar.gz" becomes "com1 ", then "com1" and
    // finally "COM1", which matches.
    stem = stem.substr(0, stem.find('.'));
    while (!stem.empty() && (stem.back() == ' ' || stem.back() == ':'))
        stem.pop_back();
    for (char& c : stem)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (stem == "NUL" || stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "CONOUT$")
        return true;
    // Only the digits 1 to 9 count: COM1 matches, while COM0 and COM10 are ordinary names.
    return stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) &&
           stem[3] >= '1' && stem[3] <= '9';
}

std::string Lowered(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
#else
// The names under which a process reaches its own standard output.
bool NamesStandardOutput(const std::string& given) {
    return given == "/dev/stdout" || given == "/dev/fd/1" || given == "/proc/self/fd/1";
}

// Device and inode together stay the same through hard links and differently spelled paths. The
// "file " prefix keeps these strings apart from the "name " ones.
std::string FileIdentity(const struct stat& st) {
    return "file " + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}
#endif

// The name a path's links lead to (the path itself when it is none); false for a chain of
// links that does not end.
bool FollowLinks(fs::path& p) {
    // The bound ends a cycle such as a -> b -> a, which would otherwise loop for ever.
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code e;
        // symlink_status looks at the name itself without following it. A name that does not exist
        // is no link either, so a dangling link ends at the missing name it points to, and Plan
        // can create that.
        if (!fs::is_symlink(fs::symlink_status(p, e)))
            return true;
        const fs::path target = fs::read_symlink(p, e);
        if (e)
            return false;
        // A relative target counts from the link's own folder, not the working directory:
        // out/latest pointing to run1.txt gives out/run1.txt.
        const fs::path next = target.is_absolute() ? target : p.parent_path() / target;
        // The kernel's own links (/proc/self/fd/N, /dev/fd/N) name what is open, a pipe
        // ("pipe:[1234]") among them: where the link's text leads nowhere but the link
        // itself leads somewhere, the link is the name to open.
        if (fs::symlink_status(next, e).type() == fs::file_type::not_found &&
            fs::status(p, e).type() != fs::file_type::not_found)
            return true;
        p = next;
    }
    return false;
}

std::string NameIdentity(const fs::path& p) {
    std::error_code e;
    // weakly_canonical resolves the part of the path that exists and keeps the rest, so this also
    // works for a file not yet created.
    fs::path full = fs::weakly_canonical(fs::absolute(p, e), e);
    if (e)
        full = p;
#ifdef _WIN32
    return "name " + Lowered(full.string());
#else
    return "name " + full.string();
#endif
}

} // namespace

void CatchInterruption() {
#ifdef _WIN32
    std::signal(SIGINT, OnInterruption);
    std::signal(SIGTERM, OnInterruption);
    std::signal(SIGBREAK, OnInterruption);
#else
    for (int s : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction now {};
        sigaction(s, nullptr, &now);
        // A signal the program was started with ignored (SIGHUP under nohup, SIGINT in a
        // background job) stays ignored.
        if (now.sa_handler == SIG_IGN)
            continue;
        // Zeroed flags mean no SA_RESTART, so a blocking system call may return with EINTR after
        // the handler has run.
        struct sigaction act {};
        act.sa_handler = OnInterruption;
        sigemptyset(&act.sa_mask);
        sigaction(s, &act, nullptr);
    }
#endif
}

int InterruptedExitCode() {
    const int s = Interrupted.load();
#ifdef _WIN32
    // Windows has no signal numbers in its exit codes; a shell's convention of 128 plus the
    // number is kept, with SIGINT's 2 for Ctrl+Break too.
    return 128 + (s == SIGTERM ? 15 : 2);
#else
    // SIGINT gives 130 and SIGTERM 143; with no signal recorded the result is also 130.
    return 128 + (s ? s : SIGINT);
#endif
}

bool IsTerminal(std::FILE* f) {
#ifdef _WIN32
    return _isatty(_fileno(f));
#else
    return isatty(fileno(f));
#endif
}

unsigned UsableProcessors() {
#ifdef _WIN32
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process) {
        unsigned n = 0;
        // Each round clears the lowest set bit: 1011 becomes 1010, 1000, then 0, which counts
        // three processors.
        for (; process; process &= process - 1)
            ++n;
        return n;
    }
#else
    cpu_set_t set;
    CPU_ZERO(&set);
    // Counts the processors this process may run on, which can be fewer than the machine has. When
    // the call fails, the result falls through to 1, so callers don't get 0.
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
#endif
    return 1;
}

std::string Shown(const OutputFile& out) {
    return out.name.empty() ? std::string("standard output") : out.name;
}

// Builds its strings the same way Plan fills out.identity, so equal strings mean an input and an
// output are the same file. A path that cannot be found gives an empty string.
std::string IdentityOf(const std::string& path) {
    if (path == "-")
        return "stdin";
#ifdef _WIN32
    std::error_code e;
    if (fs::exists(path, e))
        return NameIdentity(fs::canonical(path, e));
    return {};
#else
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return {};
    return FileIdentity(st);
#endif
}

// Only decides; nothing is opened or created here. On false, error holds the message and out is
// only partly filled, so it must not go on to Open.
bool Plan(OutputFile& out, const std::string& given, std::string& error) {
    // Clears whatever the caller had put into out, the written callback included, so that has to
    // be set after this call.
    out = OutputFile{};
    if (given.empty() || given == "-") {
        out.kind = Destination::Stream;
        out.identity = "stdout";
        return true;
    }
    out.name = given;
    const std::string cannot = "cannot write " + given + ": ";
#ifdef _WIN32
    if (IsDeviceName(given)) {
        out.kind = Destination::InPlace;
        out.path = given;
        out.identity = "device " + Lowered(fs::path(given).filename().string());
        return true;
    }
#else
    // Must come before the links are followed: with standard output redirected to a file,
    // /dev/stdout would lead to that file and be planned as Replace.
    if (NamesStandardOutput(given)) {
        out.kind = Destination::Stream;
        out.identity = "stdout";
        return true;
    }
#endif
    fs::path target = given;
    // Following links first makes the later rename replace the file a link points to, rather than
    // the link itself.
    if (!FollowLinks(target)) {
        error = cannot + "its links lead nowhere";
        return false;
    }
    std::error_code e;
    const fs::file_status status = fs::status(target, e);
    // Checked ahead of e, because a missing file may set the error code too, and here it is a
    // normal case.
    if (status.type() == fs::file_type::not_found) {
        // A bare name such as report.txt has an empty parent path, which stands for the current
        // folder.
        const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
        if (!fs::is_directory(folder, e)) {
            error = cannot + Reason(ENOENT);
            return false;
        }
        out.kind = Destination::Replace;
        out.path = target.string();
        out.identity = NameIdentity(target);
        return true;
    }
    if (e) {
        error = cannot + e.message();
        return false;
    }
    switch (status.type()) {
    case fs::file_type::regular:
        out.kind = Destination::Replace;
        break;
    // These are written in place, since a rename would put a regular file where the device or FIFO
    // was.
    case fs::file_type::character:
    case fs::file_type::fifo:
        out.kind = Destination::InPlace;
        break;
    case fs::file_type::directory:
        error = cannot + "it is a folder";
        return false;
    default:
        error = cannot + "it is neither a file, a character device nor a FIFO";
        return false;
    }
    out.path = target.string();
#ifdef _WIN32
    out.identity = NameIdentity(fs::canonical(target, e));
#else
    struct stat st;
    out.identity = stat(out.path.c_str(), &st) == 0 ? FileIdentity(st) : NameIdentity(target);
#endif
    return true;
}

// Needs an out that Plan accepted. For Replace it creates only the temporary file; whatever is at
// the final path stays untouched until Commit.
bool Open(OutputFile& out, std::string& error) {
    const std::string cannot = "cannot write " + Shown(out) + ": ";
    switch (out.kind) {
    case Destination::Stream:
        out.file = stdout;
        return true;
    case Destination::InPlace:
        // Opened for writing as it is, neither created nor truncated: a FIFO or a device.
        out.file = std::fopen(out.path.c_str(), "wb");
        if (!out.file) {
            error = cannot + Reason(errno);
            return false;
        }
        return true;
    case Destination::Replace:
        break;
    }
    // Beside the final name, so that the rename stays within one file system; a name no one
    // can guess, created exclusively, so that nothing planted under it is followed.
    const fs::path folder = fs::path(out.path).parent_path();
    std::random_device device;
    // The clock and process id are mixed in so that two processes still tend to start apart if
    // random_device repeats its values.
    std::mt19937_64 random(
        (static_cast<uint64_t>(device()) << 32) ^ device() ^
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        static_cast<uint64_t>(ProcessId()));
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[24];
        // Sixteen hex digits and the terminator need 17 bytes of the 24; a value of 255 gives
        // 00000000000000ff.
        std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
        const fs::path name = folder / (".murvel-lab-" + std::string(suffix) + ".part");
#ifdef _WIN32
        const int fd =
            _open(name.string().c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                  _S_IREAD | _S_IWRITE);
#else
        // O_EXCL turns a name already taken into EEXIST, which leads to another attempt; other
        // errors end the loop. The umask narrows the mode, so 022 gives 0644.
        const int fd =
            open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
#endif
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            error = cannot + Reason(errno);
            return false;
        }
#ifdef _WIN32
        out.file = _fdopen(fd, "wb");
#else
        out.file = fdopen(fd, "wb");
#endif
        if (!out.file) {
            // The reason is taken before the cleanup, which may change errno. The descriptor has
            // no stream to own it yet, so it is closed directly.
            error = cannot + Reason(errno);
#ifdef _WIN32
            _close(fd);
#else
            close(fd);
#endif
            std::remove(name.string().c_str());
            return false;
        }
        out.temporary = name.string();
        return true;
    }
    error = cannot + "no temporary name is free beside it";
    return false;
}

// The written callback sees text only after fwrite has accepted it in full, though it may still
// sit in the buffer. Empty text returns early without the callback.
bool Write(OutputFile& out, const std::string& text) {
    if (text.empty())
        return true;
    if (std::fwrite(text.data(), 1, text.size(), out.file) == text.size()) {
        if (out.written)
            out.written(text);
        return true;
    }
    // Keeps the first failure, so that Sync can report the original cause instead of a later
    // errno.
    if (!out.error)
        out.error = errno ? errno : EIO;
    return false;
}

bool Finish(OutputFile& out, std::string& error) {
    return Sync(out, error) && Commit(out, error);
}

bool Sync(OutputFile& out, std::string& error) {
    const std::string cannot = "cannot write " + Shown(out) + ": ";
    // Standard output is flushed but left open, because it belongs to the whole process. ferror
    // also catches a write that failed earlier.
    if (out.kind == Destination::Stream) {
        if (std::fflush(out.file) != 0 || std::ferror(out.file)) {
            error = cannot + Reason(out.error ? out.error : errno ? errno : EIO);
            return false;
        }
        return true;
    }
    // A file that another program wrote (the plot) is closed already.
    bool written = true;
    if (out.file) {
        written = std::fflush(out.file) == 0 && !std::ferror(out.file);
        // The flush hands the buffer to the system and this step forces it to disk, before Commit
        // gives the file its name. Devices and FIFOs skip it, as they commonly refuse fsync.
        if (written && out.kind == Destination::Replace) {
#ifdef _WIN32
            written = _commit(_fileno(out.file)) == 0;
#else
            written = fsync(fileno(out.file)) == 0;
#endif
        }
        if (!written && !out.error)
            out.error = errno ? errno : EIO;
        // fclose comes first in the condition so that it runs even after a failure; its own error
        // counts only if nothing failed before.
        if (std::fclose(out.file) != 0 && written) {
            written = false;
            out.error = errno ? errno : EIO;
        }
        // Abandon, called just below on failure, would otherwise close the stream a second time.
        out.file = nullptr;
    }
    if (!written) {
        error = cannot + Reason(out.error);
        Abandon(out);
        return false;
    }
    return true;
}

bool Commit(OutputFile& out, std::string& error) {
    const std::string cannot = "cannot write " + Shown(out) + ": ";
    if (out.kind != Destination::Replace)
        return true;
#ifdef _WIN32
    // Replaces a file of that name at once (rename alone would not).
    std::error_code failure;
    fs::rename(out.temporary, out.path, failure);
    if (failure) {
        error = cannot + failure.message();
        Abandon(out);
        return false;
    }
#else
    // The rename swaps the file in one step, so a reader opening the path gets either the old
    // contents or the new.
    if (std::rename(out.temporary.c_str(), out.path.c_str()) != 0) {
        error = cannot + Reason(errno);
        Abandon(out);
        return false;
    }
    // The rename itself lasts once the folder is synced.
    fs::path folder = fs::path(out.path).parent_path();
    const int dir = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The outcome of the folder sync is not reported, since the new file is already in place by
    // then.
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
#endif
    // With the name cleared, a later Abandon finds no temporary file to remove.
    out.temporary.clear();
    return true;
}

// Can be called repeatedly, as it resets both the stream and the temporary name. It leaves
// out.error alone, and bytes already sent to a device or FIFO cannot be taken back.
void Abandon(OutputFile& out) {
    if (out.kind == Destination::Stream)
        return;
    if (out.file)
        std::fclose(out.file);
    out.file = nullptr;
    if (!out.temporary.empty())
        std::remove(out.temporary.c_str());
    out.temporary.clear();
}

} // namespace lab
