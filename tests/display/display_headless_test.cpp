// SPDX-License-Identifier: MIT
// The headless display: the screen size, PNG files of a window's pixels, and the numbered
// frames MURVEL_DUMP_DIR collects.
#include "tests/gdi/gdi_support.h"
#include "tests/user/user_support.h"

#include <filesystem>
#include <fstream>

using namespace user_test;
namespace fs = std::filesystem;

namespace {

class Headless : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        // A new directory every time: frame numbers start again only in a new one.
        static int runs = 0;
        dir_ = fs::temp_directory_path() /
               ("murvel-display-" + std::to_string(::getpid()) + "-" + std::to_string(++runs) +
                "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        unsetenv("MURVEL_DUMP_DIR");
        WindowTest::TearDown();
        fs::remove_all(dir_);
    }
    // A picture no erase would give: a colour ramp through a 32-bit DIB.
    void DrawRamp(HWND h, int w, int hgt) {
        gdi_test::DibDc ramp(w, hgt, 32, true);
        ASSERT_NE(ramp.bitmap, nullptr);
        auto* px = reinterpret_cast<uint32_t*>(ramp.bits);
        for (int y = 0; y < hgt; ++y)
            for (int x = 0; x < w; ++x)
                px[y * w + x] = uint32_t((x * 7) & 255) << 16 | uint32_t((y * 5) & 255) << 8 |
                                uint32_t((x + y) & 255);
        HDC dc = GetDC(h);
        BitBlt(dc, 0, 0, w, hgt, ramp.dc, 0, 0, SRCCOPY);
        ReleaseDC(h, dc);
    }
    fs::path dir_;
};

TEST_F(Headless, ScreenSizeComesFromTheDisplay) {
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
    headless::SetScreenSize(800, 600);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 600);
    headless::SetScreenSize(1024, 768);
}

TEST_F(Headless, SavedPngReadsBackWithTheSamePixels) {
    HWND h = MakeTop();
    Pump();
    DrawRamp(h, 300, 200);
    headless::Pixels shown, saved;
    ASSERT_TRUE(headless::ReadPixels(h, &shown));
    std::string path = (dir_ / "window.png").string();
    ASSERT_TRUE(headless::SavePng(h, path));
    ASSERT_TRUE(headless::LoadPng(path, &saved));
    EXPECT_EQ(saved.width, 444);
    EXPECT_EQ(saved.height, 325);
    EXPECT_EQ(saved.data, shown.data);
    EXPECT_EQ(saved.at(10, 3), (70u << 16) | (15u << 8) | 13u);
    EXPECT_EQ(saved.at(400, 300), 0xF0F0F0u);
    // A child's PNG is its own part of the surface.
    HWND child = MakeChild(h, "UserTest", 20, 30, 40, 50);
    std::string child_path = (dir_ / "child.png").string();
    ASSERT_TRUE(headless::SavePng(child, child_path));
    ASSERT_TRUE(headless::LoadPng(child_path, &saved));
    EXPECT_EQ(saved.width, 40);
    EXPECT_EQ(saved.height, 50);
    EXPECT_EQ(saved.at(0, 0), shown.at(20, 30));
    EXPECT_FALSE(headless::LoadPng((dir_ / "missing.png").string(), &saved));
    std::ofstream(dir_ / "bad.png") << "not a png";
    EXPECT_FALSE(headless::LoadPng((dir_ / "bad.png").string(), &saved));
}

TEST_F(Headless, DumpDirCollectsEveryPresentAsNumberedFrames) {
    setenv("MURVEL_DUMP_DIR", dir_.c_str(), 1);
    HWND h = MakeTop();
    // Presents come when the queue runs dry, at most once a display refresh, so each is
    // waited for: first the erase, then the drawing.
    MSG m;
    auto presented = [&](int count) {
        for (int n = 0; n < 1000 && headless::PresentCount(h) < count; ++n) {
            PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE);
            Sleep(1);
        }
    };
    Pump();
    presented(1);
    DrawRamp(h, 50, 50);
    presented(2);
    // Nothing drawn since: no new frame.
    Sleep(20);
    PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE);
    EXPECT_EQ(headless::PresentCount(h), 2);
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(dir_))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"frame-000001.png", "frame-000002.png"}));
    headless::Pixels first, second;
    ASSERT_TRUE(headless::LoadPng((dir_ / "frame-000001.png").string(), &first));
    ASSERT_TRUE(headless::LoadPng((dir_ / "frame-000002.png").string(), &second));
    EXPECT_EQ(first.at(10, 3), 0xF0F0F0u);
    EXPECT_EQ(second.at(10, 3), (70u << 16) | (15u << 8) | 13u);
}

TEST_F(Headless, InjectionNeedsAnOpenTopLevelWindow) {
    HWND top = MakeTop();
    HWND child = MakeChild(top, "UserTest", 0, 0, 10, 10);
    EXPECT_TRUE(headless::Click(top, 1, 1));
    EXPECT_FALSE(headless::Click(child, 1, 1));
    EXPECT_FALSE(headless::Key(nullptr, 'A'));
}

} // namespace
