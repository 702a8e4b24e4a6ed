/*
 * Checks that the synthesiser's event queue hands events out in time order, maps caller times to
 * its own clock, keeps order across the end of its ring and refuses events when full. A test
 * inserts events, drains up to a chosen queue time through DrainAt and looks at what Record
 * collected. A drain removes what it hands out, so a second drain sees only what was still
 * waiting.
 */
#include "BaseClasses/Audio/SynthEventQueue.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Applied {
    uint64 time;
    uint8 data1;
};

void Record(void* context, const SynthQueueEntry& entry) {
    static_cast<std::vector<Applied>*>(context)->push_back({entry.time, entry.data1});
}

std::vector<Applied> DrainAt(SynthEventQueue& queue, uint64 counter) {
    std::vector<Applied> applied;
    queue.Drain(counter, &Record, &applied, true);
    return applied;
}

TEST(SynthEventQueueTest, MapsCallerTimesAndKeepsTimeOrder) {
    SynthEventQueue queue;
    queue.SetTimeBase(5000, 1000, false);
    // The base pairs queue time 5000 with caller time 1000, so 1064 maps to 5000 + 64.
    EXPECT_EQ(queue.ToQueueTime(1064), 5064u);
    queue.Insert(1064, 0x90, 0, 1, 100);
    queue.Insert(1010, 0x90, 0, 2, 100);
    queue.Insert(1064, 0x90, 0, 3, 100); // same time: behind the earlier one
    queue.Insert(500, 0x90, 0, 4, 100);  // already in the past: due at once
    EXPECT_EQ(DrainAt(queue, 5000).size(), 1u);
    const std::vector<Applied> later = DrainAt(queue, 5064);
    ASSERT_EQ(later.size(), 3u);
    EXPECT_EQ(later[0].data1, 2);
    EXPECT_EQ(later[1].data1, 1);
    EXPECT_EQ(later[2].data1, 3);
    // In bridged mode caller times are the synthesiser's own.
    queue.SetTimeBase(7000, 123, true);
    EXPECT_EQ(queue.ToQueueTime(7100), 7100u);
}

TEST(SynthEventQueueTest, DropAfterAndInsertAcrossTheRingEnd) {
    SynthEventQueue queue;
    // Move the indices near the end of the ring, so the queued events wrap round it.
    for (int32 i = 0; i < 1020; ++i)
        queue.InsertAtQueueTime(0, 0x80, 0, 0, 0);
    DrainAt(queue, 0);
    for (uint64 t : {10u, 20u, 30u, 40u, 50u, 60u})
        queue.InsertAtQueueTime(t, 0x90, 0, uint8(t), 1);
    queue.InsertAtQueueTime(35, 0x90, 0, 35, 1);
    // The limit is inclusive: 50 and 60 go, 40 stays.
    queue.DropAfter(40);
    const std::vector<Applied> applied = DrainAt(queue, 1000);
    std::vector<uint64> times;
    for (const Applied& a : applied)
        times.push_back(a.time);
    EXPECT_EQ(times, (std::vector<uint64>{10, 20, 30, 35, 40}));
}

TEST(SynthEventQueueTest, AFullQueueDropsTheNewEvent) {
    SynthEventQueue queue;
    for (int32 i = 0; i < SynthEventQueue::kCapacity; ++i)
        ASSERT_TRUE(queue.InsertAtQueueTime(uint64(i), 0x90, 0, 0, 1));
    // Time 0 would be among the first due, yet a full queue does not push out a later event to
    // make room for it.
    EXPECT_FALSE(queue.InsertAtQueueTime(0, 0x90, 0, 99, 1));
    EXPECT_EQ(queue.Count(), SynthEventQueue::kCapacity);
    EXPECT_EQ(queue.DroppedCount(), 1u);
    const std::vector<Applied> applied = DrainAt(queue, 0);
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0].data1, 0);
}

TEST(SynthEventQueueTest, TimesBeyondThirtyTwoBitsStayInOrder) {
    SynthEventQueue queue;
    const uint64 late = (uint64(1) << 32) + 100;
    queue.InsertAtQueueTime(late, 0x90, 0, 1, 1);
    // This is 2^32 - 100, so the two times lie on either side of the 32-bit limit; cut to 32 bits,
    // the first would read 100 and sort ahead.
    queue.InsertAtQueueTime(late - 200, 0x90, 0, 2, 1);
    // Wrapped 32-bit times would make the later event due here.
    EXPECT_EQ(DrainAt(queue, 150).size(), 0u);
    const std::vector<Applied> applied = DrainAt(queue, late);
    ASSERT_EQ(applied.size(), 2u);
    EXPECT_EQ(applied[0].data1, 2);
}

} // namespace
