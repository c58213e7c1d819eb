// SPDX-License-Identifier: MIT
#include "kernel32.h"

#include "handles.h"

#include "platform/win32_subset/display.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstring>
#include <langinfo.h>
#include <locale.h>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>

namespace {

// What a thread handle names. Two owners share it, the running thread and the open handle;
// whichever lets go last deletes it, so a thread may end before or after its handle closes
// without leaking or reaching freed memory.
struct ThreadState {
    std::condition_variable ended_signal;
    bool ended = false;
    DWORD exit_code = 0;
    DWORD id = 0;
    int owners = 2;
};

// Guards every ThreadState and pairs a handle lookup with taking a share, so a handle that
// another thread closes meanwhile cannot pull the state away from a waiter.
std::mutex& ThreadsLock() {
    static std::mutex m;
    return m;
}

// Called with ThreadsLock held.
void DropOwner(ThreadState* t) {
    if (--t->owners == 0)
        delete t;
}

thread_local DWORD t_last_error = ERROR_SUCCESS;
thread_local DWORD t_thread_id = 0;
std::atomic<DWORD> g_next_thread_id{4};

// Win32 thread ids are non-zero multiples of four; ours follow that so that no id looks odd.
DWORD NewThreadId() {
    return g_next_thread_id.fetch_add(4, std::memory_order_relaxed);
}

void ThreadMain(ThreadState* t, LPTHREAD_START_ROUTINE start, LPVOID parameter) {
    t_thread_id = t->id;
    DWORD code = start(parameter);
    std::lock_guard<std::mutex> g(ThreadsLock());
    t->ended = true;
    t->exit_code = code;
    t->ended_signal.notify_all();
    DropOwner(t);
}

struct ModuleInstance {
    int unused = 0;
};

} // namespace

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE start,
                           LPVOID parameter, DWORD, LPDWORD thread_id) {
    if (!start) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* t = new (std::nothrow) ThreadState;
    if (!t) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    const DWORD id = NewThreadId();
    t->id = id;
    uintptr_t handle;
    {
        // The handle exists before the thread can end, so the thread's last act never races
        // with its registration.
        std::lock_guard<std::mutex> g(ThreadsLock());
        handle = w32::HandleNew(w32::Kind::Thread, t);
    }
    try {
        // Detached: nothing ever joins. The end is signalled through `ended_signal`, and the
        // host thread's own resources go back when it returns.
        std::thread(ThreadMain, t, start, parameter).detach();
    } catch (const std::system_error&) {
        std::lock_guard<std::mutex> g(ThreadsLock());
        w32::HandleFree(handle, w32::Kind::Thread);
        delete t;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (thread_id)
        *thread_id = id;
    return w32::As<HANDLE>(handle);
}

DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    std::unique_lock<std::mutex> lock(ThreadsLock());
    auto* t = w32::Get<ThreadState>(w32::Raw(handle), w32::Kind::Thread);
    if (!t) {
        lock.unlock();
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    // A share of our own keeps the state alive should the handle be closed while we wait.
    ++t->owners;
    bool ended;
    if (milliseconds == INFINITE) {
        t->ended_signal.wait(lock, [t] { return t->ended; });
        ended = true;
    } else {
        ended = t->ended_signal.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                         [t] { return t->ended; });
    }
    DropOwner(t);
    return ended ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

BOOL WINAPI CloseHandle(HANDLE handle) {
    std::unique_lock<std::mutex> lock(ThreadsLock());
    auto* t = static_cast<ThreadState*>(w32::HandleFree(w32::Raw(handle), w32::Kind::Thread));
    if (!t) {
        lock.unlock();
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    DropOwner(t);
    return TRUE;
}

VOID WINAPI Sleep(DWORD milliseconds) {
    if (milliseconds == 0) {
        // Win32's Sleep(0) gives up the rest of the time slice and nothing more.
        std::this_thread::yield();
        return;
    }
    if (milliseconds == INFINITE) {
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(24));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

HMODULE WINAPI GetModuleHandleA(LPCSTR module_name) {
    if (module_name) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // One entry in the handle table for the whole run, so that user32 can check an
    // instance handle like any other.
    static ModuleInstance module;
    static const uintptr_t instance = w32::HandleNew(w32::Kind::Instance, &module);
    return w32::As<HMODULE>(instance);
}

DWORD WINAPI GetCurrentThreadId(void) {
    // Threads not made by CreateThread (the main thread, test threads) get an id on first ask.
    if (t_thread_id == 0)
        t_thread_id = NewThreadId();
    return t_thread_id;
}

DWORD WINAPI GetLastError(void) {
    return t_last_error;
}

VOID WINAPI SetLastError(DWORD error) {
    t_last_error = error;
}

DWORD WINAPI FormatMessageA(DWORD flags, LPCVOID, DWORD message, DWORD, LPSTR buffer, DWORD size,
                            void*) {
    if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) || !buffer || size == 0)
        return 0;
    std::string text;
    switch (message) {
    case ERROR_INVALID_HANDLE:
        text = "The handle is invalid.";
        break;
    case ERROR_NOT_ENOUGH_MEMORY:
        text = "Not enough memory is available.";
        break;
    case ERROR_INVALID_PARAMETER:
        text = "The parameter is incorrect.";
        break;
    case ERROR_MOD_NOT_FOUND:
        text = "The module could not be found.";
        break;
    case ERROR_MURVEL_NO_DISPLAY:
        text = display::OpenError().empty() ? "no display could be opened" : display::OpenError();
        break;
    default:
        return 0;
    }
    size_t n = std::min<size_t>(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<DWORD>(n);
}

int WINAPI GetLocaleInfoA(LCID locale, LCTYPE type, LPSTR data, int size) {
    if (locale != LOCALE_USER_DEFAULT || type != LOCALE_SDECIMAL || size < 0 ||
        (size > 0 && !data)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The environment's locale is opened on its own, so the process keeps the "C"
    // conventions by which it reads and prints numbers; a locale the system does not have
    // reads as "C", as setlocale would.
    std::string separator = ".";
    if (locale_t user = newlocale(LC_NUMERIC_MASK, "", locale_t{})) {
        const char* point = nl_langinfo_l(RADIXCHAR, user);
        if (point && point[0] != '\0')
            separator = point;
        freelocale(user);
    }
    int needed = static_cast<int>(separator.size()) + 1;
    if (size == 0)
        return needed;
    if (size < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(data, separator.c_str(), static_cast<size_t>(needed));
    return needed;
}
