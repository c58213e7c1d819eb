// SPDX-License-Identifier: MIT
#include "handles.h"

#include <atomic>
#include <vector>

namespace w32 {
namespace {

// Slot index in the low 20 bits, generation above; index + 1 so that no handle is 0.
constexpr unsigned kIndexBits = 20;
constexpr uintptr_t kIndexMask = (uintptr_t{1} << kIndexBits) - 1;

// Looking a handle up is what nearly every call of the subset does first, on the window
// thread and on the worker, which looks up several for each frame it draws. Lookups take no
// lock: slots live in chunks that never move once made, and a slot's generation and kind sit
// in one atomic word. Making and retiring handles keep a lock, for the free list.
constexpr unsigned kChunkBits = 10;
constexpr uint32_t kChunkSlots = 1u << kChunkBits;
constexpr uint32_t kChunks = (uint32_t{1} << kIndexBits) / kChunkSlots;

struct Slot {
    std::atomic<void*> object{nullptr};
    // generation << 8 | kind; the generation stays when the slot is free (kind None).
    std::atomic<uint64_t> state{uint64_t{1} << 8};
};

uint64_t State(uint32_t generation, Kind kind) {
    return uint64_t{generation} << 8 | static_cast<uint8_t>(kind);
}
uint32_t GenerationOf(uint64_t state) {
    return static_cast<uint32_t>(state >> 8);
}
Kind KindOf(uint64_t state) {
    return static_cast<Kind>(state & 0xFF);
}

struct Table {
    std::mutex lock; // for New and Free: the free list, the count, new chunks
    std::atomic<Slot*> chunks[kChunks] = {};
    std::atomic<uint32_t> used{0}; // slots ever handed out; those below it are readable
    std::vector<uint32_t> free;
};

Table& table() {
    static Table t;
    return t;
}

Slot* SlotAt(Table& t, uint32_t index) {
    return &t.chunks[index >> kChunkBits].load(
        std::memory_order_acquire)[index & (kChunkSlots - 1)];
}

// The slot a handle names and its state then; nullptr when it names no live slot.
Slot* Find(Table& t, uintptr_t h, uint64_t* state) {
    uintptr_t index = h & kIndexMask;
    if (index == 0 || index > t.used.load(std::memory_order_acquire))
        return nullptr;
    Slot* s = SlotAt(t, static_cast<uint32_t>(index - 1));
    *state = s->state.load(std::memory_order_acquire);
    if (KindOf(*state) == Kind::None || (h >> kIndexBits) != GenerationOf(*state))
        return nullptr;
    return s;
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
        index = t.used.load(std::memory_order_relaxed);
        if (index >= kIndexMask)
            return 0; // the table is full: no handle, as when Win32 runs out of them
        if (index % kChunkSlots == 0)
            t.chunks[index >> kChunkBits].store(new Slot[kChunkSlots], std::memory_order_release);
    }
    Slot* s = SlotAt(t, index);
    const uint32_t generation = GenerationOf(s->state.load(std::memory_order_relaxed));
    s->object.store(object, std::memory_order_relaxed);
    // Published by the state's release: whoever sees the kind sees the object.
    s->state.store(State(generation, kind), std::memory_order_release);
    if (index == t.used.load(std::memory_order_relaxed))
        t.used.store(index + 1, std::memory_order_release);
    // Generations stay below 2^11 so that a handle fits 31 bits: Win32 handles survive a
    // round trip through a 32-bit LPARAM, and so do ours.
    return (uintptr_t{generation} << kIndexBits) | (index + 1);
}

void* HandleGet(uintptr_t h, Kind kind) {
    Table& t = table();
    uint64_t state;
    Slot* s = Find(t, h, &state);
    if (!s || KindOf(state) != kind)
        return nullptr;
    void* object = s->object.load(std::memory_order_acquire);
    // Retired (and perhaps reused) between the two loads: the handle is no longer live.
    return s->state.load(std::memory_order_acquire) == state ? object : nullptr;
}

Kind HandleKind(uintptr_t h) {
    Table& t = table();
    uint64_t state;
    return Find(t, h, &state) ? KindOf(state) : Kind::None;
}

void* HandleFree(uintptr_t h, Kind kind) {
    Table& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    uint64_t state;
    Slot* s = Find(t, h, &state);
    if (!s || KindOf(state) != kind)
        return nullptr;
    void* object = s->object.load(std::memory_order_relaxed);
    s->state.store(State(GenerationOf(state) % 2047 + 1, Kind::None), std::memory_order_release);
    s->object.store(nullptr, std::memory_order_relaxed);
    // Reused last, so that a retired handle's slot is slow to come back.
    const uint32_t index = static_cast<uint32_t>((h & kIndexMask) - 1);
    t.free.insert(t.free.begin(), index);
    return object;
}

int HandleCount(Kind kind) {
    Table& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    int n = 0;
    const uint32_t used = t.used.load(std::memory_order_relaxed);
    for (uint32_t i = 0; i < used; ++i)
        n += KindOf(SlotAt(t, i)->state.load(std::memory_order_relaxed)) == kind;
    return n;
}

std::recursive_mutex& GdiLock() {
    static std::recursive_mutex m;
    return m;
}

} // namespace w32
