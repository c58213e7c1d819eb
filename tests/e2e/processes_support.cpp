// SPDX-License-Identifier: MIT
#include "tests/e2e/processes_support.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts child processes, waits for them and makes sure they are ended, together with what they
// spawned. Each started child goes into a table of live pids, which the normal ending and the
// fatal signal handler both walk. All waiting goes through one reaping step, which kills what is
// left of the group, frees the table slot and keeps the exit so that later questions get the same
// answer. Tools run to their end use the same start, with a pipe in place of the log for standard
// output.
extern char** environ;

namespace e2e {
namespace {

// The children still to be ended. A plain array, since the interrupt handler reads it.
constexpr int kMaxChildren = 64;
// A slot holding 0 is free. The slots are atomic because the handler can interrupt a change at any
// moment.
std::atomic<pid_t> live[kMaxChildren];

// How the reaped children ended, for a WaitExit after an Ended.
std::map<pid_t, Exit> reaped;

void Record(pid_t pid) {
    for (auto& slot : live) {
        pid_t empty = 0;
        if (slot.compare_exchange_strong(empty, pid))
            return;
    }
}

void Forget(pid_t pid) {
    for (auto& slot : live) {
        // A failed exchange overwrites p with what the slot holds, so each round needs a fresh
        // copy of pid.
        pid_t p = pid;
        slot.compare_exchange_strong(p, 0);
    }
}

// A signal to the child's group; to the child alone when it leads none.
void Signal(pid_t pid, int sig) {
    if (kill(-pid, sig) != 0 && errno == ESRCH)
        kill(pid, sig);
}

// An interrupted or crashing test takes its X server and its program with it.
void OnFatalSignal(int sig) {
    for (auto& slot : live) {
        pid_t p = slot.load();
        if (p > 0)
            Signal(p, SIGKILL);
    }
    // With the default action back, the signal raised again ends the test process as that signal
    // would have, so whoever started it sees the true cause.
    signal(sig, SIG_DFL);
    raise(sig);
}

void InstallHandlersOnce() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS}) {
        struct sigaction sa {};
        sa.sa_handler = OnFatalSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESETHAND;
        sigaction(sig, &sa, nullptr);
    }
}

std::vector<std::string> Environment(const EnvChanges& changes) {
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e; ++e) {
        // An entry is split at its first equals sign, so a value may contain more of them: A=b=c
        // gives the name A and the value b=c.
        const char* eq = std::strchr(*e, '=');
        if (eq)
            vars[std::string(*e, size_t(eq - *e))] = eq + 1;
    }
    for (const auto& [name, value] : changes) {
        if (value)
            vars[name] = *value;
        else
            vars.erase(name);
    }
    std::vector<std::string> out;
    for (const auto& [name, value] : vars)
        out.push_back(name + "=" + value);
    return out;
}

Exit FromStatus(int status) {
    Exit e;
    if (WIFEXITED(status)) {
        e.exited = true;
        e.code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        e.signal = WTERMSIG(status);
    }
    return e;
}

// Reaps the child if it has ended. What is left of its group goes first, while the unreaped
// leader still holds the group's number.
std::optional<Exit> Reap(pid_t pid, bool wait) {
    // The kernel hands out a child's status only once, so a second question must be answered from
    // here.
    if (auto it = reaped.find(pid); it != reaped.end())
        return it->second;
    siginfo_t info{};
    // WNOWAIT leaves the ended child a zombie, which keeps its pid from being reused until the
    // group has been killed below.
    int flags = WEXITED | WNOWAIT | (wait ? 0 : WNOHANG);
    if (waitid(P_PID, id_t(pid), &info, flags) != 0)
        return std::nullopt;
    // With WNOHANG, waitid also returns 0 when nothing has ended; si_pid then stays 0, which is
    // why info is zeroed first.
    if (info.si_pid != pid)
        return std::nullopt; // still running
    kill(-pid, SIGKILL);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return std::nullopt;
    Forget(pid);
    return reaped[pid] = FromStatus(status);
}

pid_t SpawnWithStdout(const std::vector<std::string>& argv, const SpawnOptions& options,
                      int stdout_fd) {
    InstallHandlersOnce();
    // Everything the child needs is made before the fork: after it only system calls run.
    std::vector<std::string> env = Environment(options.env);
    std::vector<char*> envp, args;
    for (auto& s : env)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argv_copy = argv;
    for (auto& s : argv_copy)
        args.push_back(s.data());
    args.push_back(nullptr);
    int log = options.log_path.empty()
                  ? open("/dev/null", O_WRONLY | O_CLOEXEC)
                  : open(options.log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    int null_in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    // Taken before the fork so that the child can tell whether its parent died before prctl took
    // effect. In that case no death signal would come, and the child leaves by itself.
    const pid_t parent = getpid();
    const std::string failure = "cannot run " + argv[0] + ": ";

    const pid_t group = options.group;
    pid_t pid = fork();
    if (pid == 0) {
        // Parent and child both set the group, since either may run first: the child must be in it
        // before exec, and the parent may signal the group as soon as the spawn returns. A group
        // of 0 makes the child its own leader.
        setpgid(0, group);
        // Should the test process die without ending us, the kernel does.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(1);
        // A signal mask survives exec, so signals blocked in the test would otherwise stay blocked
        // in the program, SIGTERM among them.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        dup2(null_in, 0);
        dup2(stdout_fd >= 0 ? stdout_fd : log, 1);
        dup2(log, 2);
        if (options.pass_fd >= 0) {
            // dup2 of 3 onto itself does nothing and would leave close-on-exec set, so the flag is
            // cleared by hand. A real dup2 copy comes without the flag.
            if (options.pass_fd == 3)
                fcntl(3, F_SETFD, 0);
            else
                dup2(options.pass_fd, 3);
        }
        execvpe(args[0], args.data(), envp.data());
        const char* why = std::strerror(errno);
        (void)!write(2, failure.data(), failure.size());
        (void)!write(2, why, std::strlen(why));
        (void)!write(2, "\n", 1);
        // Unlike exit, this runs none of the exit handlers and flushes none of the stdio buffers
        // copied from the test process.
        _exit(127);
    }
    close(log);
    close(null_in);
    if (pid > 0) {
        setpgid(pid, group ? group : pid);
        Record(pid);
    }
    return pid;
}

} // namespace

std::string Exit::Describe() const {
    if (exited)
        return "exit code " + std::to_string(code);
    if (signal)
        return std::string("killed by signal ") + strsignal(signal);
    return "no exit";
}

pid_t Spawn(const std::vector<std::string>& argv, const SpawnOptions& options) {
    return SpawnWithStdout(argv, options, -1);
}

std::optional<Exit> Ended(pid_t pid) {
    return Reap(pid, false);
}

std::optional<Exit> WaitExit(pid_t pid, Seconds limit) {
    std::optional<Exit> e;
    PollUntil([&] { return (e = Reap(pid, false)).has_value(); }, limit, Seconds(0.02));
    return e;
}

void End(pid_t pid, Seconds grace) {
    // The sign check matters because kill with 0 would reach the test's own process group. A child
    // that has already ended is only reaped here, not signalled.
    if (pid <= 0 || Reap(pid, false))
        return;
    Signal(pid, SIGTERM);
    if (WaitExit(pid, grace))
        return;
    Signal(pid, SIGKILL);
    Reap(pid, true);
}

void EndAll() {
    for (int i = kMaxChildren - 1; i >= 0; --i) {
        pid_t p = live[i].load();
        if (p > 0)
            End(p);
    }
}

ToolResult RunTool(const std::vector<std::string>& argv, const SpawnOptions& options,
                   Seconds limit) {
    ToolResult r;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        r.exit.code = -1;
        return r;
    }
    pid_t pid = SpawnWithStdout(argv, options, fds[1]);
    // The parent must drop its own write end, or the read below would never see end of file after
    // the tool has closed its output.
    close(fds[1]);
    auto deadline = Clock::now() + limit;
    char buffer[4096];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            r.timed_out = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        // Each wait is at most a second, after which the loop looks at the deadline again; an
        // interrupted poll goes round the same way.
        int n = poll(&p, 1, int(std::min<long long>(left.count(), 1000)));
        if (n < 0 && errno != EINTR)
            break;
        if (n <= 0)
            continue;
        ssize_t got = read(fds[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        r.out.append(buffer, size_t(got));
    }
    close(fds[0]);
    if (r.timed_out) {
        End(pid, Seconds(0));
        // End has normally reaped the child already, so this fetches the kept exit.
        r.exit = Reap(pid, true).value_or(Exit{});
        return r;
    }
    // End of output is not yet the end of the process. A tool that closes its output 59.5 s into a
    // 60 s limit still gets 1.5 s to exit.
    auto e = WaitExit(pid, deadline - Clock::now() + Seconds(1));
    if (!e) {
        r.timed_out = true;
        End(pid, Seconds(0));
        e = Reap(pid, true);
    }
    r.exit = e.value_or(Exit{});
    return r;
}

bool PollUntil(const std::function<bool()>& condition, Seconds limit, Seconds interval) {
    auto deadline = Clock::now() + limit;
    while (!condition()) {
        // The condition is asked once more after the deadline, so a change during the last sleep
        // still counts, and even a limit of zero gets a real answer.
        if (Clock::now() >= deadline)
            return condition();
        SleepFor(interval);
    }
    return true;
}

void SleepFor(Seconds s) {
    std::this_thread::sleep_for(std::chrono::duration_cast<std::chrono::microseconds>(s));
}

std::string Join(const std::vector<std::string>& argv) {
    std::string s;
    for (const auto& a : argv) {
        if (!s.empty())
            s += ' ';
        bool quote = a.empty() || a.find_first_of(" \t'\"") != std::string::npos;
        s += quote ? "'" + a + "'" : a;
    }
    return s;
}

std::string LogTail(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        return "(no log)";
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    std::string text = s.str();
    if (text.size() > 2000)
        text = "..." + text.substr(text.size() - 2000);
    return text.empty() ? "(empty log)" : text;
}

} // namespace e2e
