// SPDX-License-Identifier: MIT
// The main window's procedure fed messages of every kind, the worker running part of the
// time, on the headless display. The program starts once; each input then begins from the
// paused starting layout (the first byte says whether the gas is set running at once) and is
// read as a list of actions: messages with the arguments the input gives, where a message
// takes a pointer a valid structure filled from the input, the divisor typed into its box,
// the queue pumped as the message loop would, and a pause in which the worker steps. After
// every input the controls must agree with the flags and every body must be finite.
//
// Left out are the messages a window meets once in its life (WM_CREATE, WM_NCCREATE,
// WM_DESTROY, WM_NCDESTROY) and those that close it (WM_CLOSE, SC_CLOSE): the program ends
// with them, as it should.
#include "platform/display/headless.h"
#include "platform/vcl/graphics.h"
#include "platform/winapi.h"
#include "rendering/frame.h"
#include "rendering/sprites.h"
#include "shell/program.h"
#include "simulation/bodies.h"
#include "worker/worker.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// Takes the input a piece at a time; zeros once it is used up.
struct Input {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool empty() const { return at >= size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    uint32_t u32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = v << 8 | byte();
        return v;
    }
    // A NUL-terminated text of up to `limit` characters.
    std::string text(size_t limit) {
        std::string out;
        size_t n = byte() % (limit + 1);
        while (out.size() < n && !empty()) {
            char c = static_cast<char>(byte());
            if (c == '\0')
                break;
            out += c;
        }
        return out;
    }
};

// Takes and handles what is queued, as the message loop does, for a bounded number.
void Pump(int limit = 200) {
    MSG m;
    for (int n = 0; n < limit && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE); ++n) {
        if (m.message == WM_QUIT) {
            std::fprintf(stderr, "the message loop was told to end\n");
            std::abort();
        }
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

LRESULT Send(UINT message, WPARAM wparam, LPARAM lparam) {
    return WindowProc(MainWindow, message, wparam, lparam);
}

LPARAM Handle(HWND h) {
    return reinterpret_cast<LPARAM>(h);
}

void Command(HWND control) {
    Send(WM_COMMAND, 0, Handle(control));
}

std::string TextOf(HWND h) {
    char text[256];
    GetWindowTextA(h, text, sizeof text);
    return text;
}

[[noreturn]] void Broken(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// What every input must leave: the controls as the flags say, and finite bodies.
void Check() {
    const bool stop = TextOf(ButtonGo) == "Stop";
    if (stop != Running.load())
        Broken("the Go button's caption disagrees with Running");
    if (stop == bool(IsWindowEnabled(ButtonReset)) || stop == bool(IsWindowEnabled(EditDivisor)))
        Broken("Reset or the divisor box is enabled while the gas runs, or disabled while not");
    if ((SendMessageA(CheckVisible, BM_GETCHECK, 0, 0) == BST_CHECKED) != ShowFrames.load())
        Broken("the Visible check mark disagrees with ShowFrames");
    WorkerHold hold;
    for (int k = 1; k <= 25; ++k)
        for (long double v : {Bodies[k].x, Bodies[k].y, Bodies[k].vx, Bodies[k].vy})
            if (!std::isfinite(v))
                Broken("a body is no longer finite");
}

// Back to the paused starting layout with the divisor 150 and the picture shown, and the
// random generator where it was, so that an input plays the same way each time.
void Restart() {
    if (IsIconic(MainWindow))
        ShowWindow(MainWindow, SW_RESTORE);
    if (TextOf(ButtonGo) == "Stop")
        Command(ButtonGo);
    if (SendMessageA(CheckVisible, BM_GETCHECK, 0, 0) != BST_CHECKED) {
        SendMessageA(CheckVisible, BM_SETCHECK, BST_CHECKED, 0);
        Command(CheckVisible);
    }
    SetWindowTextA(EditDivisor, "150");
    Command(ButtonReset);
    SeedRandom(1);
    Pump();
}

// Divisors worth typing besides the input's own texts.
const char* const Divisors[] = {"150", "0.01", "1e-4940", "4e-4951", "7e-4933", "1e4931",
                                "0",   "-1",   "abc",     "1,5",     "2.5",     ""};

// Message numbers that take no pointer in the subset, from anywhere in the range. Those that
// do, and those that end the window, are sent only in their own actions.
bool FreeToSend(UINT m) {
    switch (m) {
    case WM_CREATE:
    case WM_DESTROY:
    case WM_SIZE:
    case WM_SETTEXT:
    case WM_GETTEXT:
    case WM_CLOSE:
    case WM_GETMINMAXINFO:
    case WM_NCCREATE:
    case WM_NCDESTROY:
    case WM_NCCALCSIZE:
    case WM_SYSCOMMAND:
        return false;
    default:
        return true;
    }
}

// The divisor box's shortcut menu, as a user opens it (a right-click's point or the keyboard's
// -1) while the box takes input. Its loop holds the window thread until it closes, so what
// the user does in it is queued first: keys (the arrows, Return, the mnemonics, anything)
// and presses inside and outside it, then an Escape that closes it if nothing else did.
// What the menu leaves in the queue goes to the box afterwards, as typed keys would.
void OpenMenu(Input& in) {
    if (!IsWindowEnabled(EditDivisor))
        return;
    static const UINT keys[] = {VK_UP, VK_DOWN, VK_RETURN, VK_ESCAPE, VK_MENU, 0x79 /* F10 */, 'U',
                                'T',   'C',     'P',       'D',       'A',     VK_DELETE,      'Z'};
    const int n = in.byte() % 8;
    for (int i = 0; i < n; ++i) {
        if (in.byte() % 3) {
            PostMessageA(EditDivisor, WM_KEYDOWN, keys[in.byte() % std::size(keys)], 0);
        } else {
            const LPARAM at = LPARAM(in.u32() & 0x03ff03ff);
            PostMessageA(EditDivisor, in.byte() % 2 ? WM_LBUTTONDOWN : WM_LBUTTONUP, 0, at);
        }
    }
    PostMessageA(EditDivisor, WM_KEYDOWN, VK_ESCAPE, 0);
    const LPARAM where = in.byte() % 2 ? LPARAM(-1) : LPARAM(in.u32() & 0x03ff03ff);
    SendMessageA(EditDivisor, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(EditDivisor), where);
    if (FindWindowA("#32768", nullptr))
        Broken("the shortcut menu stayed open after its loop");
}

void Act(Input& in, bool& resized) {
    const HWND controls[] = {ButtonReset, ButtonGo, CheckVisible, EditDivisor, MainWindow, nullptr};
    switch (in.byte() % 21) {
    case 0: // a click's command from one of the controls
    case 1:
        Command(controls[in.byte() % 4]);
        break;
    case 2: { // any command: a notification code, and a control or any other value
        WPARAM w = in.u32();
        LPARAM l = in.byte() % 2 ? Handle(controls[in.byte() % 6]) : LPARAM(in.u32());
        Send(WM_COMMAND, w, l);
        break;
    }
    case 3: // a paint, as the window system asks for one
        InvalidateRect(MainWindow, nullptr, in.byte() % 2);
        UpdateWindow(MainWindow);
        break;
    case 4:
        Send(WM_PAINT, 0, 0);
        break;
    case 5: { // a resize, minimising or restoring; each holds the window thread 50 ms
        uint8_t how = in.byte();
        if (resized)
            break;
        resized = true;
        if (how % 3 == 0)
            Send(WM_SIZE, in.u32() % 3, in.u32());
        else
            Send(WM_SYSCOMMAND, how % 3 == 1 ? SC_MINIMIZE : SC_RESTORE, 0);
        break;
    }
    case 6: { // the window system asks for the tracking sizes
        MINMAXINFO info;
        for (POINT* p : {&info.ptReserved, &info.ptMaxSize, &info.ptMaxPosition,
                         &info.ptMinTrackSize, &info.ptMaxTrackSize})
            *p = POINT{LONG(in.u32()), LONG(in.u32())};
        Send(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
        if (info.ptMinTrackSize.x != 350 || info.ptMinTrackSize.y != 250)
            Broken("WM_GETMINMAXINFO gave another minimum tracking size");
        break;
    }
    case 7: { // the caption set, then read back through a buffer of the size it says
        std::string caption = in.text(300);
        Send(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(caption.c_str()));
        char buffer[512];
        WPARAM size = in.byte() + in.byte();
        if (Send(WM_GETTEXT, size, reinterpret_cast<LPARAM>(buffer)) >= LRESULT(sizeof buffer))
            Broken("WM_GETTEXT wrote past its buffer");
        Send(WM_GETTEXTLENGTH, 0, 0);
        break;
    }
    case 8: { // mouse and keyboard messages straight to the window
        static const UINT input[] = {WM_LBUTTONDOWN, WM_LBUTTONUP,   WM_LBUTTONDBLCLK,
                                     WM_MOUSEMOVE,   WM_RBUTTONDOWN, WM_RBUTTONUP,
                                     WM_KEYDOWN,     WM_KEYUP,       WM_CHAR};
        UINT m = input[in.byte() % 9];
        Send(m, in.u32(), in.u32());
        break;
    }
    case 9: { // a DC to erase, or the colours of a control
        static const UINT withDc[] = {WM_ERASEBKGND, WM_CTLCOLOREDIT, WM_CTLCOLORSTATIC};
        HDC dc = GetDC(MainWindow);
        Send(withDc[in.byte() % 3], reinterpret_cast<WPARAM>(dc), Handle(controls[in.byte() % 6]));
        ReleaseDC(MainWindow, dc);
        break;
    }
    case 10: { // the client area asked of the frame
        RECT r{LONG(in.u32()), LONG(in.u32()), LONG(in.u32()), LONG(in.u32())};
        Send(WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&r));
        break;
    }
    case 11: // fonts, focus and state, with handles of the program's own
        switch (in.byte() % 5) {
        case 0:
            Send(WM_SETFONT, reinterpret_cast<WPARAM>(in.byte() % 2 ? ControlFont : nullptr),
                 in.byte() % 2);
            break;
        case 1:
            Send(WM_GETFONT, 0, 0);
            break;
        case 2:
            Send(in.byte() % 2 ? WM_SETFOCUS : WM_KILLFOCUS,
                 reinterpret_cast<WPARAM>(controls[in.byte() % 6]), 0);
            break;
        case 3:
            Send(WM_ENABLE, in.byte() % 2, 0);
            break;
        case 4:
            Send(WM_SHOWWINDOW, in.byte() % 2, in.u32());
            break;
        }
        break;
    case 12:
    case 13: { // any other message number, with any arguments
        UINT m = (in.byte() << 8 | in.byte()) % (in.byte() % 2 ? 0x0400 : 0x10000);
        WPARAM w = in.u32();
        LPARAM l = in.u32();
        if (FreeToSend(m))
            Send(m, w, l);
        break;
    }
    case 14: // a divisor typed into the box (a user can only while it is enabled)
        if (IsWindowEnabled(EditDivisor))
            SetWindowTextA(EditDivisor, Divisors[in.byte() % std::size(Divisors)]);
        break;
    case 15:
        if (IsWindowEnabled(EditDivisor))
            SetWindowTextA(EditDivisor, in.text(40).c_str());
        break;
    case 16:
    case 17: // the message loop's turn
        Pump();
        break;
    case 18: { // the worker's turn: a few of its steps, or a millisecond at most
        unsigned long long steps = WorkerSteps, want = 1 + in.byte() % 64;
        auto end = Clock::now() + std::chrono::milliseconds(1);
        while (Running && WorkerSteps < steps + want && Clock::now() < end) {
        }
        break;
    }
    case 19: // WM_QUIT and WM_TIMER mean nothing to the window procedure itself
        Send(in.byte() % 2 ? WM_TIMER : WM_QUIT, in.u32(), 0);
        break;
    case 20: // the box's shortcut menu, opened, worked and closed
        OpenMenu(in);
        break;
    }
}

void Close() {
    if (!MainWindow || !IsWindow(MainWindow))
        return;
    DestroyWindow(MainWindow);
    MSG m;
    for (int n = 0; n < 10000 && GetMessageA(&m, nullptr, 0, 0) > 0; ++n)
        DispatchMessageA(&m);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("MURVEL_DISPLAY", "headless", 1);
    headless::SetScreenSize(1024, 768);
    if (!StartUp())
        Broken("the program did not start");
    // The posted resize gives the back buffer its size.
    auto end = Clock::now() + std::chrono::seconds(10);
    while (BackBuffer->GetHeight() != 325 && Clock::now() < end)
        Pump();
    // At the end of the run the program closes as a user closes it, the worker ending first.
    std::atexit(Close);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in{data, size};
    Restart();
    if (in.byte() % 2)
        Command(ButtonGo);
    bool resized = false;
    for (int n = 0; n < 64 && !in.empty(); ++n)
        Act(in, resized);
    Pump();
    Check();
    // Every input ends with the worker at rest, so that none runs on into the next.
    if (TextOf(ButtonGo) == "Stop")
        Command(ButtonGo);
    WorkerHold hold;
    return 0;
}
