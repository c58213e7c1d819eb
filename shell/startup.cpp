// SPDX-License-Identifier: MIT
#include "shell/program.h"

#include "platform/cpu.h"
#include "platform/failure.h"
#include "platform/vcl/graphics.h"
#include "rendering/frame.h"
#include "rendering/sprites.h"
#include "simulation/bodies.h"
#include "simulation/physics.h"
#include "worker/worker.h"

#include <cstdio>
#include <cstring>

HFONT ControlFont = nullptr;
HANDLE WorkerThread = nullptr;
void (*StartUpFailureShown)(const char* line) = ShowFailure;

namespace {

WNDCLASSA WindowClass;
MSG Message;
HINSTANCE Instance = nullptr;

// Says why start-up cannot go on, in one line, with the system's own words where it has
// them (Windows ends them with a line break, which the line leaves out).
void Fail(const char* what) {
    char reason[256] = "";
    DWORD error = GetLastError();
    if (error)
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                       0, reason, sizeof reason, nullptr);
    size_t end = std::strlen(reason);
    while (end > 0 &&
           (reason[end - 1] == '\r' || reason[end - 1] == '\n' || reason[end - 1] == ' '))
        reason[--end] = '\0';
    char line[400];
    std::snprintf(line, sizeof line, "murvel: %s%s%s", what, reason[0] ? ": " : "", reason);
    StartUpFailureShown(line);
}

// What start-up made before it failed, given back, so that nothing is left behind.
void Unwind(bool classRegistered) {
    FreeSprites();
    if (classRegistered)
        UnregisterClassA(WindowClassName, Instance);
    if (ControlFont)
        DeleteObject(ControlFont);
    ControlFont = nullptr;
    // No worker has run: its last act, which frees the back buffer, is done here instead.
    EndWithoutWorker();
}

} // namespace

bool StartUp() {
    // The window thread reads the divisor and draws the starting velocities in the extended
    // format too, so it computes at full precision as the worker does.
    cpu::SetExtendedPrecision();
    Instance = GetModuleHandleA(nullptr);
    ReadLocaleDecimalSeparator();

    CreateBackBuffer();
    SetLastError(0);
    ControlFont = CreateFontA(8, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, "MS Sans Serif");
    if (!ControlFont) {
        // Without a font every label and the box would be drawn empty, and nothing would say
        // why. On Linux the labels are drawn in DejaVu Sans, or any sans face fontconfig has.
        Fail("no font can draw the labels (DejaVu Sans is missing or broken, and no other "
             "sans face is there; on Debian, install the package fonts-dejavu-core)");
        Unwind(false);
        return false;
    }

    WindowClass = WNDCLASSA{};
    WindowClass.style = 0;
    WindowClass.lpfnWndProc = WindowProc;
    WindowClass.hInstance = nullptr;
    WindowClass.hIcon = LoadIconA(Instance, "MAINICON");
    WindowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    WindowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    WindowClass.lpszClassName = WindowClassName;
    SetLastError(0);
    if (!RegisterClassA(&WindowClass)) {
        Fail("cannot register the window class");
        Unwind(false);
        return false;
    }

    SeedRandomFromClock();
    for (int k = FirstParticle; k <= BodyCount; ++k)
        DrawSprite(k, physics::ParticleSizePixels);
    PistonWidth = 120;
    DrawSprite(Piston, PistonWidth);
    VesselRect = WindowVessel;
    ResetLayout();

    SetLastError(0);
    HWND window = CreateWindowExA(
        0, WindowClassName, WindowCaption, WS_VISIBLE | WS_SYSMENU | WS_MINIMIZEBOX,
        (GetSystemMetrics(SM_CXSCREEN) - 450) / 2, (GetSystemMetrics(SM_CYSCREEN) - 350) / 2, 450,
        350, nullptr, nullptr, Instance, nullptr);
    if (!window) {
        Fail("cannot open the main window");
        Unwind(true);
        return false;
    }
    MainWindow = window;
    PostMessageA(MainWindow, WM_SIZE, SIZE_RESTORED, 0);

    WorkerAlive = true;
    Running = false;
    SetLastError(0);
    WorkerThread = CreateThread(nullptr, 0, WorkerProc, nullptr, 0, &WorkerThreadId);
    if (!WorkerThread) {
        Fail("cannot start the simulation thread");
        // The window's own close hands back the font, the sprites, the class and the back
        // buffer; its message loop then ends at once.
        DestroyWindow(MainWindow);
        while (RunOneMessage()) {
        }
        return false;
    }
    return true;
}

bool RunOneMessage() {
    if (GetMessageA(&Message, nullptr, 0, 0) <= 0)
        return false;
    TranslateMessage(&Message);
    DispatchMessageA(&Message);
    return true;
}

int MurvelMain() {
    if (!StartUp())
        return 1;
    while (RunOneMessage()) {
    }
    return 0;
}
