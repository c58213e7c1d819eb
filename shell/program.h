// SPDX-License-Identifier: MIT
// The program: its start-up, its message loop and its main window procedure.
#pragma once

#include "platform/winapi.h"

// Everything the program builds before its message loop, in its fixed order, ending with
// the worker thread started paused. False, with a one-line reason shown through
// StartUpFailureShown and nothing left behind, when the class, the window or the worker
// cannot be had.
bool StartUp();

// Where start-up's one-line reason goes: ShowFailure (a message box on Windows, standard
// error elsewhere) unless a test looks at the line itself.
extern void (*StartUpFailureShown)(const char* line);

// One turn of the message loop: false once WM_QUIT has been taken.
bool RunOneMessage();

// The whole program: StartUp, the message loop until the window has been closed, and the
// exit code (0 after a normal close, 1 when start-up failed).
int MurvelMain();

// The main window's procedure.
LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

// The names the platform sees: the main window's class and its caption.
inline constexpr char WindowClassName[] = "MyWKlass";
inline constexpr char WindowCaption[] = " Halverd Sprune";

// The shell's state as a new process starts it (the window class unregistered, no
// controls, font or worker handle): for the tests that start the program many times in one
// process, once the program has closed.
void ForgetShell();

// The program's state that tests look at.
extern HFONT ControlFont;
extern HWND ButtonReset, ButtonGo, CheckVisible, EditDivisor;
extern bool Closing;
extern RECT ClientRect;
extern HANDLE WorkerThread;
