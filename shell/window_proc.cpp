// SPDX-License-Identifier: MIT
#include "shell/program.h"

#include "platform/vcl/graphics.h"
#include "rendering/frame.h"
#include "rendering/sprites.h"
#include "simulation/bodies.h"
#include "worker/worker.h"

#include <cstring>

HWND ButtonReset = nullptr, ButtonGo = nullptr, CheckVisible = nullptr, EditDivisor = nullptr;
bool Closing = false;
RECT ClientRect{0, 0, 0, 0};

namespace {

// Every read of a control's text goes through this one buffer.
char TextBuffer[256];

HWND MakeControl(HWND parent, const char* cls, const char* text, DWORD style, int x, int y, int w,
                 int h) {
    HWND control = CreateWindowExA(0, cls, text, style, x, y, w, h, parent, nullptr,
                                   GetModuleHandleA(nullptr), nullptr);
    SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(ControlFont), 0);
    return control;
}

void CreateControls(HWND window) {
    const DWORD child = WS_CHILD | WS_VISIBLE;
    ButtonReset = MakeControl(window, "BUTTON", "Reset", child | BS_PUSHLIKE, 10, 12, 75, 25);
    ButtonGo = MakeControl(window, "BUTTON", "Go", child | BS_PUSHLIKE, 10, 64, 75, 25);
    CheckVisible =
        MakeControl(window, "BUTTON", "Visible", child | BS_AUTOCHECKBOX, 10, 110, 75, 25);
    SendMessageA(CheckVisible, BM_SETCHECK, BST_CHECKED, 0);
    ShowFrames = true;
    EditDivisor = MakeControl(window, "EDIT", "150", child | WS_BORDER | ES_LEFT, 10, 140, 75, 20);
    SetFocus(ButtonReset);
}

// Copies the whole back buffer to the window, right of the control strip.
void ShowBackBuffer() {
    HDC dc = GetDC(MainWindow);
    BitBlt(dc, ControlStripWidth, 0, BackBuffer->Width, BackBuffer->Height,
           BackBuffer->Canvas->Handle, 0, 0, SRCCOPY);
    ReleaseDC(MainWindow, dc);
}

void ResetCommand() {
    // Reset is only enabled while the run is paused; the hold keeps the worker's last step
    // out of it all the same.
    WorkerHold hold;
    BackBuffer->Canvas->Brush->Color = clBlack;
    BackBuffer->Canvas->FillRect(VesselRect);
    ResetLayout();
    SetWindowTextA(MainWindow, WindowCaption);
    RenderFrame();
}

void VisibleCommand() {
    ShowFrames = SendMessageA(CheckVisible, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void GoStopCommand() {
    GetWindowTextA(EditDivisor, TextBuffer, sizeof TextBuffer);
    std::optional<long double> divisor = ParseSpeedDivisor(TextBuffer);
    // A text that is no number, or a number not above 0, changes nothing at all.
    if (!divisor || !(*divisor > 0))
        return;
    GetWindowTextA(ButtonGo, TextBuffer, sizeof TextBuffer);
    if (std::strcmp(TextBuffer, "Go") != 0) {
        SetWindowTextA(ButtonGo, "Go");
        // -1, all bits set, is the program's true value; EnableWindow enables for any
        // non-zero value.
        EnableWindow(ButtonReset, -1);
        EnableWindow(EditDivisor, -1);
        Running = false;
        return;
    }
    {
        // The worker comes to rest after Stop within a step; new velocities wait for that.
        WorkerHold hold;
        DrawStartVelocities(*divisor);
    }
    SetWindowTextA(MainWindow, WindowCaption);
    SetWindowTextA(ButtonGo, "Stop");
    EnableWindow(ButtonReset, 0);
    EnableWindow(EditDivisor, 0);
    Running = true;
}

LRESULT OnCommand(HWND hwnd, WPARAM wparam, LPARAM lparam) {
    if (HIWORD(wparam) != 0)
        return DefWindowProcA(hwnd, WM_COMMAND, wparam, lparam);
    HWND from = reinterpret_cast<HWND>(lparam);
    if (from && from == ButtonReset)
        ResetCommand();
    if (from && from == CheckVisible)
        VisibleCommand();
    if (from && from == ButtonGo)
        GoStopCommand();
    return 0;
}

void OnSize() {
    if (Closing)
        return;
    Running = false;
    // A resize always keeps the program's fixed pause of 50 ms, the time a worker has to
    // notice that Running is clear (it looks every 10 ms while idle, before every step while
    // running); the hold then makes sure, as a step can outlast the pause on a slow machine.
    Sleep(50);
    {
        WorkerHold hold;
        GetClientRect(MainWindow, &ClientRect);
        LayBackground(BackBuffer, ClientRect);
        ShowBackBuffer();
    }
    // The resize lays the background only; the bodies come with the frame that WM_PAINT
    // composes once this resize is over and the message loop reaches the posted message. A
    // posted WM_PAINT has no update region, which is why OnPaint copies the whole back buffer
    // through GetDC.
    PostMessageA(MainWindow, WM_PAINT, 0, 0);
    GetWindowTextA(ButtonGo, TextBuffer, sizeof TextBuffer);
    if (std::strcmp(TextBuffer, "Stop") == 0)
        Running = true;
}

void OnPaint(HWND hwnd) {
    PAINTSTRUCT paint;
    BeginPaint(hwnd, &paint);
    {
        WorkerHold hold;
        RenderFrame();
        ShowBackBuffer();
    }
    EndPaint(hwnd, &paint);
}

void OnDestroy() {
    Closing = true;
    WorkerAlive = false;
    Running = false;
    if (WorkerThread) {
        // The worker frees the back buffer on its way out.
        WaitForSingleObject(WorkerThread, INFINITE);
        CloseHandle(WorkerThread);
        WorkerThread = nullptr;
    } else {
        // No worker ran (it could not be started): its last act is done here instead.
        EndWithoutWorker();
    }
    DeleteObject(ControlFont);
    ControlFont = nullptr;
    FreeSprites();
    UnregisterClassA(WindowClassName, GetModuleHandleA(nullptr));
    // The worker has ended already (the wait above is what makes the releases safe); the
    // 100 ms are the program's own close, kept so that closing takes as long as it always has.
    Sleep(100);
    PostQuitMessage(0);
}

} // namespace

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_CREATE:
        CreateControls(hwnd);
        return 0;
    case WM_COMMAND:
        return OnCommand(hwnd, wparam, lparam);
    case WM_LBUTTONUP:
        // The picture and the strip take no clicks: a release over them ends here.
        return 0;
    case WM_SIZE:
        OnSize();
        return 0;
    case WM_PAINT:
        OnPaint(hwnd);
        return 0;
    case WM_GETMINMAXINFO:
        reinterpret_cast<MINMAXINFO*>(lparam)->ptMinTrackSize = POINT{350, 250};
        return 0;
    case WM_DESTROY:
        OnDestroy();
        return 0;
    default:
        return DefWindowProcA(hwnd, message, wparam, lparam);
    }
}

void ForgetShell() {
    UnregisterClassA(WindowClassName, GetModuleHandleA(nullptr));
    ButtonReset = ButtonGo = CheckVisible = EditDivisor = nullptr;
    Closing = false;
    ClientRect = RECT{0, 0, 0, 0};
    ControlFont = nullptr;
    WorkerThread = nullptr;
    TextBuffer[0] = '\0';
}
