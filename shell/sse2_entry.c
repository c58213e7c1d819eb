// SPDX-License-Identifier: MIT
// The 32-bit Windows program's entry point, ahead of MinGW-w64's own. The program is built
// for processors with SSE2, and MinGW's start-up constructs the program's objects with the
// program's own code before main, so the question whether this processor has SSE2 is asked
// here first, in code that is compiled without SSE (shell/CMakeLists.txt). Without SSE2 the
// program says why it cannot start, as any failed start does (to a debugger and in a
// message box), and exits with code 1 before any of its other code has run.
#include <cpuid.h>
#include <windows.h>

// MinGW-w64's start of a GUI program: it sets up the C run-time, constructs the program's
// objects, calls main and exits with what main returns.
int WinMainCRTStartup(void);

// CPUID leaf 1 says in EDX whether the processor has SSE2; __get_cpuid first checks that
// the processor has CPUID and that leaf at all.
static int HasSse2(void) {
    unsigned int eax, ebx, ecx, edx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return 0;
    return (edx & bit_SSE2) != 0;
}

int MurvelEntry(void) {
    if (!HasSse2()) {
        static const char line[] =
            "murvel: this processor has no SSE2, which the 32-bit program needs";
        OutputDebugStringA(line);
        OutputDebugStringA("\n");
        MessageBoxA(NULL, line, "Murvel", MB_OK | MB_ICONERROR);
        ExitProcess(1);
    }
    return WinMainCRTStartup();
}
