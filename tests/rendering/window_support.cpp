// SPDX-License-Identifier: MIT
#include "tests/rendering/window_support.h"

#include <chrono>
#include <map>
#include <utility>

#ifndef _WIN32
#include "platform/display/headless.h"

#include <cstdlib>
#endif

namespace test_window {
namespace {

const char* const ClassName = "FrameTest";
// The system gives every overlapped window a caption, whether asked or not.
const DWORD Style = WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

#ifdef _WIN32
// Real windows get painted by the system too: when they are shown, uncovered or activated.
// These erase nothing and paint nothing, so that the client area keeps exactly what the
// test drew into it.
LRESULT CALLBACK KeepProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        BeginPaint(hwnd, &paint);
        EndPaint(hwnd, &paint);
        return 0;
    }
    default:
        return DefWindowProcA(hwnd, message, wparam, lparam);
    }
}

using Clock = std::chrono::steady_clock;

// A 32-bit DIB of a window's client size, top row first, selected in a memory DC.
struct Copy {
    HDC dc = nullptr;
    HBITMAP dib = nullptr;
    HGDIOBJ original = nullptr;
    const uint32_t* bits = nullptr;
    int width = 0, height = 0;

    bool Fit(int w, int h) {
        if (dib && w == width && h == height)
            return true;
        if (!dc)
            dc = CreateCompatibleDC(nullptr);
        if (dib) {
            SelectObject(dc, original);
            DeleteObject(dib);
            dib = nullptr;
        }
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = -h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* pixels = nullptr;
        dib = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
        if (!dib)
            return false;
        original = SelectObject(dc, dib);
        bits = static_cast<const uint32_t*>(pixels);
        width = w;
        height = h;
        return true;
    }
};

// Handles what the system has sent the test's windows meanwhile, so that they answer as a
// window should.
void Pump() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}
#else
LRESULT CALLBACK QuietProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcA(hwnd, message, wparam, lparam);
}
#endif

HWND Open(int place) {
    WNDCLASSA wc{};
#ifdef _WIN32
    wc.lpfnWndProc = KeepProc;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
#else
    // The display is chosen before the first window opens.
    setenv("MURVEL_DISPLAY", "headless", 1);
    wc.lpfnWndProc = QuietProc;
    wc.hbrBackground = HBRUSH(UINT_PTR(COLOR_BTNFACE + 1));
#endif
    wc.lpszClassName = ClassName;
    static bool registered = RegisterClassA(&wc) != 0;
    if (!registered)
        return nullptr;
#ifdef _WIN32
    // The program's client area, whatever frame this system puts around it, and side by side
    // on the screen.
    RECT outer{0, 0, 444, 325};
    AdjustWindowRectEx(&outer, Style, FALSE, 0);
    const int width = outer.right - outer.left, height = outer.bottom - outer.top;
    HWND window = CreateWindowExA(0, ClassName, "frames", Style, place * (width + 16), 0, width,
                                  height, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    Pump();
    return window;
#else
    // The subset frames a window as the program's 450 x 350 window is framed; every window of
    // the headless display has a surface of its own.
    (void)place;
    return CreateWindowExA(0, ClassName, "frames", Style, 0, 0, 450, 350, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
#endif
}

} // namespace

HWND Window(int place) {
    static std::map<int, HWND> windows;
    HWND& window = windows[place];
    if (!window || !IsWindow(window))
        window = Open(place);
    if (!window)
        return nullptr;
    // What a window shows before anything is drawn into it is the system's affair.
    HDC dc = GetDC(window);
    RECT client;
    GetClientRect(window, &client);
    HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    FillRect(dc, &client, face);
    DeleteObject(face);
    ReleaseDC(window, dc);
    return window;
}

bool Read(HWND window, Pixels* out) {
#ifdef _WIN32
    // Now and then, so that the windows answer as windows should; not at every read, since
    // handing a drawn window to the screen costs more than the read.
    static Clock::time_point lastPump;
    if (Clock::now() - lastPump > std::chrono::milliseconds(100)) {
        Pump();
        lastPump = Clock::now();
    }
    RECT client;
    if (!GetClientRect(window, &client))
        return false;
    const int width = client.right, height = client.bottom;
    // One DIB for every read of the same size: a test reads thousands of windows, and fresh
    // memory for each costs more than the copy.
    static Copy copy;
    if (!copy.Fit(width, height))
        return false;
    HDC dc = GetDC(window);
    bool copied = BitBlt(copy.dc, 0, 0, width, height, dc, 0, 0, SRCCOPY);
    ReleaseDC(window, dc);
    if (!copied)
        return false;
    GdiFlush();
    // A 32-bit DIB pixel is blue, green, red and a byte GDI leaves undefined.
    out->width = width;
    out->height = height;
    out->data.resize(size_t(width) * size_t(height));
    for (size_t i = 0; i < out->data.size(); ++i)
        out->data[i] = copy.bits[i] & 0xFFFFFF;
    return true;
#else
    headless::Pixels p;
    if (!headless::ReadPixels(window, &p))
        return false;
    out->width = p.width;
    out->height = p.height;
    out->data = std::move(p.data);
    return true;
#endif
}

} // namespace test_window
