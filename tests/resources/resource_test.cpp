// SPDX-License-Identifier: MIT
// What the program holds stays flat while it paints and while it is minimised and restored,
// with the gas paused and with it running: every kind of handle of the window system
// exactly (windows, DCs, bitmaps, brushes, pens, fonts and the rest), and the memory of the
// process within a bound far above its noise and far below any leak of a picture's size.
#include "tests/program/program_support.h"

#include "platform/win32_subset/handles.h"

#include <cstdio>
#include <fstream>
#include <malloc.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MURVEL_SANITIZED 1
// The sanitizers' count of the bytes the program holds (GCC ships no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace program_test {
namespace {

using w32::Kind;

const Kind Kinds[] = {Kind::Window, Kind::Dc,   Kind::Bitmap, Kind::Brush,  Kind::Pen,
                      Kind::Font,   Kind::Icon, Kind::Cursor, Kind::Thread, Kind::Instance};
const char* const KindNames[] = {"windows", "DCs",   "bitmaps", "brushes", "pens",
                                 "fonts",   "icons", "cursors", "threads", "instances"};

// The heap in use: the sanitizer's own count of live bytes, or glibc's for the arena of
// the window thread, which does all the painting and resizing.
size_t HeapInUse() {
#if defined(MURVEL_SANITIZED)
    return __sanitizer_get_current_allocated_bytes();
#else
    struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
#endif
}

// The process's resident memory.
size_t Resident() {
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * size_t(sysconf(_SC_PAGESIZE));
}

struct Holdings {
    int handles[std::size(Kinds)];
    size_t heap, resident;
};

// Taken with the worker held between its steps and frames, so that no frame of its own
// holds a DC at the moment of counting.
Holdings Take() {
    WorkerHold hold;
    Holdings h;
    for (size_t i = 0; i < std::size(Kinds); ++i)
        h.handles[i] = w32::HandleCount(Kinds[i]);
    h.heap = HeapInUse();
    h.resident = Resident();
    return h;
}

// A leak of a few dozen bytes a paint, or of one back buffer (349 x 325 pixels) a resize,
// is beyond these; what the allocator keeps for itself between runs is far below.
constexpr size_t HeapBound = 256 << 10;
constexpr size_t ResidentBound = 48 << 20;

struct Case {
    const char* name;
    bool running;
    bool cycles; // minimise and restore, or paint
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class ResourceTest : public ProgramTest, public ::testing::WithParamInterface<Case> {
  protected:
    static void Paint() {
        InvalidateRect(MainWindow, nullptr, FALSE);
        UpdateWindow(MainWindow);
    }
    static void Cycle() {
        ASSERT_TRUE(headless::Minimize(MainWindow));
        ASSERT_TRUE(PumpUntil([] { return IsIconic(MainWindow) != FALSE; }));
        ASSERT_TRUE(headless::Restore(MainWindow));
        ASSERT_TRUE(PumpUntil([] { return !IsIconic(MainWindow); }));
        // The paint the restore posted.
        Pump(0);
    }
    void Repeat(int times) {
        for (int n = 0; n < times; ++n) {
            if (GetParam().cycles)
                ASSERT_NO_FATAL_FAILURE(Cycle()) << "cycle " << n + 1;
            else
                Paint();
        }
        Pump(0);
    }
};

TEST_P(ResourceTest, HandlesAndMemoryStayFlat) {
    const Case& c = GetParam();
    if (c.running) {
        ClickGo();
        ASSERT_TRUE(Running);
    }
    const int times = c.cycles ? 1000 : 10000;
    // Caches fill and queues reach their size first.
    ASSERT_NO_FATAL_FAILURE(Repeat(times / 20));
    const Holdings before = Take();
    const unsigned long long steps = WorkerSteps;
    ASSERT_NO_FATAL_FAILURE(Repeat(times));
    const Holdings after = Take();

    for (size_t i = 0; i < std::size(Kinds); ++i)
        EXPECT_EQ(after.handles[i], before.handles[i]) << KindNames[i];
    EXPECT_GT(before.handles[0], 4); // the main window and its controls were counted
    const long long heap = (long long)after.heap - (long long)before.heap;
    const long long resident = (long long)after.resident - (long long)before.resident;
    std::printf("%d %s, gas %s (%llu steps): heap %+lld bytes, resident %+lld bytes\n", times,
                c.cycles ? "minimise/restore cycles" : "paints", c.running ? "running" : "paused",
                WorkerSteps - steps, heap, resident);
    EXPECT_LT(heap, (long long)HeapBound);
#if !defined(MURVEL_SANITIZED)
    // A sanitizer's allocator keeps freed memory back on purpose; there the heap count
    // above is the one that means something.
    EXPECT_LT(resident, (long long)ResidentBound);
#endif
    if (c.running) {
        EXPECT_TRUE(Running);
        EXPECT_GT(WorkerSteps, steps);
    }
}

INSTANTIATE_TEST_SUITE_P(Program, ResourceTest,
                         ::testing::Values(Case{"paints_paused", false, false},
                                           Case{"paints_running", true, false},
                                           Case{"cycles_paused", false, true},
                                           Case{"cycles_running", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace program_test
