// SPDX-License-Identifier: MIT
// The subset's one handle table. Every HWND, HDC, GDI object, icon, cursor and thread
// handle is a value from this table, never a pointer: a handle encodes a slot and that
// slot's generation, so a handle that was closed (or never issued) is recognised and
// refused instead of reaching freed memory.
#pragma once

#include <cstdint>
#include <mutex>

namespace w32 {

enum class Kind : uint8_t {
    None = 0,
    Window,
    Dc,
    Bitmap,
    Brush,
    Pen,
    Font,
    Icon,
    Cursor,
    Thread,
    Instance,
};

// A new handle for the object; never 0. The table does not own the object.
uintptr_t HandleNew(Kind kind, void* object);
// The object behind a live handle of that kind, or nullptr.
void* HandleGet(uintptr_t handle, Kind kind);
// The kind of a live handle, or Kind::None (used where Win32 takes any GDI object).
Kind HandleKind(uintptr_t handle);
// Retires the handle and returns its object (nullptr if it was not live); the slot's
// generation moves on, so every copy of the old value is refused from now on.
void* HandleFree(uintptr_t handle, Kind kind);
// How many handles of that kind are live (tests use it to find leaks).
int HandleCount(Kind kind);

// The lock that guards every GDI object and every window surface. GDI calls are allowed on
// any thread (the worker blits into the window), so each GDI entry point holds it while it
// works; user32 takes it too where it creates or frees what GDI can reach. Recursive, so a
// GDI call may make another.
std::recursive_mutex& GdiLock();

template <class T> T* Get(uintptr_t h, Kind k) { return static_cast<T*>(HandleGet(h, k)); }
template <class H> uintptr_t Raw(H h) { return reinterpret_cast<uintptr_t>(h); }
template <class H> H As(uintptr_t v) { return reinterpret_cast<H>(v); }

} // namespace w32
