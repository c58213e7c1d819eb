#include "handles.h"

#include <vector>

namespace w32 {
namespace {

// Slot index in the low 20 bits, generation above; index + 1 so that no handle is 0.
constexpr unsigned kIndexBits = 20;
constexpr uintptr_t kIndexMask = (uintptr_t{1} << kIndexBits) - 1;

struct Slot {
    void* object = nullptr;
    uint32_t generation = 1;
    Kind kind = Kind::None;
};

struct Table {
    std::mutex lock;
    std::vector<Slot> slots;
    std::vector<uint32_t> free;
};

Table& table() {
    static Table t;
    return t;
}

// Splits a handle into its slot; nullptr when it names no live slot of any kind.
Slot* find(Table& t, uintptr_t h) {
    uintptr_t index = (h & kIndexMask);
    if (index == 0 || index > t.slots.size())
        return nullptr;
    Slot& s = t.slots[index - 1];
    if (s.kind == Kind::None || (h >> kIndexBits) != s.generation)
        return nullptr;
    return &s;
}

} // namespace

uintptr_t HandleNew(Kind kind, void* object) {
    Table& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    uint32_t index;
    if (!t.free.empty()) {
        index = t.free.back();
        t.free.pop_back();
    } else {
        t.slots.emplace_back();
        index = static_cast<uint32_t>(t.slots.size() - 1);
    }
    Slot& s = t.slots[index];
    s.object = object;
    s.kind = kind;
    // Generations stay below 2^11 so that a handle fits 31 bits: Win32 handles survive a
    // round trip through a 32-bit LPARAM, and so do ours.
    return (uintptr_t{s.generation} << kIndexBits) | (index + 1);
}

void* HandleGet(uintptr_t h, Kind kind) {
    Table& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    Slot* s = find(t, h);
    return (s && s->kind == kind) ? s->object : nullptr;
}

Kind HandleKind(uintptr_t h) {
    Table& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    Slot* s = find(t, h);
    return s ? s->kind : Kind::None;
}

void* HandleFree(uintptr_t h, Kind kind) {
    Table& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    Slot* s = find(t, h);
    if (!s || s->kind != kind)
        return nullptr;
    void* object = s->object;
    s->object = nullptr;
    s->kind = Kind::None;
    s->generation = s->generation % 2047 + 1;
    t.free.insert(t.free.begin(), static_cast<uint32_t>(s - t.slots.data()));
    return object;
}

int HandleCount(Kind kind) {
    Table& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    int n = 0;
    for (const Slot& s : t.slots)
        n += s.kind == kind;
    return n;
}

std::recursive_mutex& GdiLock() {
    static std::recursive_mutex m;
    return m;
}

} // namespace w32
