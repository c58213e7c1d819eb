// SPDX-License-Identifier: MIT
// The window thread's queue: Win32's order of posted messages, input and WM_PAINT, WM_QUIT,
// blocking and waking across threads, and a worker drawing into a window while it pumps.
#include "user_support.h"

#include <atomic>
#include <thread>

using namespace user_test;

namespace {

// Checks what the window thread's message calls hand out, in which order, and when they block or
// wake. Tests on the window thread post, inject input or invalidate, then take messages one at a
// time with GetMessageA or PeekMessageA. Where a second thread posts or draws, the window thread
// keeps taking messages until an agreed one arrives and then joins the worker before checking
// results. Windows are usually pumped once after creation, so that their own start-up messages do
// not mix with those under test.
class Queue : public WindowTest {};

TEST_F(Queue, PostedBeforeInputBeforePaint) {
    HWND h = MakeTop();
    Pump();
    // Paint, input and post are requested in the reverse of the order expected below, so arrival
    // order alone cannot satisfy the test.
    InvalidateRect(h, nullptr, FALSE);
    ASSERT_TRUE(headless::Click(h, 5, 6));
    PostMessageA(h, WM_USER, 1, 2);
    std::vector<UINT> got;
    MSG m;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
        EXPECT_EQ(m.hwnd, h);
        got.push_back(m.message);
        // Dispatching matters for the last message: WM_PAINT keeps coming until its handling
        // validates the window, and the final peek expects an empty queue.
        DispatchMessageA(&m);
    }
    EXPECT_EQ(got, (std::vector<UINT>{WM_USER, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_PAINT}));
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Queue, PostedMessagesKeepTheirOrderAndArguments) {
    HWND h = MakeTop();
    Pump();
    // Odd numbers go to the window and even ones to the thread, with a null hwnd, so both kinds
    // must share one order. For i = 3 that is h, WM_USER + 3, 3 and -3; the negative values check
    // that lParam keeps its sign.
    for (int i = 0; i < 5; ++i)
        PostMessageA(i % 2 ? h : nullptr, WM_USER + UINT(i), WPARAM(i), LPARAM(-i));
    MSG m;
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
        EXPECT_EQ(m.hwnd, i % 2 ? h : nullptr);
        EXPECT_EQ(m.message, WM_USER + UINT(i));
        EXPECT_EQ(m.wParam, WPARAM(i));
        EXPECT_EQ(m.lParam, LPARAM(-i));
    }
}

TEST_F(Queue, PeekWithoutRemoveLeavesTheMessage) {
    PostMessageA(nullptr, WM_USER, 0, 0);
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_USER);
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Queue, QuitEndsGetMessageAfterThePostedMessages) {
    PostMessageA(nullptr, WM_USER, 0, 0);
    // The quit is held back until posted messages run out, and its exit code arrives as WM_QUIT's
    // wParam.
    PostQuitMessage(7);
    MSG m;
    EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), TRUE);
    EXPECT_EQ(m.message, WM_USER);
    EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), FALSE);
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.wParam, WPARAM(7));
    // WM_QUIT is delivered once; taking it clears the quit state.
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Queue, PaintComesOnlyWhileTheUpdateRegionLasts) {
    HWND h = MakeTop();
    Pump();
    MSG m;
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    // A procedure that does not validate keeps being asked to paint.
    CurrentHook() = [](HWND, UINT msg, WPARAM, LPARAM, LRESULT* out) {
        *out = 0;
        // Claims WM_PAINT without calling BeginPaint, so the update region survives each dispatch.
        return msg == WM_PAINT;
    };
    InvalidateRect(h, nullptr, FALSE);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
        EXPECT_EQ(m.message, WM_PAINT);
        DispatchMessageA(&m);
    }
    // Emptying the update region is enough to stop WM_PAINT, even though nothing was painted.
    ValidateRect(h, nullptr);
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    // A minimised window has no client area to paint.
    InvalidateRect(h, nullptr, TRUE);
    ShowWindow(h, SW_MINIMIZE);
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Queue, BlockedGetMessageWakesForPostsFromAnotherThread) {
    HWND h = MakeTop();
    Pump();
    constexpr int kPosts = 200;
    std::thread poster([h] {
        for (int i = 0; i < kPosts; ++i) {
            PostMessageA(h, WM_USER, WPARAM(i), 0);
            // Pauses after posts 0, 50, 100 and 150 give the receiver time to empty the queue and
            // block, so both waking and catching up with a burst are exercised.
            if (i % 50 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    MSG m;
    for (int i = 0; i < kPosts; ++i) {
        ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
        ASSERT_EQ(m.message, WM_USER);
        ASSERT_EQ(m.wParam, WPARAM(i));
    }
    poster.join();
}

TEST_F(Queue, WorkerBlitsWhileTheWindowThreadPumps) {
    HWND h = MakeTop();
    Pump();
    // Read before the worker starts, so that a present made while it is still drawing counts too.
    const int presents_before = headless::PresentCount(h);
    const COLORREF colour = RGB(255, 255, 0);
    // The worker only counts its failures; the window thread checks the total after the join.
    std::atomic<int> failures{0};
    std::thread worker([&] {
        HDC mem = CreateCompatibleDC(nullptr);
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = 20;
        // A negative height makes the bitmap top-down.
        bi.bmiHeader.biHeight = -20;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 24;
        void* bits = nullptr;
        HBITMAP bmp = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        HGDIOBJ old = SelectObject(mem, bmp);
        HBRUSH brush = CreateSolidBrush(colour);
        RECT all{0, 0, 20, 20};
        FillRect(mem, &all, brush);
        for (int i = 0; i < 300; ++i) {
            HDC dc = GetDC(h);
            // The x position cycles from 300 to 304, so the blits together cover columns 300 to
            // 323, and every one of them covers 304 to 319.
            if (!dc || !BitBlt(dc, 300 + i % 5, 100, 20, 20, mem, 0, 0, SRCCOPY) ||
                ReleaseDC(h, dc) != 1)
                failures++;
            // Ten posts spread over the drawing keep the window thread dispatching while the
            // worker holds DCs.
            if (i % 30 == 0)
                PostMessageA(h, WM_USER, 0, 0);
        }
        // The bitmap has to be out of the DC before it can be deleted.
        SelectObject(mem, old);
        DeleteObject(bmp);
        DeleteObject(brush);
        DeleteDC(mem);
        // Posted last, after the drawing and clean-up, as the signal that ends the window thread's
        // loop.
        PostMessageA(h, WM_USER + 1, 0, 0);
    });
    MSG m;
    while (GetMessageA(&m, nullptr, 0, 0) && m.message != WM_USER + 1)
        DispatchMessageA(&m);
    worker.join();
    EXPECT_EQ(failures.load(), 0);
    headless::Pixels px;
    ASSERT_TRUE(headless::ReadPixels(h, &px));
    EXPECT_EQ(px.at(304, 100), 0xFFFF00u);
    EXPECT_EQ(px.at(319, 119), 0xFFFF00u);
    // Just beyond column 323, the furthest any blit reaches, so the class brush's colour must
    // remain.
    EXPECT_EQ(px.at(325, 110), 0xF0F0F0u);
    // The drawing is shown by the window thread once it runs out of messages, at most once
    // a display refresh: within a few refreshes, however loaded the machine.
    for (int n = 0; n < 1000 && headless::PresentCount(h) == presents_before; ++n) {
        // The result is ignored: the call is made to let the window thread find its queue empty,
        // which is when it presents.
        PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE);
        Sleep(1);
    }
    EXPECT_GT(headless::PresentCount(h), presents_before);
}

} // namespace

namespace {

// A blocked window thread is woken by a worker's drawing alone and presents it.
TEST_F(Queue, WorkerDrawingWakesTheBlockedWindowThreadToPresent) {
    HWND h = MakeTop();
    Pump();
    const int before = headless::PresentCount(h);
    std::atomic<bool> presented{false};
    std::thread worker([&] {
        HDC dc = GetDC(h);
        HBRUSH b = CreateSolidBrush(RGB(0, 255, 0));
        RECT r{200, 100, 220, 120};
        FillRect(dc, &r, b);
        ReleaseDC(h, dc);
        DeleteObject(b);
        // Bounded: a window thread that never presents fails the test instead of hanging.
        for (int i = 0; i < 5000 && !presented; ++i) {
            if (headless::PresentCount(h) > before)
                presented = true;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Posted whether or not a present was seen, since GetMessageA on the window thread returns
        // only for a message.
        PostMessageA(h, WM_USER, 0, 0);
    });
    MSG m;
    ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, WM_USER);
    worker.join();
    EXPECT_TRUE(presented);
}

} // namespace
