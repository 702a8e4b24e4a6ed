#include "CORVEX/ApplicationKit/CxTimerList.h"

#include "CORVEX/UtilityKit/CallCompletion.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "CORVEX/UtilityKit/CxThread.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Records every firing; answers `keep` (or false from the firing numbered `stopAt` on).
struct Recorder {
    bool keep = true;
    uint32 stopAt = 0;
    std::vector<std::pair<uint32, uint32>> firings; // (previous, new) counts
    CallCompletion* fired = nullptr;

    static bool Fire(void* cookie, uint32 previous, uint32 current) {
        auto* self = static_cast<Recorder*>(cookie);
        self->firings.emplace_back(previous, current);
        if (self->fired)
            self->fired->Signal();
        return self->keep && (self->stopAt == 0 || current < self->stopAt);
    }
};

// A list without a thread, on a manual clock: each step advances the clock and runs one pass.
class TimerListTest : public ::testing::Test {
protected:
    void Step(int64 microseconds) {
        clock.Advance(microseconds);
        list.RunPass();
    }

    CxManualClock clock;
    CxTimerList list{false};
};

TEST_F(TimerListTest, RepeatingTimerEndsAtItsLimit) {
    Recorder recorder;
    list.AddTimer(&Recorder::Fire, &recorder, 7, 1000, 500, 3);
    list.RunPass();
    EXPECT_TRUE(recorder.firings.empty()); // not due yet
    Step(999);
    EXPECT_TRUE(recorder.firings.empty());
    Step(1);
    Step(1000);
    EXPECT_EQ(1, list.CountTimers());
    Step(1000);
    ASSERT_EQ(3u, recorder.firings.size());
    EXPECT_EQ(std::make_pair(0u, 1u), recorder.firings[0]);
    EXPECT_EQ(std::make_pair(2u, 3u), recorder.firings[2]);
    EXPECT_EQ(0, list.CountTimers());
    Step(5000);
    EXPECT_EQ(3u, recorder.firings.size());
}

TEST_F(TimerListTest, TimersThatEndAfterOneFiring) {
    struct Case {
        const char* what;
        uint64 checkPeriod;
        int32 limit;
        bool keep;
    };
    const Case cases[] = {
        {"one-shot whatever the callback says", 0, 0, true},
        {"callback declines", 100, 0, false},
        {"limit of one", 100, 1, true},
        {"negative limit", 100, -1, true},
    };
    for (const Case& c : cases) {
        Recorder recorder;
        recorder.keep = c.keep;
        list.AddTimer(&Recorder::Fire, &recorder, 1, 10, c.checkPeriod, c.limit);
        Step(10);
        Step(10);
        Step(10);
        EXPECT_EQ(1u, recorder.firings.size()) << c.what;
        EXPECT_EQ(0, list.CountTimers()) << c.what;
    }
}

TEST_F(TimerListTest, UnlimitedTimerRearmsFromTheMomentItFired) {
    Recorder recorder;
    recorder.stopAt = 4; // declines at its fourth firing
    list.AddTimer(&Recorder::Fire, &recorder, 1, 100, 100, 0);
    Step(250); // late: fires once, missed periods are not made up
    EXPECT_EQ(1u, recorder.firings.size());
    Step(99); // due 100 after the late firing, not on the original grid
    EXPECT_EQ(1u, recorder.firings.size());
    Step(1);
    Step(100);
    Step(100);
    EXPECT_EQ(4u, recorder.firings.size());
    EXPECT_EQ(0, list.CountTimers());
}

TEST_F(TimerListTest, PollPeriodAndNextTimeout) {
    Recorder recorder;
    EXPECT_EQ(uint32(CxTimerList::kMaxPollPeriod), list.NextTimeout());
    list.AddTimer(&Recorder::Fire, &recorder, 1, 1000000, 10000, 0);
    EXPECT_EQ(CxTimerList::kMaxPollPeriod, list.PollPeriod()); // the first timer does not count yet
    list.AddTimer(&Recorder::Fire, &recorder, 2, 1000000, 0, 0);
    EXPECT_EQ(10000u, list.PollPeriod());

    CxTimerList other(false);
    for (uint64 period : {0ull, 50000ull, 20000ull})
        other.AddTimer(&Recorder::Fire, &recorder, 3, 1000000, period, 0);
    EXPECT_EQ(20000u, other.NextTimeout());
    other.AddTimer(&Recorder::Fire, &recorder, 4, 1000000, 0x200000, 0);
    EXPECT_EQ(20000u, other.NextTimeout());
}

TEST_F(TimerListTest, RestartAndRemoveById) {
    Recorder a, b;
    list.AddTimer(&Recorder::Fire, &a, 5, 100, 100, 0);
    list.AddTimer(&Recorder::Fire, &b, 6, 100, 100, 0);
    list.AddTimer(&Recorder::Fire, &a, 5, 100, 100, 0);
    clock.Advance(60);
    list.RestartTimer(99); // no such id: nothing changes
    list.RestartTimer(6);  // b now due at 160
    Step(40);
    EXPECT_EQ(2u, a.firings.size());
    EXPECT_TRUE(b.firings.empty());
    list.RemoveTimer(5); // both timers of id 5, one after the other in the list
    EXPECT_EQ(1, list.CountTimers());
    Step(60);
    EXPECT_EQ(2u, a.firings.size());
    EXPECT_EQ(1u, b.firings.size());
}

// A callback that removes timers of the list it runs in, its own among them.
struct Remover {
    CxTimerList* list;
    int32 calls = 0;
    static bool Fire(void* cookie, uint32, uint32) {
        auto* self = static_cast<Remover*>(cookie);
        ++self->calls;
        self->list->RemoveTimer(1);
        self->list->RemoveTimer(2);
        return true;
    }
};

TEST_F(TimerListTest, CallbackMayRemoveTimersDuringThePass) {
    Remover remover{&list};
    list.AddTimer(&Remover::Fire, &remover, 1, 0, 10, 0);
    list.AddTimer(&Remover::Fire, &remover, 2, 0, 10, 0); // due too, but removed before its turn
    Recorder other;
    list.AddTimer(&Recorder::Fire, &other, 3, 0, 10, 0);
    list.RunPass();
    EXPECT_EQ(1, remover.calls);
    EXPECT_EQ(1u, other.firings.size());
    EXPECT_EQ(1, list.CountTimers());
}

TEST_F(TimerListTest, RefusedLockSkipsTheWork) {
    Recorder recorder;
    list.AddTimer(&Recorder::Fire, &recorder, 1, 0, 0, 0);
    list.TimerLock().SetExclusiveThread(CurrentThreadId() + 1000);
    EXPECT_EQ(nullptr, list.AddTimer(&Recorder::Fire, &recorder, 2, 0, 0, 0));
    EXPECT_EQ(uint32(CxTimerList::kMaxPollPeriod), list.NextTimeout());
    list.RunPass();
    EXPECT_TRUE(recorder.firings.empty());
    list.TimerLock().SetExclusiveThread(0);
    list.RunPass();
    EXPECT_EQ(1u, recorder.firings.size());
}

TEST(CxTimerListThread, ThreadFiresDueTimersAndStopsOnDestruction) {
    CxManualClock clock;
    CallCompletion fired;
    Recorder recorder;
    recorder.fired = &fired;
    {
        CxTimerList list;
        list.AddTimer(&Recorder::Fire, &recorder, 1, 1000, 1000, 2);
        // The thread sleeps a poll period from the start of its pass; moving the clock by one wakes it.
        clock.Advance(int64(CxTimerList::kMaxPollPeriod));
        ASSERT_EQ(CallCompletion::kDone, fired.WaitFor(10 * 1000 * 1000));
        clock.Advance(int64(CxTimerList::kMaxPollPeriod));
        ASSERT_EQ(CallCompletion::kDone, fired.WaitFor(10 * 1000 * 1000));
        EXPECT_FALSE(list.IsStopped());
    } // the destructor wakes the sleeping thread and waits for it
    EXPECT_EQ(2u, recorder.firings.size());
}

} // namespace
