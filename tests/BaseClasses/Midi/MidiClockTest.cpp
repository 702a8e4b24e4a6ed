// The MIDI clock: time order, flush markers, notes-off scope, per-block taking, the full pool, the mode
// switch, and the timer thread.
#include "BaseClasses/Midi/MidiClock.h"

#include "CORVEX/UtilityKit/CxClock.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::vector<std::string> gRan;

void Record(MidiClockSlot* slot) {
    gRan.push_back(std::to_string(slot->data1) + "@" + std::to_string(slot->time));
}

class MidiClockTest : public ::testing::Test {
protected:
    void SetUp() override { gRan.clear(); }
    CxManualClock manual;
    MidiClock clock{false};

    void Schedule(int64 time, uint8 id, uint8 channel = 0, uint32 port = 0) {
        ASSERT_EQ(clock.ScheduleAtTime(time, true, Record, nullptr, 0x90, channel, id, 0, port), 0);
    }
    // Moves the manual clock to the clock's time t and ticks once.
    void TickAt(int64 t) {
        manual.Set(CxManualClock::kDefaultStart + t);
        clock.Tick();
    }
};

TEST_F(MidiClockTest, EqualTimesRunInScheduleOrderAndEventsRunUpTo300MicrosecondsEarly) {
    clock.Now(); // fixes the start at the manual clock's present
    Schedule(5000, 3);
    Schedule(2000, 1);
    Schedule(2000, 2);
    TickAt(1699);
    EXPECT_TRUE(gRan.empty());
    TickAt(1700);
    EXPECT_EQ(gRan, (std::vector<std::string>{"1@2000", "2@2000"}));
    TickAt(5000);
    EXPECT_EQ(gRan.back(), "3@5000");
    EXPECT_EQ(clock.CountPending(), 0);
}

TEST_F(MidiClockTest, FlushMarkerDropsEveryPendingEvent) {
    clock.Now();
    Schedule(1000, 1);
    ASSERT_EQ(clock.ScheduleAtTime(2000, true, nullptr, nullptr, 0, 0, 0, 0, 0), 0);
    Schedule(3000, 3);
    TickAt(2000);
    EXPECT_EQ(gRan, (std::vector<std::string>{"1@1000"}));
    EXPECT_EQ(clock.CountPending(), 0);
    TickAt(4000);
    EXPECT_EQ(gRan.size(), 1u);
}

TEST_F(MidiClockTest, NotesOffDropsOnlyLaterEventsOfItsChannelAndPort) {
    clock.SetHostDriven(true); // sample timeline: times are sample positions as given
    std::atomic<uint64> position{0};
    clock.SetPositionSource(&position);
    ASSERT_EQ(clock.ScheduleAtSample(500, true, Record, nullptr, 0x90, 2, 1, 0, 1), 0);
    ASSERT_EQ(clock.ScheduleAtSample(2000, true, Record, nullptr, 0x90, 2, 2, 0, 1), 0);
    ASSERT_EQ(clock.ScheduleAtSample(2000, true, Record, nullptr, 0x90, 3, 3, 0, 1), 0);
    ASSERT_EQ(clock.ScheduleAtSample(2000, true, Record, nullptr, 0x90, 2, 4, 0, 2), 0);
    ASSERT_EQ(clock.ScheduleNotesOff(1000, true, Record, nullptr, 0xB0, 2, 123, 0, 1), 0);

    CxList due;
    clock.TakeDueEvents(0, 5000, due, 1);
    std::vector<int> ids;
    for (int32 i = 0; i < due.CountItems(); ++i)
        ids.push_back(static_cast<MidiClockSlot*>(due.ItemAt(i))->data1);
    EXPECT_EQ(ids, (std::vector<int>{1, 123, 3}));
    EXPECT_EQ(clock.CountPending(), 1); // port 2's event stays
}

TEST_F(MidiClockTest, PortZeroAlsoTakesEventsOfNegativePorts) {
    clock.SetHostDriven(true);
    std::atomic<uint64> position{0};
    clock.SetPositionSource(&position);
    ASSERT_EQ(clock.ScheduleAtSample(10, true, Record, nullptr, 0x90, 0, 1, 0, uint32(-1)), 0);
    CxList due;
    clock.TakeDueEvents(0, 100, due, 1);
    EXPECT_EQ(due.CountItems(), 0);
    clock.TakeDueEvents(0, 100, due, 0);
    ASSERT_EQ(due.CountItems(), 1);
    // Before the block's end only: an event at the end belongs to the next block.
    ASSERT_EQ(clock.ScheduleAtSample(100, true, Record, nullptr, 0x90, 0, 2, 0, 0), 0);
    clock.TakeDueEvents(0, 100, due, 0);
    EXPECT_EQ(due.CountItems(), 0);
}

// A slot the audio side has taken is its receiver's until released: a cancel or a clear meanwhile must not
// hand it to the next event (its receiver would then read, and free, an event that is still pending).
TEST_F(MidiClockTest, TakenSlotsStayWithTheirReceiverThroughCancelAndClear) {
    clock.SetHostDriven(true);
    std::atomic<uint64> position{0};
    clock.SetPositionSource(&position);
    for (const bool clear : {false, true}) {
        SCOPED_TRACE(clear ? "Clear" : "CancelAfter");
        ASSERT_EQ(clock.ScheduleAtSample(50, true, Record, nullptr, 0x90, 0, 1, 0, 1), 0);
        CxList due;
        clock.TakeDueEvents(0, 100, due, 1);
        ASSERT_EQ(due.CountItems(), 1);
        auto* taken = static_cast<MidiClockSlot*>(due.ItemAt(0));
        if (clear)
            clock.Clear();
        else
            clock.CancelAfter(10);
        ASSERT_EQ(clock.ScheduleAtSample(60, true, Record, nullptr, 0x90, 0, 2, 0, 1), 0);
        EXPECT_EQ(taken->data1, 1);
        EXPECT_EQ(taken->time, 50);
        clock.ReleaseTaken(due);
        EXPECT_EQ(due.CountItems(), 0);
        EXPECT_EQ(taken->time, -1);
        // The later event is still pending, in a slot of its own.
        clock.TakeDueEvents(0, 100, due, 1);
        ASSERT_EQ(due.CountItems(), 1);
        EXPECT_NE(due.ItemAt(0), taken);
        EXPECT_EQ(static_cast<MidiClockSlot*>(due.ItemAt(0))->data1, 2);
        clock.ReleaseTaken(due);
        EXPECT_EQ(clock.CountPending(), 0);
    }
}

TEST_F(MidiClockTest, SamplesAheadBecomeMicrosecondsAtTheRate) {
    clock.Now();
    ASSERT_EQ(clock.ScheduleAtSample(48000, false, Record, nullptr, 0x90, 0, 7, 0, 0), 0);
    EXPECT_EQ(clock.NextDueTime(), 1000000);
    std::atomic<int32> rate{96000};
    clock.SetRate(&rate);
    ASSERT_EQ(clock.ScheduleAtSample(48000, false, Record, nullptr, 0x90, 0, 8, 0, 0), 0);
    EXPECT_EQ(clock.NextDueTime(), 500000);
}

TEST_F(MidiClockTest, FullPoolRejectsAndCountsWithoutLosingPendingEvents) {
    clock.Now();
    for (int32 i = 0; i < MidiClock::kSlotCount; ++i)
        ASSERT_EQ(clock.ScheduleAtTime(1000 + i, true, Record, nullptr, 0x90, 0, uint8(i & 0x7F), 0, 0), 0);
    EXPECT_EQ(clock.ScheduleAtTime(10, true, Record, nullptr, 0x90, 0, 1, 0, 0), -1);
    EXPECT_EQ(clock.ScheduleAtTime(10, true, Record, nullptr, 0x90, 0, 1, 0, 0), -1);
    EXPECT_EQ(clock.RejectedCount(), 2);
    EXPECT_EQ(clock.NextDueTime(), 1000);
    TickAt(1000 + MidiClock::kSlotCount);
    EXPECT_EQ(gRan.size(), size_t(MidiClock::kSlotCount));
}

TEST_F(MidiClockTest, ModeSwitchDropsPendingEvents) {
    for (bool hostDriven : {true, false}) {
        clock.Now();
        Schedule(1000, 1);
        clock.SetHostDriven(hostDriven);
        EXPECT_EQ(clock.CountPending(), 0);
        EXPECT_EQ(clock.UsesMicrosecondTimeline(), !hostDriven);
    }
}

TEST(MidiClockTimerTest, TheTimerThreadRunsDueEvents) {
    static std::mutex sMutex;
    static std::condition_variable sRan;
    static std::atomic<int> sCount{0};
    MidiClock clock(true);
    ASSERT_EQ(clock.ScheduleAtTime(
                  0, false,
                  [](MidiClockSlot*) {
                      ++sCount;
                      sRan.notify_all();
                  },
                  nullptr, 0, 0, 0, 0, 0),
              0);
    std::unique_lock lock(sMutex);
    EXPECT_TRUE(sRan.wait_for(lock, std::chrono::seconds(10), [] { return sCount.load() == 1; }));
}

TEST(MidiClockTimerTest, WithNothingPendingTheTimerRestsUntilTheNextEventIsScheduled) {
    static std::atomic<int> sCount{0};
    MidiClock clock(true);
    EXPECT_TRUE(WaitFor([&] { return clock.IsTimerResting(); }));
    // Twice: each event wakes the resting timer, which rests again once it has gone out.
    for (int round = 1; round <= 2; ++round) {
        ASSERT_EQ(clock.ScheduleAtTime(
                      2000, false, [](MidiClockSlot*) { ++sCount; }, nullptr, 0, 0, 0, 0, 0),
                  0);
        EXPECT_TRUE(WaitFor([&] { return sCount.load() == round; }));
        EXPECT_TRUE(WaitFor([&] { return clock.IsTimerResting(); }));
        EXPECT_EQ(clock.CountPending(), 0);
    }
}

} // namespace

namespace {

TEST_F(MidiClockTest, CancelDropsOnlyLaterEventsAndRelativeTimesCountFromNow) {
    clock.Now();
    manual.Advance(1000);
    ASSERT_EQ(clock.ScheduleAtTime(500, false, Record, nullptr, 0x90, 0, 1, 0, 0), 0);
    EXPECT_EQ(clock.NextDueTime(), 1500);
    Schedule(3000, 2);
    Schedule(9000, 3);
    clock.CancelAfterTime(3000);
    EXPECT_EQ(clock.CountPending(), 2);
    // 48 samples at 48 kHz from the present (1000 µs) is 2000 µs on the clock.
    clock.CancelAfter(48);
    EXPECT_EQ(clock.CountPending(), 1);
    TickAt(10000);
    EXPECT_EQ(gRan, (std::vector<std::string>{"1@1500"}));
}

} // namespace
