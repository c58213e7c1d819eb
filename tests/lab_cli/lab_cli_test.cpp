// SPDX-License-Identifier: MIT
// The murvel-lab program as a user meets it: its options, its files, sweeps on several
// threads and in shares, interruption, plots, and the same bytes from every build.
#include "simulation/paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Result {
    int exitCode;
    std::string out, err;
};

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

class LabCli : public ::testing::Test {
  public:
    void SetUp() override {
        dir = fs::path(MURVEL_LAB_SCRATCH) /
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir);
        fs::create_directories(dir);
    }

    // Starts the program with its output in files; `path` replaces PATH when given.
    pid_t Start(const std::vector<std::string>& args, const char* path = nullptr) {
        std::vector<std::string> all = {MURVEL_LAB};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (!path || std::string(*e).rfind("PATH=", 0) != 0)
                env.push_back(*e);
        if (path)
            env.push_back(std::string("PATH=") + path);
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, (dir / "stdout").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, (dir / "stderr").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = -1;
        EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    Result Wait(pid_t pid) {
        int status = 0;
        waitpid(pid, &status, 0);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
                ReadFile(dir / "stdout"), ReadFile(dir / "stderr")};
    }

    Result Lab(const std::vector<std::string>& args, const char* path = nullptr) {
        return Wait(Start(args, path));
    }

    std::string In(const char* name) { return (dir / name).string(); }

    // The files in the scratch folder besides the program's own output.
    std::vector<std::string> Files() {
        std::vector<std::string> names;
        for (auto& e : fs::directory_iterator(dir)) {
            const std::string n = e.path().filename().string();
            if (n != "stdout" && n != "stderr")
                names.push_back(n);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir;
};

const std::vector<std::string> Sweep = {"--seeds", "1-4",  "--divisors", "3,150",
                                        "--steps", "3000", "--every",    "500"};

std::vector<std::string> With(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(LabCli, BadInputIsOneLineExitTwoAndNoFile) {
    const std::string state = In("bad.state");
    WriteFile(state,
              "murvel-lab state 1\nstep 5\nseed 1\ndivisor 150\n1 0x1p+0 zz 0x0p+0 0x0p+0\n");
    const std::string out = In("out.csv");
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--seed", "1", "--steps", "10", "--frobnicate"}, "--frobnicate"},
        {{"--seed", "1", "--steps", "10", "--divisor", "0"},
         "--divisor: \"0\" is no number greater than 0"},
        {{"--seed", "1", "--steps", "10", "--divisor", "-3"}, "is no number greater than 0"},
        {{"--seed", "1", "--steps", "10", "--divisor", "2,5"},
         "\"2,5\" is no number greater than 0"},
        {{"--seed", "1", "--steps", "10", "--divisor", "abc"}, "\"abc\" is no number"},
        {{"--seed", "1", "--steps", "0"}, "--steps: \"0\" is not a positive whole number"},
        {{"--seed", "1", "--steps", "1.5"}, "--steps: \"1.5\" is not a positive whole number"},
        {{"--seed", "1", "--steps", "-7"}, "is not a positive whole number"},
        {{"--seed", "1", "--steps", "10", "--every", "x"}, "--every: \"x\" is not a positive"},
        {{"--seed", "1"}, "--steps is required"},
        {{"--seed", "1", "--steps", "10", "--columns", "temperature,pressure"},
         "--columns: \"pressure\" is no column; the columns are piston_height"},
        {{"--seed", "1", "--steps", "10", "--columns", ""}, "--columns: \"\" is no column"},
        {{"--seed", "1", "--steps", "10", "--histogram-max", "2"},
         "--histogram-max: without --histogram"},
        {{"--seed", "1", "--steps", "10", "--histogram", "4", "--histogram-max", "0"},
         "--histogram-max: \"0\" is no number greater than 0"},
        {{"--steps", "10"}, "--seed or --seeds is required"},
        {{"--seed", "99999999999", "--steps", "10"}, "is no seed"},
        {{"--seeds", "5-1", "--steps", "10"}, "--seeds: \"5-1\" is no seed"},
        {{"--seed", "1", "--divisors", "1,x", "--steps", "10"}, "--divisors: \"x\" is no number"},
        {{"--load-state", state, "--steps", "10"}, "bad.state, line 5: body 1 y: \"zz\""},
        {{"--load-state", In("missing.state"), "--steps", "10"}, "cannot read"},
        {{"--seed", "1", "--steps", "10", "--out", In("no/such/dir/x.csv")}, "cannot write"},
        {{"--seeds", "1-4", "--steps", "10", "--shard", "5/4"}, "--shard: \"5/4\" is no share"},
        {{"--seeds", "1-4", "--steps", "10", "--shard", "0/4"}, "is no share"},
        {{"--seeds", "1-4", "--steps", "10", "--shard", "1-4"}, "is no share"},
        {{"--seeds", "1-4", "--steps", "10", "--digest"}, "--digest is for one run"},
        {{"--seed", "1", "--steps", "10", "--plot", In("p.gif")}, "neither a .png nor a .svg"},
        {{"--seed", "1", "--steps", "10", "--plot", In("p.png"), "--plot-size", "10x0"},
         "--plot-size"},
        {{"--seed", "1", "--steps", "10", "--histogram", "0"}, "--histogram: \"0\""},
        {{"--seed", "1", "--steps", "10", "--jobs", "0"}, "--jobs"},
        {{"--seed", "1", "--steps", "10", "--path", "sse9"}, "--path: \"sse9\""},
        {{"--seed", "1", "--steps", "10", "--digest", "--shard", "2/2"}, "--shard divides"},
        {{"--seeds", "1-2", "--steps", "1000", "--every", "1500", "--summary"},
         "no sample falls in the second half"},
        {{"--seed", "1", "--seeds", "2", "--steps", "10"}, "give one of them"},
        {{"--load-state", state, "--seed", "1", "--steps", "10"}, "the state gives the seed"},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (auto& a : c.args)
            joined += a + " ";
        SCOPED_TRACE(joined);
        // An output is named in every case, so that each shows it leaves nothing behind.
        auto args = c.args;
        bool hasOut = false;
        for (auto& a : args)
            hasOut |= a == "--out";
        if (!hasOut)
            args = With(args, {"--out", out});
        const Result r = Lab(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.err.rfind("murvel-lab: ", 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(Files(), (std::vector<std::string>{"bad.state"}));
    }
}

TEST_F(LabCli, SweepsAreTheSameForAnyNumberOfJobsAndShares) {
    for (const std::vector<std::string>& kind :
         {std::vector<std::string>{"--histogram", "3"}, std::vector<std::string>{"--summary"}}) {
        const Result one = Lab(With(With(Sweep, kind), {"--jobs", "1", "--out", In("one.csv")}));
        ASSERT_EQ(one.exitCode, 0) << one.err;
        const std::string whole = ReadFile(In("one.csv"));
        EXPECT_EQ(one.err, "") << "no progress when stderr is no terminal";
        const Result four = Lab(With(With(Sweep, kind), {"--jobs", "4"}));
        ASSERT_EQ(four.exitCode, 0) << four.err;
        EXPECT_EQ(four.out, whole);
        // 8 runs in 3 shares and in 11 (some of them empty).
        for (int count : {3, 11}) {
            std::string joined;
            for (int i = 1; i <= count; ++i) {
                const Result part =
                    Lab(With(With(Sweep, kind), {"--jobs", "2", "--shard",
                                                 std::to_string(i) + "/" + std::to_string(count)}));
                ASSERT_EQ(part.exitCode, 0) << part.err;
                joined += part.out;
            }
            EXPECT_EQ(joined, whole) << count << " shares";
        }
        // Seeds first, then divisors; a header and a row per sample.
        EXPECT_EQ(whole.substr(0, 12), "seed,divisor");
    }
    const std::string rows = ReadFile(In("one.csv"));
    EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 1 + 8);
}

TEST_F(LabCli, AResumedRunEqualsTheUnbrokenOne) {
    const std::vector<std::string> run = {"--seed", "9", "--divisor", "2.5", "--every", "250"};
    const Result whole = Lab(With(run, {"--steps", "2000", "--out", In("whole.csv")}));
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    const Result wholeDigest = Lab(With(run, {"--steps", "2000", "--digest"}));
    ASSERT_EQ(wholeDigest.out.size(), 17u) << wholeDigest.out;

    const Result first = Lab(
        With(run, {"--steps", "1000", "--save-state", In("half.state"), "--out", In("first.csv")}));
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const Result second = Lab({"--load-state", In("half.state"), "--steps", "1000", "--every",
                               "250", "--out", In("second.csv"), "--digest"});
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(second.out, wholeDigest.out);
    // The resumed rows continue the count: the first half's rows, then the second's after
    // its header and its first row (the state it was saved in).
    std::string a = ReadFile(In("first.csv")), b = ReadFile(In("second.csv"));
    b = b.substr(b.find('\n') + 1);
    b = b.substr(b.find('\n') + 1);
    EXPECT_EQ(a + b, ReadFile(In("whole.csv")));
}

TEST_F(LabCli, EveryPathWritesTheSameBytes) {
    const std::vector<std::string> run = {"--seed",      "4",    "--divisor", "0.5",
                                          "--steps",     "5000", "--every",   "100",
                                          "--histogram", "4",    "--columns", "all"};
    const Result baseline = Lab(With(run, {"--path", "baseline"}));
    ASSERT_EQ(baseline.exitCode, 0) << baseline.err;
    const Result digest = Lab(With(run, {"--path", "baseline", "--digest"}));
    int compared = 0;
    for (const wide::NamedPath& named : wide::Paths) {
        if (named.path == wide::Path::Baseline)
            continue;
        const char* path = named.name;
        const Result r = Lab(With(run, {"--path", path}));
        if (r.exitCode == 2 && r.err.find("has no") != std::string::npos)
            continue; // this processor has no such path
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, baseline.out) << path;
        EXPECT_EQ(Lab(With(run, {"--path", path, "--digest"})).out, digest.out) << path;
        ++compared;
    }
    RecordProperty("paths_compared_with_baseline", compared);
}

// The cells of a summary's one row by the names of its header.
std::map<std::string, std::string> SummaryCells(const std::string& out) {
    std::map<std::string, std::string> cells;
    const size_t end = out.find('\n');
    std::stringstream names(out.substr(0, end)), values(out.substr(end + 1));
    for (std::string name, value;
         std::getline(names, name, ',') && std::getline(values, value, ',');)
        cells[name] = value;
    return cells;
}

// The fraction of samples in each regime: a jammed gas, a gas that escapes, a gas that
// does neither.
TEST_F(LabCli, TheSummaryGivesTheShareOfSamplesInEachRegime) {
    const std::vector<std::string> flags = {"--summary", "--columns",
                                            "jammed,escaped,piston_outside,underflow,inside"};
    struct Regime {
        std::vector<std::string> run;
        const char *jammed, *escaped, *pistonOutside;
    };
    const Regime regimes[] = {
        {{"--load-state", MURVEL_JAMMED_STATE, "--steps", "2000", "--every", "100"}, "1", "0", "0"},
        // Samples at 100, 150 and 200: the particles are gone by the first; the piston,
        // thrown up, is above the vessel's top at the second by less than its step (the
        // next step mirrors it) and far beyond it at the third.
        {{"--seed", "1", "--divisor", "1e-3", "--steps", "200", "--every", "50"},
         "0",
         "1",
         "0.33333333333333333334"},
        {{"--seed", "1", "--divisor", "150", "--steps", "20000", "--every", "1000"}, "0", "0", "0"},
    };
    for (const Regime& g : regimes) {
        const Result r = Lab(With(g.run, flags));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        auto cells = SummaryCells(r.out);
        SCOPED_TRACE(r.out);
        EXPECT_EQ(cells["jammed"], g.jammed);
        EXPECT_EQ(cells["escaped"], g.escaped);
        EXPECT_EQ(cells["piston_outside"], g.pistonOutside);
        EXPECT_EQ(cells["underflow"], "0");
        EXPECT_EQ(cells["jammed_min"], g.jammed);
        EXPECT_EQ(cells["escaped_max"], g.escaped);
    }
}

// The sweep that the 32-bit and the Windows builds recorded, made here on every path.
void CompareWithRecord(LabCli& t, const char* record, const char* build) {
    if (!*record)
        GTEST_SKIP() << "no record of the " << build << " build given";
    std::vector<std::string> args;
    std::stringstream in(MURVEL_LAB_RECORD_ARGS);
    for (std::string a; std::getline(in, a, '|');)
        args.push_back(a);
    for (const wide::NamedPath& named : wide::Paths) {
        const char* path = named.name;
        for (const char* kind : {"samples", "summary"}) {
            const std::string wanted = ReadFile(fs::path(record) / (std::string(kind) + ".csv"));
            ASSERT_FALSE(wanted.empty()) << record << " has no " << kind;
            const bool summary = std::string(kind) == "summary";
            auto extra = summary ? std::vector<std::string>{"--summary"}
                                 : std::vector<std::string>{"--histogram", "5"};
            const Result r = t.Lab(With(With(args, extra), {"--path", path, "--jobs", "3"}));
            if (r.exitCode == 2 && r.err.find("has no") != std::string::npos)
                continue;
            ASSERT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(r.out, wanted) << build << " " << kind << " on " << path;
        }
    }
}

TEST_F(LabCli, The32BitBuildUnderQemuWritesTheSameBytes) {
    CompareWithRecord(*this, MURVEL_I686_LAB_RECORD, "32-bit");
}

TEST_F(LabCli, TheWindowsBuildUnderWineWritesTheSameBytes) {
    CompareWithRecord(*this, MURVEL_WINDOWS_LAB_RECORD, "Windows");
}

TEST_F(LabCli, InterruptedSweepLeavesTheOldFileOrNone) {
    const std::vector<std::string> longSweep = {"--seeds", "1-64", "--steps", "3000000",
                                                "--every", "1000", "--jobs",  "2"};
    for (bool existed : {true, false}) {
        SCOPED_TRACE(existed ? "over an old file" : "no file before");
        fs::remove_all(dir);
        fs::create_directories(dir);
        const std::string out = In("sweep.csv");
        if (existed)
            WriteFile(out, "the old results\n");
        const pid_t pid = Start(With(longSweep, {"--out", out}));
        // Well into the sweep: the first runs are written to the temporary file by now.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        ASSERT_EQ(kill(pid, SIGINT), 0);
        const auto sent = std::chrono::steady_clock::now();
        const Result r = Wait(pid);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
        EXPECT_EQ(r.exitCode, 130) << r.err;
        EXPECT_LT(seconds, 2.0) << "Ctrl+C ends the sweep at once";
        EXPECT_NE(r.err.find("interrupted"), std::string::npos) << r.err;
        if (existed) {
            EXPECT_EQ(ReadFile(out), "the old results\n");
            EXPECT_EQ(Files(), (std::vector<std::string>{"sweep.csv"}));
        } else {
            EXPECT_EQ(Files(), (std::vector<std::string>{}));
        }
    }
}

// On a terminal (script(1) gives the program one) the progress line comes on stderr, and
// only there; the CSV file is the same either way.
TEST_F(LabCli, ProgressShowsOnATerminalOnly) {
    auto onTerminal = [&](const std::string& command, const std::string& typescript) {
        std::vector<std::string> args = {"/usr/bin/script", "-qec", command, typescript};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        pid_t p = -1;
        EXPECT_EQ(posix_spawn(&p, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        waitpid(p, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    const std::string run =
        std::string(MURVEL_LAB) +
        " --seeds 1-4 --steps 1000000 --jobs 1 --path baseline --summary --out ";
    ASSERT_EQ(onTerminal(run + In("file.csv") + " 2>" + In("progress"), "/dev/null"), 0);
    EXPECT_EQ(ReadFile(In("progress")), "") << "stderr was a file there";
    ASSERT_EQ(onTerminal(run + In("terminal.csv"), In("typescript")), 0);
    const std::string shown = ReadFile(In("typescript"));
    EXPECT_NE(shown.find("steps/s"), std::string::npos) << shown;
    EXPECT_NE(shown.find("runs left"), std::string::npos) << shown;
    EXPECT_TRUE(std::regex_search(shown, std::regex("runs left, [0-9]+:[0-9]{2}:[0-9]{2} left")))
        << shown;
    EXPECT_EQ(ReadFile(In("file.csv")), ReadFile(In("terminal.csv")));
}

// It links nothing of the window system: no display library at all.
TEST(LabProgram, NeedsNoWindowSystem) {
    const std::string out = fs::path(MURVEL_LAB_SCRATCH) / "needed";
    fs::create_directories(MURVEL_LAB_SCRATCH);
    const std::string command = "readelf -d '" + std::string(MURVEL_LAB) + "' >'" + out + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string needed = ReadFile(out);
    ASSERT_NE(needed.find("libc.so"), std::string::npos) << needed;
    for (const char* library : {"SDL", "libX", "png", "freetype", "fontconfig", "wayland"})
        EXPECT_EQ(needed.find(library), std::string::npos) << library << " in\n" << needed;
}

// The size stored in a PNG's header chunk.
std::pair<int, int> PngSize(const std::string& png) {
    auto word = [&](size_t at) {
        return (static_cast<unsigned char>(png[at]) << 24) |
               (static_cast<unsigned char>(png[at + 1]) << 16) |
               (static_cast<unsigned char>(png[at + 2]) << 8) |
               static_cast<unsigned char>(png[at + 3]);
    };
    if (png.size() < 24 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
        png.compare(12, 4, "IHDR") != 0)
        return {0, 0};
    return {word(16), word(20)};
}

TEST_F(LabCli, ThePlotIsDrawnInTheSizeAsked) {
    const Result r = Lab({"--seed", "2", "--steps", "20000", "--every", "500", "--out",
                          In("run.csv"), "--plot", In("run.png"), "--plot-size", "640x360"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(PngSize(ReadFile(In("run.png"))), std::make_pair(640, 360));
    EXPECT_EQ(Files(), (std::vector<std::string>{"run.csv", "run.png"}));
}

TEST_F(LabCli, WithoutGnuplotTheCsvIsWrittenAndTheHintIsOneLine) {
    const Result r =
        Lab({"--seed", "2", "--steps", "2000", "--out", In("run.csv"), "--plot", In("run.png")},
            "/nonexistent");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("gnuplot is not installed"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("apt install"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(Files(), (std::vector<std::string>{"run.csv"}));
    // The header and the rows at steps 0, 1000 and 2000.
    const std::string csv = ReadFile(In("run.csv"));
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 4);
}

} // namespace
