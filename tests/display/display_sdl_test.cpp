// SPDX-License-Identifier: MIT
// The SDL display's own work, on SDL's offscreen video driver (no screen needed): the wake-up
// of the window thread from another thread, SDL's queue kept free of a flood of wake-ups,
// input that a wake-up neither adds to nor splits, and the changed rectangle that present
// copies into the window's image.
#include "platform/win32_subset/display.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
const display::Backend& Sdl = *display::FindBackend("sdl");

class SdlDisplay : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        std::string why;
        opened_ = Sdl.init(&why);
        if (!opened_)
            std::fprintf(stderr, "SDL's offscreen display did not open: %s\n", why.c_str());
    }
    static void TearDownTestSuite() {
        if (opened_)
            SDL_Quit();
        unsetenv("SDL_VIDEODRIVER");
    }
    void SetUp() override {
        if (!opened_)
            GTEST_SKIP() << "no offscreen SDL video driver";
        // Nothing left over from the test before: no wake owed, no event queued.
        Sdl.wait(0);
        display::Event e;
        while (Sdl.poll_event(&e)) {
        }
    }
    void TearDown() override {
        if (window_)
            Sdl.close_window(window_);
    }
    // A window and the SDL window behind it (the only one SDL has; the backend keeps its
    // handle to itself).
    SDL_Window* Open(int width, int height, const char* caption) {
        window_ = Sdl.open_window(0x51, RECT{10, 20, 10 + width + 6, 20 + height + 25}, width,
                                  height, caption, nullptr);
        if (!window_)
            return nullptr;
        for (Uint32 id = 1; id < 64; ++id)
            if (SDL_Window* w = SDL_GetWindowFromID(id))
                return w;
        return nullptr;
    }
    static int QueuedEvents() {
        return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    // Seconds a wait with a 10 s timeout took; a lost wake-up makes it 10.
    static double TimedWait() {
        auto t0 = Clock::now();
        Sdl.wait(10000);
        return std::chrono::duration<double>(Clock::now() - t0).count();
    }

    static inline bool opened_ = false;
    void* window_ = nullptr;
};

TEST_F(SdlDisplay, AWakeEndsTheWaitWhetherItComesBeforeOrDuringIt) {
    Sdl.wake();
    EXPECT_LT(TimedWait(), 5.0);

    // Another thread wakes right as the window thread goes to wait: sometimes before, sometimes
    // inside SDL's wait, and never lost.
    std::atomic<int> round{0};
    std::atomic<bool> done{false};
    std::thread waker([&] {
        for (int seen = 0; !done;) {
            int r = round.load();
            if (r == seen) {
                std::this_thread::yield();
                continue;
            }
            seen = r;
            if (r % 3 == 1)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            Sdl.wake();
        }
    });
    double worst = 0;
    for (int i = 1; i <= 60; ++i) {
        round = i;
        worst = std::max(worst, TimedWait());
        display::Event e;
        while (Sdl.poll_event(&e)) {
        }
    }
    done = true;
    round = 1000;
    waker.join();
    EXPECT_LT(worst, 5.0);
}

TEST_F(SdlDisplay, ThousandsOfWakesQueueOneEventAndNoInput) {
    std::thread worker([] {
        for (int i = 0; i < 20000; ++i)
            Sdl.wake();
    });
    worker.join();
    EXPECT_LE(QueuedEvents(), 1);
    display::Event e;
    EXPECT_FALSE(Sdl.poll_event(&e));
    // Taken by the wait, the wake-up leaves the next wait to its timeout.
    Sdl.wait(0);
    auto t0 = Clock::now();
    Sdl.wait(30);
    EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(25));
}

TEST_F(SdlDisplay, AWakeBetweenAKeyAndItsTextDoesNotPartThem) {
    SDL_Window* native = Open(40, 30, "Keys");
    ASSERT_NE(native, nullptr);
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.windowID = SDL_GetWindowID(native);
    key.key.keysym.sym = SDLK_q;
    key.key.keysym.scancode = SDL_SCANCODE_Q;
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    text.text.windowID = key.key.windowID;
    std::strcpy(text.text.text, "q");
    ASSERT_EQ(SDL_PushEvent(&key), 1);
    Sdl.wake();
    ASSERT_EQ(SDL_PushEvent(&text), 1);

    display::Event e;
    ASSERT_TRUE(Sdl.poll_event(&e));
    EXPECT_EQ(e.type, display::EventType::KeyDown);
    EXPECT_EQ(e.vk, unsigned('Q'));
    EXPECT_EQ(e.window, uintptr_t(0x51));
    ASSERT_TRUE(Sdl.poll_event(&e));
    EXPECT_EQ(e.type, display::EventType::Text);
    EXPECT_EQ(e.ch, uint32_t('q'));
    EXPECT_TRUE(e.of_key) << "the wake parted the key from its text";
    EXPECT_FALSE(Sdl.poll_event(&e)) << "another event came, of type " << int(e.type);
}

// A 40 x 30 surface whose every pixel tells where it is: red from x, green from y.
w32::Surface Gradient() {
    w32::Surface s;
    s.width = 40;
    s.height = 30;
    s.pixels.resize(40 * 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            s.pixels[size_t(y * 40 + x)] = uint32_t(x * 6) << 16 | uint32_t(y * 8) << 8 | 0x5A;
    return s;
}

TEST_F(SdlDisplay, PresentCopiesTheChangedRectangleOnlyAndStaysInsideTheWindow) {
    SDL_Window* native = Open(40, 30, "Pixels \xE9");
    ASSERT_NE(native, nullptr);
    EXPECT_STREQ(SDL_GetWindowTitle(native), "Pixels \xC3\xA9"); // Windows-1252 to UTF-8
    const w32::Surface s = Gradient();
    Sdl.present(window_, s, RECT{5, 7, 15, 12});
    // Partly outside the surface: only the part inside is copied.
    Sdl.present(window_, s, RECT{35, 25, 60, 50});
    Sdl.wait(0);

    SDL_Surface* image = SDL_GetWindowSurface(native);
    ASSERT_NE(image, nullptr);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            Uint32 raw = 0;
            std::memcpy(&raw,
                        static_cast<uint8_t*>(image->pixels) + y * image->pitch +
                            x * image->format->BytesPerPixel,
                        image->format->BytesPerPixel);
            Uint8 r, g, b;
            SDL_GetRGB(raw, image->format, &r, &g, &b);
            uint32_t got = uint32_t(r) << 16 | uint32_t(g) << 8 | b;
            bool changed = (x >= 5 && x < 15 && y >= 7 && y < 12) || (x >= 35 && y >= 25);
            ASSERT_EQ(got, changed ? s.pixels[size_t(y * 40 + x)] : 0u) << x << "," << y;
        }
}

// At scale 2 (MURVEL_SCALE) the window is twice the size each way, a changed rectangle goes
// to the screen as 2 x 2 blocks of its pixels and nothing else, and a mouse position comes
// back in the program's pixels, the block it falls in (outside the window too). The scale
// is chosen once per process, so this runs in a process of its own.
void ScaledWindowChecks() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("MURVEL_SCALE", "2", 1);
    std::string why;
    if (!Sdl.init(&why)) {
        std::fprintf(stderr, "no offscreen display: %s\n", why.c_str());
        std::_Exit(2);
    }
    void* window = Sdl.open_window(0x51, RECT{10, 20, 56, 75}, 40, 30, "Scaled", nullptr);
    SDL_Window* native = nullptr;
    for (Uint32 id = 1; id < 64 && !native; ++id)
        native = SDL_GetWindowFromID(id);
    if (!window || !native)
        std::_Exit(3);
    int w = 0, h = 0;
    SDL_GetWindowSize(native, &w, &h);
    if (w != 80 || h != 60) {
        std::fprintf(stderr, "window of %d x %d\n", w, h);
        std::_Exit(4);
    }
    const w32::Surface s = Gradient();
    Sdl.present(window, s, RECT{5, 7, 15, 12});
    Sdl.present(window, s, RECT{35, 25, 60, 50});
    Sdl.wait(0);
    SDL_Surface* image = SDL_GetWindowSurface(native);
    if (!image || image->w != 80 || image->h != 60)
        std::_Exit(5);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 80; ++x) {
            Uint32 raw = 0;
            std::memcpy(&raw,
                        static_cast<uint8_t*>(image->pixels) + y * image->pitch +
                            x * image->format->BytesPerPixel,
                        image->format->BytesPerPixel);
            Uint8 r, g, b;
            SDL_GetRGB(raw, image->format, &r, &g, &b);
            uint32_t got = uint32_t(r) << 16 | uint32_t(g) << 8 | b;
            const int px = x / 2, py = y / 2;
            bool changed = (px >= 5 && px < 15 && py >= 7 && py < 12) || (px >= 35 && py >= 25);
            uint32_t want = changed ? s.pixels[size_t(py * 40 + px)] : 0u;
            if (got != want) {
                std::fprintf(stderr, "screen pixel %d,%d is %06x, not %06x\n", x, y, got, want);
                std::_Exit(6);
            }
        }
    display::Event e;
    while (Sdl.poll_event(&e)) {
    }
    struct Move {
        int x, y, want_x, want_y;
    };
    for (Move m : {Move{0, 0, 0, 0}, Move{1, 1, 0, 0}, Move{2, 3, 1, 1}, Move{79, 59, 39, 29},
                   Move{-1, -2, -1, -1}, Move{-3, 0, -2, 0}}) {
        SDL_Event motion{};
        motion.type = SDL_MOUSEMOTION;
        motion.motion.windowID = SDL_GetWindowID(native);
        motion.motion.x = m.x;
        motion.motion.y = m.y;
        SDL_PushEvent(&motion);
        bool got = false;
        while (Sdl.poll_event(&e))
            if (e.type == display::EventType::MouseMove) {
                got = true;
                if (e.x != m.want_x || e.y != m.want_y) {
                    std::fprintf(stderr, "mouse at %d,%d read as %d,%d\n", m.x, m.y, e.x, e.y);
                    std::_Exit(7);
                }
            }
        if (!got)
            std::_Exit(8);
    }
    // The program sees the screen in its own pixels.
    SIZE screen = Sdl.screen_size();
    SDL_Rect bounds;
    SDL_GetDisplayBounds(0, &bounds);
    if (screen.cx != bounds.w / 2 || screen.cy != bounds.h / 2)
        std::_Exit(9);
    std::_Exit(0);
}

TEST(SdlDisplayAtScaleTwo, ShowsBlocksAndReadsThePointerInTheProgramsPixels) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ScaledWindowChecks(), ::testing::ExitedWithCode(0), "");
}

TEST(SdlDisplayAtScaleTwo, AMurvelScaleThatIsNoScaleIsRefusedBeforeAnyWindowSystem) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
            setenv("MURVEL_SCALE", "0", 1);
            std::string why;
            bool opened = Sdl.init(&why);
            std::fprintf(stderr, "%s\n", why.c_str());
            std::_Exit(opened ? 0 : 1);
        },
        ::testing::ExitedWithCode(1), "MURVEL_SCALE=0 is no scale");
}

} // namespace
