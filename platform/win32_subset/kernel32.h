// SPDX-License-Identifier: MIT
// kernel32 of the subset: threads, waits, sleeps, the module handle and the per-thread last
// error. Threads are real host threads; their handles come from the one handle table.
#pragma once

#include "wintypes.h"

#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu

#define ERROR_SUCCESS 0u
#define ERROR_INVALID_HANDLE 6u
#define ERROR_NOT_ENOUGH_MEMORY 8u
#define ERROR_INVALID_PARAMETER 87u
#define ERROR_INSUFFICIENT_BUFFER 122u
#define ERROR_MOD_NOT_FOUND 126u
// Codes with bit 29 set are the application's own, by Win32's convention: the subset's
// display could not be opened (FormatMessageA gives the display's own reason).
#define ERROR_MURVEL_NO_DISPLAY 0x20000001u

typedef DWORD LCID;
typedef DWORD LCTYPE;
#define LOCALE_USER_DEFAULT 0x0400u
#define LOCALE_SDECIMAL 0x0000000Eu

#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200u
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000u

struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID lpThreadParameter);

// Starts `start(parameter)` on a new thread at once. Security attributes, stack size and
// creation flags are accepted and ignored (the program passes none). The thread's id is
// stored through `thread_id` when it is not null. NULL when the host refuses a thread.
HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stack_size,
                           LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags,
                           LPDWORD thread_id);
// WAIT_OBJECT_0 once the thread has returned, WAIT_TIMEOUT when `milliseconds` pass first
// (INFINITE never passes), WAIT_FAILED for a handle that is not a live thread handle.
DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds);
// Closes a thread handle. The thread itself runs on if it has not finished; FALSE for a
// handle that is not live.
BOOL WINAPI CloseHandle(HANDLE handle);
VOID WINAPI Sleep(DWORD milliseconds);
// The program's one module instance for NULL; NULL (ERROR_MOD_NOT_FOUND) for any name, since
// the program loads no other module.
HMODULE WINAPI GetModuleHandleA(LPCSTR module_name);
DWORD WINAPI GetCurrentThreadId(void);
DWORD WINAPI GetLastError(void);
VOID WINAPI SetLastError(DWORD error);

// The text of an error code from FORMAT_MESSAGE_FROM_SYSTEM, into buffer (size characters
// with the terminator, truncated to fit); returns the characters written, 0 for a code it
// does not know. Only the subset's own codes and the few above are known.
DWORD WINAPI FormatMessageA(DWORD flags, LPCVOID source, DWORD message, DWORD language,
                            LPSTR buffer, DWORD size, void* arguments);

// The user's setting `type` for `locale`: only LOCALE_SDECIMAL of LOCALE_USER_DEFAULT, the
// decimal separator of the locale the environment names (LC_ALL, LC_NUMERIC, LANG), read
// without changing the process's own. Returns the characters written with the terminator,
// or with `size` 0 the characters needed; 0 for anything else (ERROR_INVALID_PARAMETER) or
// a buffer too small (ERROR_INSUFFICIENT_BUFFER).
int WINAPI GetLocaleInfoA(LCID locale, LCTYPE type, LPSTR data, int size);
