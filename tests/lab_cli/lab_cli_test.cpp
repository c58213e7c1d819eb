// SPDX-License-Identifier: MIT
// The murvel-lab program as a user meets it: its options, its files, sweeps on several
// threads and in shares, interruption, plots, and the same bytes from every build.
#include "simulation/paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs the built murvel-lab binary as a child process and judges it from outside, by its exit
// code, its two output streams and the files it leaves. A fixture test starts in an emptied
// scratch folder; Start spawns the program with its streams sent to files there, and Wait reaps it
// and reads those files back into a Result. Lab does both in one call, while tests that send
// signals call the two halves themselves and act in between. Environment variables set in the test
// process reach the children, because Start builds their environment from environ.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// What a finished child left: its exit code, or 128 plus the signal that killed it, and copies of
// its streams. The copies matter because the next Start in the same folder truncates the files
// they came from.
struct Result {
    int exitCode;
    std::string out, err;
};

// Binary mode keeps line ends as they are, since the tests compare bytes. A file that cannot be
// opened gives an empty string and no error, so a caller that needs the file to exist has to check
// for that itself.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before a child started next can read it. An existing file is replaced.
void WriteFile(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

// The members are public because free helpers such as CompareWithRecord and EditedState take the
// fixture by reference and call Lab and In on it. Tests steer the next Start through stdinFrom and
// stdoutTo, and must put them back if they run the program again with ordinary streams.
class LabCli : public ::testing::Test {
  public:
    // The folder carries the test's name, so tests with different names do not disturb each
    // other's files. It is emptied at the start and not at the end, so the files of the last run
    // stay there to be looked at.
    void SetUp() override {
        dir = fs::path(MURVEL_LAB_SCRATCH) /
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir);
        fs::create_directories(dir);
    }

    // Starts the program with its output in files; `path` replaces PATH when given.
    pid_t Start(const std::vector<std::string>& args, const char* path = nullptr) {
        // The strings must all be in place before their pointers are taken: adding one later could
        // reallocate the vector and leave argv pointing at freed memory. The same holds for env
        // and envp below.
        std::vector<std::string> all = {MURVEL_LAB};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env;
        // With a replacement given, the inherited entry is dropped first so that one PATH remains.
        // The test is for a prefix: "PATH=/usr/bin" goes, while "LD_LIBRARY_PATH=/x" stays because
        // PATH= is not at its start.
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
        // Left empty, standard input is simply the one inherited from the test process.
        if (!stdinFrom.empty())
            posix_spawn_file_actions_addopen(&actions, 0, (dir / stdinFrom).c_str(), O_RDONLY, 0);
        // The file is truncated at each start, so output of an earlier run cannot be taken for
        // this one's. If stdoutTo names a device node in the folder, the same open leads to the
        // device, which is how the full-device cases work.
        posix_spawn_file_actions_addopen(&actions, 1, (dir / stdoutTo).c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, (dir / "stderr").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = -1;
        // The first argument is used as a path and not searched for in PATH, so a replaced PATH
        // changes what the program finds but not whether it starts. EXPECT is used because ASSERT
        // needs a function that returns void.
        EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    Result Wait(pid_t pid) {
        // The output files are read after waitpid returns, when the program can write no more to
        // them.
        int status = 0;
        waitpid(pid, &status, 0);
        // Death by a signal is reported the way a shell does it: a crash with SIGSEGV, number 11,
        // gives 139. The text comes from the file named stdout even if stdoutTo sent the output
        // elsewhere, so out is then empty in a fresh folder.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
                ReadFile(dir / "stdout"), ReadFile(dir / "stderr")};
    }

    // Blocks until the program ends, so it suits runs that finish by themselves. A null path
    // leaves PATH as inherited.
    Result Lab(const std::vector<std::string>& args, const char* path = nullptr) {
        return Wait(Start(args, path));
    }

    std::string In(const char* name) { return (dir / name).string(); }

    // The files in the scratch folder besides the program's own output.
    std::vector<std::string> Files() {
        std::vector<std::string> names;
        // Looks at the top level of the folder and takes names without their directory. A
        // temporary file or sidecar left behind shows up here, which makes a comparison with the
        // expected list a check for leftovers too.
        for (auto& e : fs::directory_iterator(dir)) {
            const std::string n = e.path().filename().string();
            if (n != "stdout" && n != "stderr")
                names.push_back(n);
        }
        // Directory iteration has no fixed order. Sorting makes the result comparable with a
        // literal list, which must then be in sorted order itself.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Some tests empty and recreate this folder between their cases, so paths from In keep their
    // meaning while the files behind them go.
    fs::path dir;
    // Standard input and output, in the scratch folder.
    std::string stdinFrom, stdoutTo = "stdout";
};

// Four seeds times two divisors make 8 runs. Samples at steps 0, 500 and so on to 3000 make 7 rows
// per run, or one row with --summary.
const std::vector<std::string> Sweep = {"--seeds", "1-4",  "--divisors", "3,150",
                                        "--steps", "3000", "--every",    "500"};

// The first list is taken by value, so shared lists such as Sweep stay unchanged. The additions go
// at the end in their own order, and calls can be nested.
std::vector<std::string> With(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Runs a table of faulty command lines and holds them all to one contract: exit code 2, one line
// on stderr with the program's prefix, nothing on stdout and no new file. The messages are
// fragments looked up in stderr, so wording around them may change.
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
        // The case with a folder that does not exist brings its own --out; naming a second one
        // would change what that case tests.
        bool hasOut = false;
        for (auto& a : args)
            hasOut |= a == "--out";
        if (!hasOut)
            args = With(args, {"--out", out});
        const Result r = Lab(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // Searching backwards from position 0 can match at the start alone, so this is a test for
        // a prefix.
        EXPECT_EQ(r.err.rfind("murvel-lab: ", 0), 0u) << r.err;
        // One newline in the whole of stderr means one message: neither a usage text nor a second
        // error may follow.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.out, "");
        // The faulty state was put there by the test itself. Files hides the captured streams, so
        // out.csv, its sidecar or a plot would appear as an extra name and fail here.
        EXPECT_EQ(Files(), (std::vector<std::string>{"bad.state"}));
    }
}

// Takes the output of a single job as the reference, then repeats the sweep with four jobs and cut
// into shares. The order of the rows must come from the sweep's definition and not from which
// thread ends first.
TEST_F(LabCli, SweepsAreTheSameForAnyNumberOfJobsAndShares) {
    for (const std::vector<std::string>& kind :
         {std::vector<std::string>{"--histogram", "3"}, std::vector<std::string>{"--summary"}}) {
        const Result one = Lab(With(With(Sweep, kind), {"--jobs", "1", "--out", In("one.csv")}));
        ASSERT_EQ(one.exitCode, 0) << one.err;
        const std::string whole = ReadFile(In("one.csv"));
        EXPECT_EQ(one.err, "") << "no progress when stderr is no terminal";
        // Without --out the CSV goes to standard output, so this also checks that both
        // destinations get the same bytes.
        const Result four = Lab(With(With(Sweep, kind), {"--jobs", "4"}));
        ASSERT_EQ(four.exitCode, 0) << four.err;
        EXPECT_EQ(four.out, whole);
        // 8 runs in 3 shares and in 11 (some of them empty).
        for (int count : {3, 11}) {
            // The shares are joined with nothing in between. To equal the whole, the header may
            // appear once, and a share without runs must add nothing: with 11 shares for 8 runs at
            // least 3 are empty, and they still have to exit with 0.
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
        EXPECT_EQ(whole.substr(0, 16), "run,seed,divisor");
        // The runs numbered through the sweep, across its shares: the last is the 8th.
        EXPECT_EQ(whole.substr(whole.rfind('\n', whole.size() - 2) + 1, 2), "8,");
    }
    // The file now holds the last kind tried, the summary, so there is a header and one row for
    // each of the 8 runs.
    const std::string rows = ReadFile(In("one.csv"));
    EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 1 + 8);
}

// Runs 2000 steps in one go and again as two halves joined by a saved state, then compares both
// the digest and the rows. This fails if the state loses even the last bit of a number that the
// later steps depend on.
TEST_F(LabCli, AResumedRunEqualsTheUnbrokenOne) {
    const std::vector<std::string> run = {"--seed", "9", "--divisor", "2.5", "--every", "250"};
    const Result whole = Lab(With(run, {"--steps", "2000", "--out", In("whole.csv")}));
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    const Result wholeDigest = Lab(With(run, {"--steps", "2000", "--digest"}));
    // The digest is 16 characters and a line end, 17 bytes in all.
    ASSERT_EQ(wholeDigest.out.size(), 17u) << wholeDigest.out;

    const Result first = Lab(
        With(run, {"--steps", "1000", "--save-state", In("half.state"), "--out", In("first.csv")}));
    ASSERT_EQ(first.exitCode, 0) << first.err;
    // After a loaded state --steps counts further steps, so 1000 here ends at step 2000. Seed and
    // divisor are left out because the state carries them. With --out given, standard output is
    // free for the digest.
    const Result second = Lab({"--load-state", In("half.state"), "--steps", "1000", "--every",
                               "250", "--out", In("second.csv"), "--digest"});
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(second.out, wholeDigest.out);
    // The resumed rows continue the count: the first half's rows, then the second's after
    // its header and its first row (the state it was saved in).
    std::string a = ReadFile(In("first.csv")), b = ReadFile(In("second.csv"));
    // The first cut removes the header, the second the row of step 1000, which already ends the
    // first file. That leaves rows 0 to 1000, five of them, plus 1250 to 2000, four more, against
    // the nine of the unbroken run.
    b = b.substr(b.find('\n') + 1);
    b = b.substr(b.find('\n') + 1);
    EXPECT_EQ(a + b, ReadFile(In("whole.csv")));
}

TEST_F(LabCli, EveryPathWritesTheSameBytes) {
    const std::vector<std::string> run = {"--seed",      "4",    "--divisor", "0.5",
                                          "--steps",     "5000", "--every",   "100",
                                          "--histogram", "4",    "--columns", "all"};
    // The baseline path sets the reference for the others. Sampling every 100 of 5000 steps with
    // all columns and a histogram makes a difference show near the step where it arises, while the
    // digest covers the final state.
    const Result baseline = Lab(With(run, {"--path", "baseline"}));
    ASSERT_EQ(baseline.exitCode, 0) << baseline.err;
    const Result digest = Lab(With(run, {"--path", "baseline", "--digest"}));
    int compared = 0;
    for (const wide::NamedPath& named : wide::Paths) {
        if (named.path == wide::Path::Baseline)
            continue;
        const char* path = named.name;
        const Result r = Lab(With(run, {"--path", path}));
        // Exit code 2 together with "has no" is how the program says that the processor lacks the
        // path. Other failures fall through to the assertion below.
        if (r.exitCode == 2 && r.err.find("has no") != std::string::npos)
            continue; // this processor has no such path
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, baseline.out) << path;
        EXPECT_EQ(Lab(With(run, {"--path", path, "--digest"})).out, digest.out) << path;
        ++compared;
    }
    // On a processor with nothing but the baseline the loop compares nothing and the test still
    // passes. The number in the report tells such a pass from a real comparison.
    RecordProperty("paths_compared_with_baseline", compared);
}

// The cells of a summary's one row by the names of its header.
std::map<std::string, std::string> SummaryCells(const std::string& out) {
    std::map<std::string, std::string> cells;
    // The first line gives the names and the rest the values, paired by position until either runs
    // out. The last value keeps the newline of its row, so a lookup of the final column would have
    // to allow for it.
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
    // The expected shares are kept as text and compared exactly, so the way the program prints a
    // fraction is part of what is tested.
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
    // The third share of the escaping gas is one sample in three: of steps 100, 150 and 200, the
    // piston counts as outside at 200 alone. The samples at 0 and 50 play no part, as the summary
    // takes the second half of the run.
    for (const Regime& g : regimes) {
        const Result r = Lab(With(g.run, flags));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // Looking up a name that the header lacks gives an empty string, which equals none of the
        // expected values, so a renamed column fails instead of passing silently.
        auto cells = SummaryCells(r.out);
        SCOPED_TRACE(r.out);
        EXPECT_EQ(cells["jammed"], g.jammed);
        EXPECT_EQ(cells["escaped"], g.escaped);
        EXPECT_EQ(cells["piston_outside"], g.pistonOutside);
        EXPECT_EQ(cells["underflow"], "0");
        // The smallest value can stand against the mean because these regimes are all or nothing:
        // a mean of 1 over flags of 0 and 1 needs a minimum of 1, and a mean of 0 has a minimum of
        // 0. The same reasoning covers the maximum of escaped.
        EXPECT_EQ(cells["jammed_min"], g.jammed);
        EXPECT_EQ(cells["escaped_max"], g.escaped);
    }
}

// The sweep that the 32-bit and the Windows builds recorded, made here on every path.
void CompareWithRecord(LabCli& t, const char* record, const char* build) {
    // Skipping returns from this helper and not from its caller. That is enough as long as the
    // call is the last statement of the test.
    if (!*record)
        GTEST_SKIP() << "no record of the " << build << " build given";
    std::vector<std::string> args;
    // The arguments arrive as one string with "|" between them, so an argument may contain spaces
    // but not that sign. They have to be those the record was made with.
    std::stringstream in(MURVEL_LAB_RECORD_ARGS);
    for (std::string a; std::getline(in, a, '|');)
        args.push_back(a);
    for (const wide::NamedPath& named : wide::Paths) {
        const char* path = named.name;
        for (const char* kind : {"samples", "summary"}) {
            const std::string wanted = ReadFile(fs::path(record) / (std::string(kind) + ".csv"));
            // ReadFile gives an empty string for a file that is not there, so this catches an
            // incomplete record before it is compared with real output.
            ASSERT_FALSE(wanted.empty()) << record << " has no " << kind;
            const bool summary = std::string(kind) == "summary";
            auto extra = summary ? std::vector<std::string>{"--summary"}
                                 : std::vector<std::string>{"--histogram", "5"};
            // The number of jobs is free here, since the output does not depend on it. The path
            // does not change it either, so one record serves all the paths of this processor.
            const Result r = t.Lab(With(With(args, extra), {"--path", path, "--jobs", "3"}));
            if (r.exitCode == 2 && r.err.find("has no") != std::string::npos)
                continue;
            ASSERT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(r.out, wanted) << build << " " << kind << " on " << path;
        }
    }
}

// Nothing is started under QEMU here: the record was made beforehand, and this build has to
// reproduce it. Without a record the test is skipped.
TEST_F(LabCli, The32BitBuildUnderQemuWritesTheSameBytes) {
    CompareWithRecord(*this, MURVEL_I686_LAB_RECORD, "32-bit");
}

TEST_F(LabCli, TheWindowsBuildUnderWineWritesTheSameBytes) {
    CompareWithRecord(*this, MURVEL_WINDOWS_LAB_RECORD, "Windows");
}

TEST_F(LabCli, InterruptedSweepLeavesTheOldFileOrNone) {
    // 64 runs of 3,000,000 steps on two threads are meant to outlast the wait below. A sweep that
    // finished first would fail the check for exit code 130.
    const std::vector<std::string> longSweep = {"--seeds", "1-64", "--steps", "3000000",
                                                "--every", "1000", "--jobs",  "2"};
    for (bool existed : {true, false}) {
        SCOPED_TRACE(existed ? "over an old file" : "no file before");
        // The folder is emptied for the second round as well, or the old file of the first would
        // still be there when the test expects none.
        fs::remove_all(dir);
        fs::create_directories(dir);
        const std::string out = In("sweep.csv");
        if (existed)
            WriteFile(out, "the old results\n");
        const pid_t pid = Start(With(longSweep, {"--out", out}));
        // Well into the sweep: the first runs are written to the temporary file by now.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        ASSERT_EQ(kill(pid, SIGINT), 0);
        // The clock starts after the signal is sent, so the bound covers the time to stop and
        // clean up and not the 1.5 seconds of work before.
        const auto sent = std::chrono::steady_clock::now();
        const Result r = Wait(pid);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
        EXPECT_EQ(r.exitCode, 130) << r.err;
        EXPECT_LT(seconds, 2.0) << "Ctrl+C ends the sweep at once";
        EXPECT_NE(r.err.find("interrupted"), std::string::npos) << r.err;
        // In both rounds the list of files must also be free of the temporary file. After Ctrl+C
        // no partial output is kept, unlike after the SIGTERM tested further down.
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
    // Runs a shell command under a pseudo-terminal and returns its exit code, which script passes
    // on because of its option -e. What the terminal would show is recorded in the typescript. The
    // command goes through a shell, so redirections inside it work; -1 stands for an end by a
    // signal.
    auto onTerminal = [&](const std::string& command, const std::string& typescript) {
        std::vector<std::string> args = {"/usr/bin/script", "-qec", command, typescript};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // script copies the session to its own standard output as well; that copy is dropped to
        // keep the test's output readable.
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
    // Standard output is still a terminal in this command and stderr alone goes to a file. An
    // empty file therefore shows that the program looks at stderr itself when it decides on
    // progress.
    ASSERT_EQ(onTerminal(run + In("file.csv") + " 2>" + In("progress"), "/dev/null"), 0);
    EXPECT_EQ(ReadFile(In("progress")), "") << "stderr was a file there";
    ASSERT_EQ(onTerminal(run + In("terminal.csv"), In("typescript")), 0);
    const std::string shown = ReadFile(In("typescript"));
    EXPECT_NE(shown.find("steps/s"), std::string::npos) << shown;
    EXPECT_NE(shown.find("runs left"), std::string::npos) << shown;
    // The remaining time has the form hours:minutes:seconds with two digits in the last two
    // places, such as 0:01:05.
    EXPECT_TRUE(std::regex_search(shown, std::regex("runs left, [0-9]+:[0-9]{2}:[0-9]{2} left")))
        << shown;
    EXPECT_EQ(ReadFile(In("file.csv")), ReadFile(In("terminal.csv")));
    // Rows to the terminal clear the progress line first, rather than run on after it.
    ASSERT_EQ(onTerminal(std::string(MURVEL_LAB) +
                             " --seed 1 --steps 4000000 --every 40000 --path baseline",
                         In("rows")),
              0);
    const std::string rows = ReadFile(In("rows"));
    EXPECT_NE(rows.find("steps/s"), std::string::npos) << "no progress shown";
    // The row of the last step must start right after a line end: run 1, seed 1, the default
    // divisor 150, step 4000000. The pattern below looks for the opposite, a digit that follows
    // the word "left" on the same line.
    EXPECT_NE(rows.find("\n1,1,150,4000000,"), std::string::npos) << rows;
    EXPECT_FALSE(std::regex_search(rows, std::regex("left +[0-9]"))) << rows;
}

// It links nothing of the window system: no display library at all.
TEST(LabProgram, NeedsNoWindowSystem) {
    // This test has no fixture, so nothing has prepared the folder. It is created if needed, and
    // other tests' folders inside it are left alone.
    const std::string out = fs::path(MURVEL_LAB_SCRATCH) / "needed";
    fs::create_directories(MURVEL_LAB_SCRATCH);
    const std::string command = "readelf -d '" + std::string(MURVEL_LAB) + "' >'" + out + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string needed = ReadFile(out);
    // Finding the C library shows that readelf really listed dependencies. With an empty list the
    // loop below would pass without having checked anything.
    ASSERT_NE(needed.find("libc.so"), std::string::npos) << needed;
    // These are parts of names: "libX" covers libX11 and libXext alike. The list holds what the
    // binary names directly, not what its libraries load in turn.
    for (const char* library : {"SDL", "libX", "png", "freetype", "fontconfig", "wayland"})
        EXPECT_EQ(needed.find(library), std::string::npos) << library << " in\n" << needed;
}

// The size stored in a PNG's header chunk.
std::pair<int, int> PngSize(const std::string& png) {
    // PNG stores numbers with the highest byte first. The casts matter where char is signed: 640
    // is stored as 0, 0, 2, 128, and the 128 would otherwise become -128 and fill the upper bits
    // with ones. With them 2 << 8 gives 512, plus 128 makes 640.
    auto word = [&](size_t at) {
        return (static_cast<unsigned char>(png[at]) << 24) |
               (static_cast<unsigned char>(png[at + 1]) << 16) |
               (static_cast<unsigned char>(png[at + 2]) << 8) |
               static_cast<unsigned char>(png[at + 3]);
    };
    // The length is checked first because the size occupies bytes 16 to 23. Before it come 8 bytes
    // of signature, 4 of chunk length and 4 of chunk type. Anything that is no PNG gives 0 by 0,
    // which fails a comparison with a real size.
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
    // The CSV brings its JSON sidecar with it and the plot has none. No script or data file for
    // the drawing may remain.
    EXPECT_EQ(Files(), (std::vector<std::string>{"run.csv", "run.csv.json", "run.png"}));
}

TEST_F(LabCli, WithoutGnuplotTheCsvIsWrittenAndTheHintIsOneLine) {
    // The replaced PATH names a folder that does not exist, so the program cannot find gnuplot
    // even where it is installed. The program itself still starts, because it is spawned by its
    // path.
    const Result r =
        Lab({"--seed", "2", "--steps", "2000", "--out", In("run.csv"), "--plot", In("run.png")},
            "/nonexistent");
    // A plot that cannot be drawn for want of gnuplot does not fail the run: the results are kept
    // and the user gets a hint.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("gnuplot is not installed"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("apt install"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(Files(), (std::vector<std::string>{"run.csv", "run.csv.json"}));
    // The header and the rows at steps 0, 1000 and 2000.
    const std::string csv = ReadFile(In("run.csv"));
    // No --every is given, so this also pins the default distance of 1000 steps between samples.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 4);
}

// --- the faults of the files it touches, its input and its readouts ------------------------

struct FileKind {
    // The first and the third flag describe the name itself, the others what it leads to once
    // links are followed. A link to a regular file is thus both a link and regular, and a link
    // that leads nowhere exists without being regular.
    bool exists, regular, link, fifo, character;
};

FileKind KindOf(const fs::path& p) {
    // With an error code given, a path that is not there is reported through the file type and
    // does not throw.
    std::error_code e;
    const auto link = fs::symlink_status(p, e);
    const auto target = fs::status(p, e);
    return {link.type() != fs::file_type::not_found, target.type() == fs::file_type::regular,
            link.type() == fs::file_type::symlink, target.type() == fs::file_type::fifo,
            target.type() == fs::file_type::character};
}

// A state as the program writes it, with `edit` applied to its text.
std::string EditedState(LabCli& t, const std::function<void(std::string&)>& edit) {
    // Lets the program write a real state at step 100, so the edits start from a valid file and
    // each case breaks just the part it means to. The caller must still have the ordinary streams
    // set, since this is a full run through the fixture.
    const Result r = t.Lab({"--seed", "3", "--steps", "100", "--out", t.In("made.csv"),
                            "--save-state", t.In("made.state")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::string text = ReadFile(t.In("made.state"));
    // The by-products are removed because the cases compare the folder with an exact list. The
    // text goes back to the caller, who stores it under the name the case needs.
    fs::remove(t.In("made.state"));
    fs::remove(t.In("made.csv"));
    fs::remove(t.In("made.csv.json"));
    edit(text);
    return text;
}

// Looks for the start right after a newline, so the first line of the text cannot be chosen and
// the wanted line must exist. The start should include its separator: "2 " finds body 2 but not
// body 20. The newline at the end of the line is kept.
void ReplaceLine(std::string& text, const std::string& start, const std::string& line) {
    const size_t at = text.find("\n" + start) + 1;
    text.replace(at, text.find('\n', at) - at, line);
}

// Starts `cat` reading `fifo` into `into`, as a reader on the other end of a FIFO.
pid_t ReadFifo(const std::string& fifo, const std::string& into) {
    // Opening a FIFO for reading waits until a writer opens it, so cat may be started well before
    // the program. The caller owns the returned process and must reap it.
    std::vector<std::string> args = {"/bin/cat", fifo};
    std::vector<char*> argv = {args[0].data(), args[1].data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, into.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t p = -1;
    posix_spawn(&p, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return p;
}

// The opening columns of a CSV, used to recognise one by its first bytes.
const std::string Header = "run,seed,divisor,step,";

// Each fault met as a user would meet it: the command, its exit code, its one message (or
// none) and the files it leaves in its folder. Device nodes, FIFOs and links are made in the
// test's own folder.
TEST_F(LabCli, FaultsOfFilesInputAndReadouts) {
    // One row of the table below. Setup runs in an emptied folder and args is asked for
    // afterwards. The files are those expected at the end, including what setup made, and check
    // adds what a case needs beyond the common rules.
    struct Fault {
        const char* what;
        std::function<void()> setup;
        std::function<std::vector<std::string>()> args;
        int exitCode;
        const char* message; // in the one line on stderr; nullptr: stderr is empty
        std::vector<std::string> files;
        std::function<void(const Result&)> check = nullptr;
        const char* stdinFrom = "";
        const char* stdoutTo = "stdout";
    };
    const std::vector<std::string> run = {"--seed", "1", "--steps", "20", "--every", "10"};
    auto with = [&](std::vector<std::string> more) { return With(run, more); };
    auto P = [&](const char* name) { return In(name); };
    // Creating a device node takes privileges on Linux. An ASSERT inside a lambda leaves the
    // lambda alone, so the loop asks for fatal failures after setup and ends the test there.
    auto mknod = [&](const char* name, int major, int minor) {
        ASSERT_EQ(::mknod(P(name).c_str(), S_IFCHR | 0666, makedev(major, minor)), 0) << name;
    };
    // Set by the setup of the FIFO case and used by its check. The table's lambdas capture by
    // reference, so they are valid inside this test and not beyond it.
    pid_t reader = -1;
    const std::vector<Fault> faults = {
        {"a character device is written in place, never replaced",
         [&] { mknod("null", 1, 3); },
         [&] {
             return with({"--out", P("null")});
         },
         0,
         nullptr,
         {"null"},
         [&](const Result&) { EXPECT_TRUE(KindOf(P("null")).character); }},
        {"a FIFO is written in place",
         [&] {
             // The reader has to be started before the program, because opening a FIFO for writing
             // waits for one.
             ASSERT_EQ(mkfifo(P("fifo").c_str(), 0644), 0);
             reader = ReadFifo(P("fifo"), P("got"));
         },
         [&] {
             return with({"--out", P("fifo")});
         },
         0,
         nullptr,
         {"fifo", "got"},
         [&](const Result&) {
             // The reader ends with the writer; one that never met a writer is ended here.
             int status;
             // Polls for at most 200 times 10 ms, about 2 seconds. waitpid gives 0 while cat still
             // runs and another value once it is reaped, which ends the loop.
             for (int i = 0; i < 200 && waitpid(reader, &status, WNOHANG) == 0; ++i)
                 std::this_thread::sleep_for(std::chrono::milliseconds(10));
             // Succeeds if cat is still there, and then it has to be reaped here. If the loop has
             // reaped it, kill fails and there is nothing left to wait for.
             if (kill(reader, SIGKILL) == 0)
                 waitpid(reader, &status, 0);
             // A program that wrote a temporary file and renamed it would have put a regular file
             // in the FIFO's place, and the reader would have got nothing.
             EXPECT_TRUE(KindOf(P("fifo")).fifo);
             EXPECT_EQ(ReadFile(P("got")).rfind(Header, 0), 0u);
         }},
        {"standard output named as a file is a stream",
         [] {},
         [&] {
             // A stream gets no sidecar, so the list of files for this case is empty.
             return with({"--out", "/dev/fd/1"});
         },
         0,
         nullptr,
         {},
         [&](const Result& r) { EXPECT_EQ(r.out.rfind(Header, 0), 0u) << r.out; }},
        {"a link is followed and its target replaced",
         [&] {
             WriteFile(P("target.csv"), "old\n");
             // The link is relative and is resolved from the folder it lies in. The sidecar takes
             // its name from the link as given on the command line, not from the target.
             fs::create_symlink("target.csv", P("link.csv"));
         },
         [&] {
             return with({"--out", P("link.csv")});
         },
         0,
         nullptr,
         {"link.csv", "link.csv.json", "target.csv"},
         [&](const Result&) {
             // Both halves are needed: renaming onto the link would keep the new data but lose the
             // link and leave the old text in the target.
             EXPECT_TRUE(KindOf(P("link.csv")).link);
             EXPECT_EQ(ReadFile(P("target.csv")).rfind(Header, 0), 0u);
         }},
        {"--out and --save-state as one file",
         [] {},
         [&] {
             return with({"--out", P("F"), "--save-state", P("F")});
         },
         2,
         "name one file",
         {}},
        {"--out and --plot as one file",
         [] {},
         [&] {
             return with({"--out", P("p.png"), "--plot", P("p.png")});
         },
         2,
         "name one file",
         {}},
        {"--save-state and --plot as one file",
         [] {},
         [&] {
             return with({"--save-state", P("s.svg"), "--plot", P("s.svg")});
         },
         2,
         "name one file",
         {}},
        {"two names of one file through a hard link",
         [&] {
             WriteFile(P("a.csv"), "a\n");
             // The two paths differ as text and share one file, so comparing names would not
             // notice the clash. The old content must survive the refusal.
             fs::create_hard_link(P("a.csv"), P("b.csv"));
         },
         [&] {
             return with({"--out", P("a.csv"), "--save-state", P("b.csv")});
         },
         2,
         "name one file",
         {"a.csv", "b.csv"},
         [&](const Result&) { EXPECT_EQ(ReadFile(P("a.csv")), "a\n"); }},
        {"the state read named as the output",
         [&] { WriteFile(P("s"), EditedState(*this, [](std::string&) {})); },
         [&] {
             return std::vector<std::string>{"--load-state", P("s"), "--steps", "5",
                                             "--out",        P("s")};
         },
         2,
         "--load-state and --out name one file",
         {"s"},
         [&](const Result&) { EXPECT_EQ(ReadFile(P("s")).rfind("murvel-lab state 1\n", 0), 0u); }},
        {"a folder as the output is refused before the run",
         [&] { fs::create_directory(P("adir")); },
         [&] {
             // The number of steps is large on purpose: a destination tried only at the end would
             // let all 100,000,000 steps run before the error.
             return std::vector<std::string>{"--seed",    "1",     "--steps",
                                             "100000000", "--out", P("adir")};
         },
         2,
         "--out: cannot write",
         {"adir"}},
        {"a folder as the state leaves the CSV unwritten",
         [&] { fs::create_directory(P("adir")); },
         [&] {
             // The destinations stand or fall together: keep.csv could be written, but it may not
             // appear when the state cannot.
             return with({"--out", P("keep.csv"), "--save-state", P("adir")});
         },
         2,
         "--save-state: cannot write",
         {"adir"}},
        {"the digest to a full device",
         [&] { mknod("full", 1, 7); },
         [&] { return with({"--digest"}); },
         2,
         "cannot write standard output: No space left on device",
         {"full"},
         nullptr,
         "",
         "full"},
        {"the CSV to a full device",
         [&] { mknod("full", 1, 7); },
         [&] { return with({}); },
         2,
         "cannot write standard output: No space left on device",
         {"full"},
         nullptr,
         "",
         "full"},
        {"a divisor whose speeds' squares overflow",
         [] {},
         [&] {
             // This value is far below what a double can hold, where it would become 0. The
             // expected message calls it too small and not "no number", so it has to be read in a
             // wider format.
             return std::vector<std::string>{"--seed",  "1", "--divisor",   "1e-4000",
                                             "--steps", "1", "--histogram", "5"};
         },
         2,
         "is too small",
         {}},
        {"a state whose temperature lies beyond the format",
         [&] {
             WriteFile(P("hot.state"), EditedState(*this, [](std::string& t) {
                           // Squaring 2^8200 gives 2^16400. In a format whose values end below
                           // 2^16384, as x87 extended does, that cannot be represented, so the
                           // readouts must refuse the state.
                           ReplaceLine(t, "2 ", "2 0x1p+7 0x1p+7 0x1p+8200 0x0p+0");
                       }));
         },
         [&] {
             return std::vector<std::string>{
                 "--load-state", P("hot.state"), "--steps", "1", "--histogram", "5"};
         },
         2,
         "too large for the readouts",
         {"hot.state"}},
        {"a state whose squares overflow but whose readouts fit",
         [&] {
             WriteFile(P("fast.state"), EditedState(*this, [](std::string& t) {
                           // The square of 1.5 x 2^8191 is 1.125 x 2^16383, which still fits below
                           // 2^16384. The sum of two such squares is 1.125 x 2^16384 and does not,
                           // although a mean over the bodies would. The order of scaling and
                           // adding therefore decides between a number and infinity.
                           ReplaceLine(t, "2 ", "2 0x1p+7 0x1p+7 0x1.8p+8191 0x1.8p+8191");
                       }));
         },
         [&] {
             return std::vector<std::string>{
                 "--load-state", P("fast.state"), "--steps", "1", "--histogram", "5"};
         },
         0,
         nullptr,
         {"fast.state"},
         [&](const Result& r) {
             EXPECT_EQ(r.out.find("inf"), std::string::npos) << r.out;
             EXPECT_EQ(r.out.find("nan"), std::string::npos) << r.out;
             // The fast particle alone in the top speed bin, the others in the bottom one,
             // each count followed by its expectation.
             EXPECT_TRUE(std::regex_search(
                 r.out, std::regex(",23,[^,]+,0,[^,]+,0,[^,]+,0,[^,]+,1,[^,]+,23,")))
                 << r.out;
         }},
        {"a plot's name with a line break in it",
         [] {},
         [&] {
             // A line that begins with "!" is a shell command to gnuplot, so a line break in a
             // name would let the rest of it act as one. The check looks in the test's working
             // directory, which the child shares.
             return with({"--out", P("r.csv"), "--plot", P("a\n!touch INJECTED\n#.png")});
         },
         2,
         "control character",
         {},
         [&](const Result&) { EXPECT_FALSE(fs::exists("INJECTED")); }},
        {"an escape sequence in a state file",
         [&] { WriteFile(P("esc.state"), "murvel-lab state \x1b[2J\n"); },
         [&] {
             // The message has to spell the escape byte out as visible characters, so that quoting
             // a file's content cannot drive the user's terminal. The check after the run looks
             // for the raw byte.
             return std::vector<std::string>{"--load-state", P("esc.state"), "--steps", "1"};
         },
         2,
         "a state of version \\x1b[2J,",
         {"esc.state"},
         [&](const Result& r) { EXPECT_EQ(r.err.find('\x1b'), std::string::npos); }},
        {"CR CR LF line ends in a state file",
         [&] { WriteFile(P("cr.state"), "murvel-lab state 1\r\r\nstep 0\r\r\n"); },
         [&] {
             // One carriage return belongs to the line end and is dropped. The second stays part
             // of the version, which is then "1\r" and not 1, and the message shows it in readable
             // form.
             return std::vector<std::string>{"--load-state", P("cr.state"), "--steps", "1"};
         },
         2,
         "a state of version 1\\r,",
         {"cr.state"}},
        {"a state file without end",
         [&] { mknod("zero", 1, 5); },
         [&] {
             // The device never reports an end, so the limit has to be applied while reading;
             // asking for the size beforehand would not help.
             return std::vector<std::string>{"--load-state", P("zero"), "--steps", "1"};
         },
         2,
         "is larger than 1048576 bytes",
         {"zero"}},
        {"a step count that would wrap",
         [&] {
             WriteFile(P("late.state"), EditedState(*this, [](std::string& t) {
                           // Ten more steps would lead to 18446744073709551620, five past the
                           // largest 64-bit value; unsigned arithmetic would wrap that to 4. The
                           // sum must be refused before the run starts.
                           ReplaceLine(t, "step ", "step 18446744073709551610");
                       }));
         },
         [&] {
             return std::vector<std::string>{"--load-state", P("late.state"), "--steps",
                                             "10",           "--every",       "5"};
         },
         2,
         "past 18446744073709551615",
         {"late.state"}},
        {"a state on standard input",
         [&] { WriteFile(P("in.state"), EditedState(*this, [](std::string&) {})); },
         [&] {
             return std::vector<std::string>{"--load-state", "-", "--steps", "2", "--every", "1"};
         },
         0,
         nullptr,
         {"in.state"},
         [&](const Result& r) {
             // The state was saved at step 100 and runs two steps on, so its last row is step 102.
             // Seed 3 and divisor 150 come from the state itself.
             EXPECT_NE(r.out.find("\n1,3,150,102,"), std::string::npos) << r.out;
         },
         "in.state"},
        {"the final state has its row",
         [] {},
         [&] { return std::vector<std::string>{"--seed", "1", "--steps", "25", "--every", "10"}; },
         0,
         nullptr,
         {},
         [&](const Result& r) {
             // 25 is no multiple of 10, so the rows are those of steps 0, 10 and 20 plus one for
             // the final state. With the header that makes five lines.
             EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 5) << r.out;
             EXPECT_NE(r.out.find("\n1,1,150,25,"), std::string::npos) << r.out;
         }},
        {"an empty list of divisors",
         [] {},
         [&] {
             return with({"--divisors", ""});
         },
         2,
         "--divisors: an empty value",
         {}},
        {"a divisor's label without its spaces",
         [] {},
         [&] {
             return with({"--divisors", " 150 ,3"});
         },
         0,
         nullptr,
         {},
         [&](const Result& r) {
             // The label is trimmed before it is printed. Spaces kept in it would change the
             // column and break a later search for the divisor.
             EXPECT_NE(r.out.find("\n1,1,150,0,"), std::string::npos) << r.out;
             EXPECT_NE(r.out.find("\n2,1,3,0,"), std::string::npos) << r.out;
         }},
        {"the digest and the CSV both on standard output",
         [] {},
         [&] {
             return with({"--digest", "--out", "-"});
         },
         2,
         "both on standard output",
         {}},
        {"an option without its value",
         [] {},
         [&] { return std::vector<std::string>{"--seed"}; },
         2,
         "--seed: its value is missing",
         {}},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.what);
        fs::remove_all(dir);
        fs::create_directories(dir);
        f.setup();
        if (HasFatalFailure())
            return;
        // Set after setup and cleared right after the run, because setup may itself run the
        // program through EditedState. In the case that reads a state from standard input, the
        // file would not exist yet when that earlier run tried to open it.
        stdinFrom = f.stdinFrom;
        stdoutTo = f.stdoutTo;
        const Result r = Lab(f.args());
        stdinFrom.clear();
        stdoutTo = "stdout";
        EXPECT_EQ(r.exitCode, f.exitCode) << r.err;
        if (f.message) {
            EXPECT_EQ(r.err.rfind("murvel-lab: ", 0), 0u) << r.err;
            EXPECT_NE(r.err.find(f.message), std::string::npos) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        } else {
            EXPECT_EQ(r.err, "");
        }
        // Sorted in a copy because Files returns sorted names, which lets the table list them in a
        // convenient order.
        auto files = f.files;
        std::sort(files.begin(), files.end());
        EXPECT_EQ(Files(), files);
        if (f.check)
            f.check(r);
    }
}

// Each signal that ends a run gives 128 plus its number, leaves the old file as it was and
// no temporary file beside it.
TEST_F(LabCli, EachSignalEndsTheRunWithItsOwnCode) {
    for (const auto& [signal, code] : {std::pair{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}}) {
        SCOPED_TRACE(strsignal(signal));
        fs::remove_all(dir);
        fs::create_directories(dir);
        WriteFile(In("run.csv"), "the old results\n");
        const pid_t pid = Start(
            {"--seed", "1", "--steps", "100000000", "--every", "1000", "--out", In("run.csv")});
        // Gives the program time to start and to be ready for the signal. The run of 100,000,000
        // steps is long enough to be still under way.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ASSERT_EQ(kill(pid, signal), 0);
        const Result r = Wait(pid);
        EXPECT_EQ(r.exitCode, code) << r.err;
        EXPECT_NE(r.err.find("interrupted"), std::string::npos) << r.err;
        EXPECT_EQ(ReadFile(In("run.csv")), "the old results\n");
        // No sidecar may appear beside the old file either: it would describe results that were
        // never put in place.
        EXPECT_EQ(Files(), (std::vector<std::string>{"run.csv"}));
    }
}

// gnuplot's process, once the program has started it.
pid_t GnuplotOf(pid_t parent) {
    for (auto& e : fs::directory_iterator("/proc")) {
        const std::string stat = ReadFile(e.path() / "stat");
        // The process name stands in brackets and may itself contain spaces or brackets, so the
        // fields are counted from the last closing one. From "4242 (gnuplot) S 4200" the text
        // after it gives the state S and the parent 4200. A process that ends during the scan
        // reads as empty and is passed over.
        const size_t close = stat.rfind(')');
        if (close == std::string::npos || stat.find("(gnuplot)") == std::string::npos)
            continue;
        std::istringstream rest(stat.substr(close + 2));
        char state;
        pid_t ppid;
        rest >> state >> ppid;
        // Comparing the parent keeps another gnuplot on the same machine from being taken for this
        // one. The folder's name under /proc is the process number.
        if (ppid == parent)
            return std::stoi(e.path().filename().string());
    }
    return -1;
}

// Ctrl+C while gnuplot draws: the old CSV stays, the program ends at once, gnuplot with it,
// and quietly.
TEST_F(LabCli, CtrlCWhileThePlotIsDrawn) {
    if (system("command -v gnuplot >/dev/null") != 0)
        GTEST_SKIP() << "no gnuplot";
    WriteFile(In("run.csv"), "the old results\n");
    // A sample at each of 60,000 steps gives gnuplot enough to draw that the signal can arrive in
    // the middle of it.
    const pid_t pid = Start({"--seed", "1", "--steps", "60000", "--every", "1", "--out",
                             In("run.csv"), "--plot", In("run.png")});
    pid_t gnuplot = -1;
    // Waits up to 3000 times 10 ms, 30 seconds, as the simulation has to finish before there is
    // anything to draw.
    for (int i = 0; i < 3000 && gnuplot < 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        gnuplot = GnuplotOf(pid);
    }
    ASSERT_GT(gnuplot, 0) << "gnuplot never started";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // As the terminal sends it: to the program's process group (its own here).
    ASSERT_EQ(kill(pid, SIGINT), 0);
    const auto sent = std::chrono::steady_clock::now();
    const Result r = Wait(pid);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
    EXPECT_EQ(r.exitCode, 130) << r.err.substr(0, 2000);
    EXPECT_LT(seconds, 2.0);
    // Besides the program's own message nothing may appear, so complaints by gnuplot about its
    // broken input would fail this.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err.substr(0, 2000);
    // The simulation is over by now, yet the new CSV may not have been put in place: that has to
    // wait until the plot is finished too.
    EXPECT_EQ(ReadFile(In("run.csv")), "the old results\n");
    EXPECT_EQ(Files(), (std::vector<std::string>{"run.csv"}));
    // Signal 0 sends nothing and just asks whether the process exists. One that has ended but was
    // not reaped still counts as existing, so it has to be gone completely.
    EXPECT_NE(kill(gnuplot, 0), 0) << "gnuplot still runs";
}

// SIGTERM, as a cluster sends it at a time limit, keeps a sweep's finished runs in a partial
// output beside the destination; --resume continues it to the bytes of the unbroken sweep.
TEST_F(LabCli, ATerminatedSweepIsResumedToTheSameBytes) {
    // 24 seeds and 2 divisors make 48 runs on three threads.
    const std::vector<std::string> sweep = {"--seeds", "1-24",   "--divisors", "3,150",
                                            "--steps", "400000", "--jobs",     "3"};
    // Runs of one row, and of rows enough to be handed on while the run goes on, which a
    // partial output must not keep in part.
    struct Kind {
        std::vector<std::string> args;
        size_t rowsPerRun;
    };
    // 400,000 steps sampled every 100 give 4000 rows and the one at step 0, hence 4001.
    for (const Kind& kind :
         {Kind{{"--every", "50000", "--summary"}, 1}, Kind{{"--every", "100"}, 4001}}) {
        SCOPED_TRACE(kind.args[1] + " " + kind.args.back());
        const auto kindArgs = With(sweep, kind.args);
        const auto args = With(kindArgs, {"--out", In("s.csv")});
        const Result unbroken = Lab(With(kindArgs, {"--out", In("u.csv")}));
        ASSERT_EQ(unbroken.exitCode, 0) << unbroken.err;
        WriteFile(In("s.csv"), "the old results\n");
        const pid_t pid = Start(args);
        // The signal has to fall after the first finished run and before the last. The checks for
        // an empty partial output and for its size below tell when the wait no longer fits the
        // speed of the machine.
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        ASSERT_EQ(kill(pid, SIGTERM), 0);
        const Result r = Wait(pid);
        EXPECT_EQ(r.exitCode, 143) << r.err;
        EXPECT_NE(r.err.find("kept in " + In("s.csv.partial")), std::string::npos) << r.err;
        EXPECT_EQ(ReadFile(In("s.csv")), "the old results\n");
        const std::string partial = ReadFile(In("s.csv.partial"));
        ASSERT_FALSE(partial.empty());
        EXPECT_EQ(ReadFile(In("u.csv")).compare(0, partial.size(), partial), 0)
            << "the partial output is the start of the whole one";
        EXPECT_LT(partial.size(), ReadFile(In("u.csv")).size()) << "terminated too late";
        // Without the header the number of rows must divide by the rows of one run. Three finished
        // runs have 12,004 lines, and 12,003 is 3 times 4001; a run cut short would leave a
        // remainder.
        EXPECT_EQ((std::count(partial.begin(), partial.end(), '\n') - 1) % kind.rowsPerRun, 0u)
            << "complete runs only";
        // The resumed command repeats the options of the stopped one and adds --resume. Its result
        // replaces the old file, and the partial output is gone afterwards.
        const Result resumed = Lab(With(args, {"--resume"}));
        ASSERT_EQ(resumed.exitCode, 0) << resumed.err;
        EXPECT_EQ(ReadFile(In("s.csv")), ReadFile(In("u.csv")));
        EXPECT_FALSE(fs::exists(In("s.csv.partial")));
        fs::remove(In("u.csv"));
    }
    // A partial output of another sweep, or none, is refused and changes nothing.
    const std::vector<std::string> small = {"--seeds", "1-4", "--steps", "100", "--every", "50"};
    ASSERT_EQ(Lab(With(small, {"--out", In("whole.csv")})).exitCode, 0);
    const std::string whole = ReadFile(In("whole.csv"));
    // The header differs from the one this sweep writes, which is enough to tell that the file
    // belongs to something else. The finished CSV has to stay untouched.
    WriteFile(In("whole.csv.partial"), "seed,step\n1,2\n");
    Result r = Lab(With(small, {"--out", In("whole.csv"), "--resume"}));
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("is no partial output of this sweep"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(In("whole.csv")), whole);
    fs::remove(In("whole.csv.partial"));
    r = Lab(With(small, {"--out", In("whole.csv"), "--resume"}));
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("there is no partial output"), std::string::npos) << r.err;
}

// Finished runs waiting for their turn beyond the memory's bound go through a temporary file
// and come out the same.
TEST_F(LabCli, RunsWaitingInTheTemporaryFileComeOutTheSame) {
    const std::vector<std::string> sweep = {"--seeds", "1-30", "--steps", "3000",
                                            "--every", "500",  "--jobs",  "4"};
    const Result inMemory = Lab(sweep);
    ASSERT_EQ(inMemory.exitCode, 0) << inMemory.err;
    // Start copies the environment at each call, so the variable reaches the next child. With a
    // bound of one byte, a finished run that has to wait for an earlier one cannot stay in memory.
    setenv("MURVEL_LAB_WAITING_BYTES", "1", 1);
    const Result spilled = Lab(sweep);
    // Taken back before the assertion, which may leave the test and would otherwise pass the
    // setting on to later tests in this process.
    unsetenv("MURVEL_LAB_WAITING_BYTES");
    ASSERT_EQ(spilled.exitCode, 0) << spilled.err;
    EXPECT_EQ(spilled.out, inMemory.out);
    // The header and 30 runs of 7 rows, 211 lines, show that no run was lost or written twice in
    // both outputs alike.
    EXPECT_EQ(std::count(spilled.out.begin(), spilled.out.end(), '\n'), 1 + 30 * 7);
}

// A long run keeps a checkpoint state; started from it, it writes the same rows on.
TEST_F(LabCli, ARunResumedFromItsCheckpointWritesTheSameRows) {
    const std::vector<std::string> run = {"--seed", "6", "--divisor", "2.5", "--every", "1000"};
    const Result whole =
        Lab(With(run, {"--steps", "30000", "--out", In("whole.csv"), "--checkpoint", In("ck.state"),
                       "--checkpoint-every", "12000"}));
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    const std::string checkpoint = ReadFile(In("ck.state"));
    // Checkpoints fall at steps 12000 and 24000; the next would be 36000, past the end. The later
    // one replaces the earlier, so the file holds step 24000 and 6000 steps remain.
    EXPECT_NE(checkpoint.find("\nstep 24000\n"), std::string::npos) << checkpoint;
    EXPECT_EQ(Files(), (std::vector<std::string>{"ck.state", "whole.csv", "whole.csv.json"}));
    const Result rest = Lab({"--load-state", In("ck.state"), "--steps", "6000", "--every", "1000",
                             "--out", In("rest.csv")});
    ASSERT_EQ(rest.exitCode, 0) << rest.err;
    const std::string all = ReadFile(In("whole.csv")), tail = ReadFile(In("rest.csv"));
    const std::string rows = tail.substr(tail.find('\n') + 1);
    // An empty remainder would match the end of any file, so the comparison below needs proof that
    // there are rows.
    ASSERT_GT(rows.size(), 100u);
    // The resumed run starts with the row of step 24000, which the unbroken file has too. Its
    // seven rows, up to step 30000, must be the end of that file byte for byte.
    EXPECT_EQ(all.substr(all.size() - rows.size()), rows);
    EXPECT_EQ(Lab(With(run, {"--steps", "30000", "--digest"})).out,
              Lab({"--load-state", In("ck.state"), "--steps", "6000", "--digest"}).out);
}

// A CSV file has its provenance beside it; the CSV itself is what standard output gets.
TEST_F(LabCli, TheProvenanceSidecarSaysWhereTheOutputCameFrom) {
    const std::vector<std::string> run = {"--seed", "7", "--steps", "3000", "--every", "1000"};
    const Result r = Lab(With(run, {"--out", In("a.csv")}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string csv = ReadFile(In("a.csv")), json = ReadFile(In("a.csv.json"));
    EXPECT_EQ(csv, Lab(run).out) << "nothing of the machine or the date in the CSV";
    const std::string digest = Lab(With(run, {"--digest"})).out;
    // One byte less than the array is offered, so the zero at the end remains even if the name is
    // cut off.
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    // Digest, size and host are worked out here independently and searched for as the JSON should
    // print them. The digest loses its line end first. The pattern with the closing bracket shows
    // that the command line was recorded up to its last argument.
    for (const std::string& wanted :
         {std::string("\"program\": \"murvel-lab\""), std::string("\"version\": \""),
          "\"final_digest\": \"" + digest.substr(0, 16) + "\"",
          "\"bytes\": " + std::to_string(csv.size()), "\"host\": \"" + std::string(host) + "\"",
          std::string("\"--out\", \"") + In("a.csv") + "\"]", std::string("\"steps\": 3000"),
          std::string("\"path\": \""), std::string("\"date\": \"20")})
        EXPECT_NE(json.find(wanted), std::string::npos) << wanted << " in\n" << json;
    EXPECT_TRUE(std::regex_search(json, std::regex("\"xxh3\": \"[0-9a-f]{16}\""))) << json;
    // Its name is taken like any other destination's.
    const Result clash = Lab(With(run, {"--out", In("b.csv"), "--save-state", In("b.csv.json")}));
    EXPECT_EQ(clash.exitCode, 2);
    EXPECT_NE(clash.err.find("name one file"), std::string::npos) << clash.err;
    EXPECT_FALSE(fs::exists(In("b.csv")));
}

// The threads of a process, as the kernel counts them.
int ThreadsOf(pid_t pid) {
    // The line looks like "Threads:" followed by a tab and the number; the label has 8 characters,
    // and the conversion skips the white space. The result is -1 if the process no longer exists.
    std::istringstream status(ReadFile("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Threads:", 0) == 0)
            return std::stoi(line.substr(8));
    return -1;
}

// By default a sweep runs as many jobs as the processors it may run on (taskset, a Slurm
// allocation), not as many as the machine has.
TEST_F(LabCli, TheDefaultJobsAreTheProcessorsItMayRunOn) {
    cpu_set_t before, one;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    if (CPU_COUNT(&before) < 2)
        GTEST_SKIP() << "one processor only";
    CPU_ZERO(&one);
    // Takes the first processor this process is allowed to use. Processor 0 would be a poor
    // choice, as it may lie outside the permitted set.
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &before)) {
            CPU_SET(c, &one);
            break;
        }
    // The child takes the affinity of the thread that starts it. The threads it runs are
    // held against those of --jobs 1 and 2 (a sanitizer's run-time may add its own).
    auto threadsWith = [&](const std::vector<std::string>& jobs) {
        // Set before the start, because the child inherits it and counts its processors early on.
        // The test's own thread gets its former set back right after the spawn, while the child
        // keeps the single processor.
        EXPECT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
        const pid_t pid = Start(With({"--seeds", "1-8", "--steps", "100000000", "--every",
                                      "1000000", "--summary", "--out", In("sweep.csv")},
                                     jobs));
        sched_setaffinity(0, sizeof before, &before);
        // The worker threads must exist by the time they are counted, and the sweep is long enough
        // not to have ended. Afterwards it is interrupted and reaped, so the three measurements do
        // not overlap.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const int threads = ThreadsOf(pid);
        kill(pid, SIGINT);
        Wait(pid);
        return threads;
    };
    const int byDefault = threadsWith({}), oneJob = threadsWith({"--jobs", "1"}),
              twoJobs = threadsWith({"--jobs", "2"});
    // Confirms that the measure responds to the number of jobs. Without this the equality below
    // could hold simply because the count never changes.
    EXPECT_EQ(twoJobs, oneJob + 1);
    EXPECT_EQ(byDefault, oneJob) << "one processor, one job";
}

} // namespace
