// SPDX-License-Identifier: MIT
// The handle table itself: a handle names its object only while it is live and only for its
// own kind, a retired handle stays refused when its slot is used again, and lookups from one
// thread stay right while another makes and retires handles (they take no lock).
#include "platform/win32_subset/handles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using w32::Kind;

TEST(HandleTable, AHandleNamesItsObjectWhileLiveAndForItsKindOnly) {
    int object = 0;
    uintptr_t h = w32::HandleNew(Kind::Pen, &object);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(w32::HandleGet(h, Kind::Pen), &object);
    EXPECT_EQ(w32::HandleGet(h, Kind::Brush), nullptr);
    EXPECT_EQ(w32::HandleKind(h), Kind::Pen);
    EXPECT_EQ(w32::HandleFree(h, Kind::Brush), nullptr) << "freed as the wrong kind";
    EXPECT_EQ(w32::HandleFree(h, Kind::Pen), &object);
    EXPECT_EQ(w32::HandleGet(h, Kind::Pen), nullptr);
    EXPECT_EQ(w32::HandleKind(h), Kind::None);
    EXPECT_EQ(w32::HandleFree(h, Kind::Pen), nullptr) << "freed twice";
    for (uintptr_t never : {uintptr_t{0}, uintptr_t{1} << 20, ~uintptr_t{0} >> 1, h + 1})
        EXPECT_EQ(w32::HandleKind(never), Kind::None) << never;
}

// Slots are used again, but every copy of a retired handle stays refused, also across
// enough handles to fill several of the table's chunks.
TEST(HandleTable, RetiredHandlesStayRefusedWhenTheirSlotsComeBack) {
    // Stock objects of these kinds may be in the table already.
    const int pens = w32::HandleCount(Kind::Pen), brushes = w32::HandleCount(Kind::Brush);
    std::vector<int> objects(5000);
    std::vector<uintptr_t> first, second;
    for (int& o : objects)
        first.push_back(w32::HandleNew(Kind::Brush, &o));
    for (size_t i = 0; i < first.size(); ++i)
        ASSERT_EQ(w32::HandleFree(first[i], Kind::Brush), &objects[i]);
    for (int& o : objects)
        second.push_back(w32::HandleNew(Kind::Pen, &o));
    for (size_t i = 0; i < first.size(); ++i) {
        ASSERT_EQ(w32::HandleGet(first[i], Kind::Brush), nullptr) << i;
        ASSERT_EQ(w32::HandleGet(first[i], Kind::Pen), nullptr) << i;
        ASSERT_EQ(w32::HandleGet(second[i], Kind::Pen), &objects[i]) << i;
    }
    for (uintptr_t h : second)
        w32::HandleFree(h, Kind::Pen);
    EXPECT_EQ(w32::HandleCount(Kind::Pen), pens);
    EXPECT_EQ(w32::HandleCount(Kind::Brush), brushes);
}

// One thread keeps making and retiring handles of one kind while another looks up a fixed
// live handle, and each just retired one: the live one always gives its object, a retired one
// never gives anything. The making thread keeps 64 handles live and retires the oldest, so a
// slot comes back only every 64 rounds and its generation cannot wrap round within the test.
TEST(HandleTable, LookupsStayRightWhileAnotherThreadMakesAndRetiresHandles) {
    int fixed_object = 0;
    const uintptr_t fixed = w32::HandleNew(Kind::Cursor, &fixed_object);
    std::vector<int> churn_objects(64);
    std::vector<uintptr_t> live;
    for (int& o : churn_objects)
        live.push_back(w32::HandleNew(Kind::Icon, &o));
    std::atomic<uintptr_t> retired{0};
    std::atomic<bool> done{false};
    std::thread churn([&] {
        for (int round = 0; round < 20000; ++round) {
            const size_t i = size_t(round) % live.size();
            uintptr_t fresh = w32::HandleNew(Kind::Icon, &churn_objects[i]);
            w32::HandleFree(live[i], Kind::Icon);
            retired.store(live[i], std::memory_order_relaxed);
            live[i] = fresh;
        }
        done = true;
    });
    int wrong = 0;
    while (!done) {
        if (w32::HandleGet(fixed, Kind::Cursor) != &fixed_object)
            ++wrong;
        if (uintptr_t h = retired.load(std::memory_order_relaxed))
            if (w32::HandleGet(h, Kind::Icon) != nullptr)
                ++wrong;
    }
    churn.join();
    EXPECT_EQ(wrong, 0);
    for (size_t i = 0; i < live.size(); ++i)
        EXPECT_EQ(w32::HandleFree(live[i], Kind::Icon), &churn_objects[i]);
    EXPECT_EQ(w32::HandleFree(fixed, Kind::Cursor), &fixed_object);
}

} // namespace
