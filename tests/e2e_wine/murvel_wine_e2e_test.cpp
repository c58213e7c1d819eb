// SPDX-License-Identifier: MIT
// The Windows program as a person meets it: the x86-64 murvel.exe under Wine on an X server
// with a window manager, found by its title, driven with the pointer and the keyboard, and
// judged by screenshots of its window as the Linux program is (tests/e2e). The picture it
// must show at start is the Linux build's, shown on the same desktop: right of the control
// strip, where the program draws everything itself, pixel for pixel. The strip is drawn by
// the system's controls, with Wine's fonts and colours, so there the Windows program is held
// to its own starting picture.
//
// One desktop, one Wine prefix and one wineserver serve the whole run (starting them takes
// seconds); each test starts its own murvel.exe.
#include "tests/e2e/murvel_scenarios_support.h"
#include "tests/e2e/picture_support.h"
#include "tests/e2e/processes_support.h"
#include "tests/e2e/window_watch_support.h"
#include "tests/e2e/x_desktop_support.h"
#include "tests/e2e_wine/wine_session_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace e2e {
namespace {

constexpr int kScreenWidth = 1024, kScreenHeight = 768;

// What the whole run shares.
struct Session {
    std::string dir;
    Desktop desktop;
    WineSession wine;
    // The Linux build's client area right after start-up, as the same desktop showed it.
    Picture linux_start;
    // The session user's system colours, by name ("ButtonFace"), as 0xRRGGBB.
    std::map<std::string, uint32_t> colours;
};
Session* session = nullptr;

// "245 245 245", as the registry keeps a colour.
std::optional<uint32_t> RegistryColour(const std::string& text) {
    unsigned r, g, b;
    char rest;
    if (std::sscanf(text.c_str(), "%u %u %u%c", &r, &g, &b, &rest) != 3 || r > 255 || g > 255 ||
        b > 255)
        return std::nullopt;
    return r << 16 | g << 8 | b;
}

// The murvel.exe under test: the build's, or another given in MURVEL_WINDOWS_PROGRAM.
std::string WindowsProgram() {
    const char* given = std::getenv("MURVEL_WINDOWS_PROGRAM");
    return given && *given ? given : MURVEL_WINDOWS_PROGRAM;
}

// Ends the program if it still runs, the way a person would first (through the window
// manager), and waits until its window has left the desktop, so that the next program's
// window is the only one with the title.
void CloseAndForget(const Desktop& desktop, pid_t program, const std::string& window) {
    if (program > 0 && !Ended(program)) {
        if (!window.empty())
            desktop.Tool({"wmctrl", "-i", "-c", window});
        if (!WaitExit(program, Seconds(10)))
            End(program);
    }
    PollUntil([&] { return desktop.FindWindows(kTitleRegex).empty(); }, kLimit);
}

class WineDesktop : public ::testing::Environment {
  public:
    void SetUp() override {
        const auto began = Clock::now();
        session = new Session;
        Session& s = *session;
        s.dir = std::string(MURVEL_E2E_WINE_ARTIFACTS) + "/session";
        fs::remove_all(s.dir);
        fs::create_directories(s.dir);

        std::string why = s.desktop.Start(s.dir, kScreenWidth, kScreenHeight);
        ASSERT_TRUE(why.empty()) << "no X desktop for the run: " << why;

        const char* prefix = std::getenv("MURVEL_E2E_WINEPREFIX");
        why = s.wine.Start(s.desktop, prefix && *prefix ? prefix : MURVEL_E2E_WINEPREFIX, s.dir);
        ASSERT_TRUE(why.empty()) << "no Wine session for the run: " << why;
        for (const auto& [name, value] : s.wine.ReadKey("HKCU\\Control Panel\\Colors"))
            if (auto c = RegistryColour(value))
                s.colours[name] = *c;

        ASSERT_NO_FATAL_FAILURE(ReadLinuxStart(s));
        std::cout << "[ e2e_wine ] the desktop, the Wine session and the Linux build's picture "
                  << "took " << Seconds(Clock::now() - began).count() << " s" << std::endl;
    }

    void TearDown() override {
        if (!session)
            return;
        session->wine.Stop();
        session->desktop.Stop();
        EndAll();
        delete session;
        session = nullptr;
    }

  private:
    // The Linux build on the same desktop, on its default display, as a user starts it. Its
    // window first shows the field and the walls only, and the bodies with the first paint
    // right after; the picture counts once the bodies stand where they start and two
    // screenshots agree. Where no Linux build can run (the 32-bit build of these tests, in
    // the emulated i386 machine), MURVEL_E2E_LINUX_START names the picture that a run of
    // the 64-bit tests kept of it (session/linux-start.png).
    static void ReadLinuxStart(Session& s) {
        if (const char* kept = std::getenv("MURVEL_E2E_LINUX_START"); kept && *kept) {
            std::optional<Picture> p = LoadPng(kept);
            ASSERT_TRUE(p && !p->empty()) << "cannot read the Linux build's picture " << kept;
            s.linux_start = *p;
            SavePng(s.linux_start, s.dir + "/linux-start.png");
            return;
        }
        ASSERT_STRNE(MURVEL_PROGRAM, "")
            << "this build has no Linux program; MURVEL_E2E_LINUX_START names its picture";
        SpawnOptions shown;
        shown.env = s.desktop.Env();
        shown.env["MURVEL_DISPLAY"] = std::nullopt;
        shown.env["MURVEL_DUMP_DIR"] = std::nullopt;
        shown.env["LC_ALL"] = "C";
        shown.log_path = s.dir + "/murvel-linux.log";
        pid_t linux_run = Spawn({MURVEL_PROGRAM}, shown);
        WindowWatch w(s.desktop, s.dir);
        ASSERT_TRUE(w.Find(linux_run, kTitleRegex)) << "its log: " << shown.log_path;
        Picture previous;
        ASSERT_TRUE(w.WaitFor("the Linux build's starting picture", [&](const Picture& p) {
            bool bodies = true;
            for (const Probe& probe : kVesselProbes)
                bodies = bodies && probe.at.x < p.width && probe.at.y < p.height &&
                         p.at(probe.at.x, probe.at.y) == probe.colour;
            bool settled = bodies && p == previous;
            previous = p;
            return settled;
        }));
        s.linux_start = previous;
        SavePng(s.linux_start, s.dir + "/linux-start.png");
        CloseAndForget(s.desktop, linux_run, w.window());
    }
};

[[maybe_unused]] const auto* const registered =
    ::testing::AddGlobalTestEnvironment(new WineDesktop);

class MurvelUnderWine : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(session && !session->linux_start.empty()) << "the run has no session";
        dir_ = std::string(MURVEL_E2E_WINE_ARTIFACTS) + "/" + TestName();
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        murvel_ = session->wine.Run({WindowsProgram()}, dir_ + "/murvel.log");
        shown_.emplace(session->desktop, dir_);
        ASSERT_TRUE(shown_->Find(murvel_, kTitleRegex))
            << "murvel's log: " << dir_ << "/murvel.log";
        ASSERT_NO_FATAL_FAILURE(ReadStart());
    }

    void TearDown() override {
        if (HasFailure()) {
            if (auto s = session->desktop.Screenshot())
                SavePng(*s, dir_ + "/at-failure-screen.png");
            // What the window manager holds of the window, beside the screenshots.
            if (shown_ && !shown_->window().empty())
                std::ofstream(dir_ + "/at-failure-window.txt")
                    << desktop().Tool({"xwininfo", "-id", shown_->window()}).out
                    << desktop().Tool({"xprop", "-id", shown_->window()}).out;
            std::cout << "[ e2e_wine ] screenshots and logs of this test: " << dir_ << std::endl;
        }
        CloseAndForget(session->desktop, murvel_, shown_ ? shown_->window() : "");
    }

    // The window's starting picture: the Linux build's right of the control strip, and
    // whatever the strip shows once two screenshots agree.
    void ReadStart() {
        const Picture& want = session->linux_start;
        WindowPlace place = shown_->Place();
        ASSERT_EQ(place.client.width(), want.width) << "the client area's width";
        ASSERT_EQ(place.client.height(), want.height) << "the client area's height";
        const Rect drawn = RightOfStrip();
        Picture previous;
        ASSERT_TRUE(shown_->WaitFor(
            "the Linux build's picture right of the control strip",
            [&](const Picture& p) {
                bool settled = p.Cut(drawn) == want.Cut(drawn) && p == previous;
                previous = p;
                return settled;
            },
            &want));
        start_ = previous;
    }

    static Rect RightOfStrip() {
        const Picture& p = session->linux_start;
        return Rect{kControlStripWidth, 0, p.width, p.height};
    }
    static Rect Strip() { return Rect{0, 0, kControlStripWidth, session->linux_start.height}; }

    const Desktop& desktop() const { return session->desktop; }

    std::string dir_;
    pid_t murvel_ = -1;
    Picture start_;
    std::optional<WindowWatch> shown_;
};

TEST_F(MurvelUnderWine, StartsWithTheLinuxBuildsPicture) {
    EXPECT_EQ(desktop().Title(shown_->window()), kTitle);
    // The window of 450 x 350 less its frame and caption, as Win32 lays them out.
    WindowPlace place = shown_->Place();
    EXPECT_EQ(place.client.width(), 444);
    EXPECT_EQ(place.client.height(), 325);

    // Right of the strip, pixel for pixel the Linux build's; the strip is reported.
    const Picture& linux_start = session->linux_start;
    const Rect drawn = RightOfStrip(), strip = Strip();
    Difference right = Compare(start_.Cut(drawn), linux_start.Cut(drawn));
    EXPECT_EQ(right.count, 0) << right.Describe();
    Difference left = Compare(start_.Cut(strip), linux_start.Cut(strip));
    const std::string strip_mask = shown_->Keep(
        "control strip difference", DifferenceMask(start_.Cut(strip), linux_start.Cut(strip)));
    shown_->Keep("start", start_);
    shown_->Keep("linux start", linux_start);
    std::cout << "[ e2e_wine ] right of the control strip: " << right.count << " of "
              << drawn.width() * drawn.height() << " pixels differ from the Linux build's; "
              << "the control strip: " << left.count << " of " << strip.width() * strip.height()
              << " (marked in " << strip_mask << ")" << std::endl;
    RecordProperty("vessel_pixels_differing", int(right.count));
    RecordProperty("control_strip_pixels_differing", int(left.count));
    // Kept where the other word size's tests find it: the whole client area, the strip
    // included, is the same for the 32-bit and the 64-bit program under the same Wine.
    SavePng(start_, session->dir + "/windows-start.png");
    if (const char* other = std::getenv("MURVEL_E2E_X86_64_START"); other && *other) {
        std::optional<Picture> x86_64 = LoadPng(other);
        ASSERT_TRUE(x86_64 && !x86_64->empty())
            << "cannot read the x86-64 program's picture " << other;
        Difference whole = Compare(start_, *x86_64);
        EXPECT_TRUE(whole.same_size)
            << "the x86-64 program's picture is " << x86_64->width << " x " << x86_64->height;
        EXPECT_EQ(whole.count, 0) << "against the x86-64 program's: " << whole.Describe();
        std::cout << "[ e2e_wine ] the whole client area: " << whole.count << " of "
                  << start_.width * start_.height << " pixels differ from the x86-64 program's"
                  << std::endl;
    }

    // The program's own colours, and the system's where the controls stand: the window
    // class's background is the button face; the edit box is a window's background inside
    // a window frame (WS_BORDER).
    struct SystemProbe {
        const char* what;
        Point at;
        const char* colour;
    };
    const SystemProbe system_probes[] = {
        {"the control strip", {5, 300}, "ButtonFace"},
        {"inside the divisor box", {80, 155}, "Window"},
        {"the divisor box's border", {10, 150}, "WindowFrame"},
    };
    for (const SystemProbe& probe : system_probes) {
        auto colour = session->colours.find(probe.colour);
        ASSERT_NE(colour, session->colours.end()) << "no system colour " << probe.colour;
        EXPECT_EQ(Hex(start_.at(probe.at.x, probe.at.y)), Hex(colour->second))
            << probe.what << " at (" << probe.at.x << ", " << probe.at.y << ")";
    }
    for (const Probe& probe : kVesselProbes)
        EXPECT_EQ(Hex(start_.at(probe.at.x, probe.at.y)), Hex(probe.colour))
            << probe.what << " at (" << probe.at.x << ", " << probe.at.y << ")";

    // A minimise and a close button and nothing to size or maximise it with, as the window
    // manager allows it and as Wine asks for it in the Motif hints (flags: functions and
    // decorations; functions 0x2c: move, minimise, close).
    ToolResult props =
        desktop().Tool({"xprop", "-id", shown_->window(), "-notype", "_NET_WM_ALLOWED_ACTIONS",
                        "_MOTIF_WM_HINTS", "_NET_WM_PID"});
    for (const char* allowed :
         {"_NET_WM_ACTION_MOVE", "_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_CLOSE"})
        EXPECT_NE(props.out.find(allowed), std::string::npos) << allowed << " in " << props.out;
    for (const char* refused :
         {"_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"})
        EXPECT_EQ(props.out.find(refused), std::string::npos) << refused << " in " << props.out;
    EXPECT_NE(props.out.find("_MOTIF_WM_HINTS = 0x3, 0x2c,"), std::string::npos) << props.out;
    // The window is the process this test started (the loader became murvel.exe), whose
    // exit code the close tests read.
    EXPECT_NE(props.out.find("_NET_WM_PID = " + std::to_string(murvel_) + "\n"), std::string::npos)
        << props.out;

    // Win32 puts the window of 450 x 350 in the middle of the screen, and its client area
    // inside it after the frame's border on the left and the border and the caption above;
    // Wine keeps the client area there and lets the window manager frame it its own way.
    ASSERT_TRUE(place.frame);
    EXPECT_GT(place.client.top, place.frame->top) << "no title bar above the client area";
    const int border = (kWindowWidth - place.client.width()) / 2;
    const int above = kWindowHeight - place.client.height() - border;
    EXPECT_EQ(place.client.left, (kScreenWidth - kWindowWidth) / 2 + border);
    EXPECT_EQ(place.client.top, (kScreenHeight - kWindowHeight) / 2 + above);
    ASSERT_FALSE(shown_->last_screen().empty());
    SavePng(shown_->last_screen().Cut(*place.frame), dir_ + "/window.png");
}

// The program's icon as drawn in its grid: 16 rows of 16 characters from a legend of names
// of the classic 16 colours, or "transparent".
struct IconGrid {
    std::vector<std::string> rows;
    std::map<char, std::optional<uint32_t>> legend; // nothing: transparent
};

std::optional<IconGrid> ReadIconGrid(const std::string& path) {
    static const std::map<std::string, uint32_t> palette = {
        {"black", 0x000000}, {"maroon", 0x800000},  {"green", 0x008000}, {"olive", 0x808000},
        {"navy", 0x000080},  {"purple", 0x800080},  {"teal", 0x008080},  {"silver", 0xC0C0C0},
        {"gray", 0x808080},  {"red", 0xFF0000},     {"lime", 0x00FF00},  {"yellow", 0xFFFF00},
        {"blue", 0x0000FF},  {"fuchsia", 0xFF00FF}, {"aqua", 0x00FFFF},  {"white", 0xFFFFFF}};
    std::ifstream in(path);
    if (!in)
        return std::nullopt;
    IconGrid grid;
    const std::regex legend_line(R"(^(\S) = (\S+)\s*$)");
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::smatch m;
        if (std::regex_match(line, m, legend_line)) {
            const std::string name = m[2];
            if (name == "transparent")
                grid.legend[m.str(1)[0]] = std::nullopt;
            else if (auto c = palette.find(name); c != palette.end())
                grid.legend[m.str(1)[0]] = c->second;
            else
                return std::nullopt;
        } else {
            grid.rows.push_back(line);
        }
    }
    if (grid.rows.size() != 16)
        return std::nullopt;
    for (const std::string& row : grid.rows) {
        if (row.size() != 16)
            return std::nullopt;
        for (char c : row)
            if (!grid.legend.count(c))
                return std::nullopt;
    }
    return grid;
}

TEST_F(MurvelUnderWine, ShowsItsIconAsItsGridDrawsIt) {
    auto grid = ReadIconGrid(MURVEL_ICON_GRID);
    ASSERT_TRUE(grid) << "cannot read the icon's grid " << MURVEL_ICON_GRID;

    // The pictures Wine hands the window manager: width, height and that many 0xAARRGGBB
    // pixels, one picture after another.
    ToolResult r = desktop().Tool({"xprop", "-id", shown_->window(), "-notype", "-f",
                                   "_NET_WM_ICON", "32c", R"( = $0+\n)", "_NET_WM_ICON"});
    ASSERT_TRUE(r.ok()) << r.out;
    std::vector<uint32_t> words;
    {
        size_t eq = r.out.find('=');
        ASSERT_NE(eq, std::string::npos) << "no icon on the window: " << r.out;
        std::istringstream in(r.out.substr(eq + 1));
        for (std::string item; std::getline(in, item, ',');)
            words.push_back(uint32_t(std::stoul(item)));
    }

    bool has_16 = false;
    int images = 0;
    for (size_t at = 0; at + 2 <= words.size();) {
        const uint32_t w = words[at], h = words[at + 1];
        ASSERT_TRUE(w > 0 && h > 0 && w % 16 == 0 && h % 16 == 0)
            << "an icon picture of " << w << " x " << h;
        ASSERT_LE(at + 2 + size_t(w) * h, words.size()) << "a cut-off icon picture";
        SCOPED_TRACE("the icon picture of " + std::to_string(w) + " x " + std::to_string(h));
        has_16 = has_16 || (w == 16 && h == 16);
        ++images;
        // Each cell of the grid, a square of pixels; transparent ones with no opacity at all.
        long wrong = 0;
        std::string first;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                const uint32_t got = words[at + 2 + size_t(y) * w + x];
                const char cell = grid->rows[y * 16 / h][x * 16 / w];
                const std::optional<uint32_t> want = grid->legend.at(cell);
                bool right = want ? got == (0xFF000000u | *want) : (got >> 24) == 0;
                if (!right && wrong++ == 0) {
                    char text[96];
                    std::snprintf(text, sizeof text, "(%u, %u) is 0x%08X, wants %s", x, y, got,
                                  want ? ("0xFF" + Hex(*want)).c_str() : "transparent");
                    first = text;
                }
            }
        EXPECT_EQ(wrong, 0) << "pixels unlike the grid, the first " << first;
        at += 2 + size_t(w) * h;
    }
    EXPECT_GT(images, 0);
    EXPECT_TRUE(has_16) << "no picture of 16 x 16, the icon's own size";
}

TEST_F(MurvelUnderWine, GoRunsStopFreezesAndResetBringsTheStartBack) {
    GoRunsStopFreezesAndResetBringsTheStartBack(*shown_, start_);
}

TEST_F(MurvelUnderWine, NothingIsDrawnWhileVisibleIsOff) {
    NothingIsDrawnWhileVisibleIsOff(*shown_, start_);
}

TEST_F(MurvelUnderWine, DivisorsThatAreNoNumberAboveZeroStartNothing) {
    DivisorsThatAreNoNumberAboveZeroStartNothing(*shown_, start_);
}

// Where Wine draws the Reset button's dotted focus frame: two pixels inside its edges.
constexpr Rect kResetFocusFrame{12, 14, 83, 35};

// Activated again, a top-level window takes the keyboard focus itself (DefWindowProc on
// WM_ACTIVATE), so the Reset button, which has it at start, no longer shows that it has.
TEST_F(MurvelUnderWine, MinimisedAndRestoredTheWindowShowsItsPictureAgain) {
    auto face = session->colours.find("ButtonFace");
    ASSERT_NE(face, session->colours.end()) << "no system colour ButtonFace";
    MinimisedAndRestoredTheWindowShowsItsPictureAgain(
        *shown_, start_, {WithoutFocusFrame(start_, kResetFocusFrame, face->second)});
}

class ClosedWhileRunning : public MurvelUnderWine,
                           public ::testing::WithParamInterface<CloseWay> {};

// Within a second of the close: the worker's end and the short pause before the message
// loop ends take a fraction of that.
TEST_P(ClosedWhileRunning, EndsWithExitCodeZero) {
    ClosedWhileRunningEndsWithExitCodeZero(*shown_, start_, murvel_, GetParam(), Seconds(1));
}

INSTANTIATE_TEST_SUITE_P(ThroughTheWindowManager, ClosedWhileRunning,
                         ::testing::ValuesIn(CloseWays()),
                         [](const ::testing::TestParamInfo<CloseWay>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace e2e
