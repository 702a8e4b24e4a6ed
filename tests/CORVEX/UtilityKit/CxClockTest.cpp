/*
 * Checks the replaceable clock behind SystemTime and the Snooze calls. A CxManualClock takes over
 * as the current clock for its lifetime, so time moves by Advance or Set, which wake sleepers and
 * call the change hooks. The threaded test must see the sleeper registered before it advances the
 * clock.
 */
#include "CORVEX/UtilityKit/CxClock.h"
#include "CORVEX/UtilityKit/CallCompletion.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

constexpr int64 kGenerousMicroseconds = 5'000'000;
// 2020-01-01 and 2200-01-01 00:00 UTC on the 1601 scale.
constexpr int64 kYear2020 = 13222310400LL * 1000000LL;
constexpr int64 kYear2200 = 18902980800LL * 1000000LL;

TEST(CxClockTest, SnoozeTruncatesToWholeMilliseconds) {
    // Division cuts towards zero, so 1500 gives 1 and -1500 gives -1, not -2.
    const std::pair<int64, int32> cases[] = {{0, 0}, {999, 0}, {1000, 1}, {1500, 1}, {2999, 2}, {-1500, -1}};
    for (const auto& [microseconds, milliseconds] : cases)
        EXPECT_EQ(SnoozeMilliseconds(microseconds), milliseconds) << microseconds;
    EXPECT_EQ(Snooze(999), 0);
}

TEST(CxClockTest, SystemTimeCountsMicrosecondsSince1601) {
    int64 first = SystemTime();
    EXPECT_GT(first, kYear2020);
    EXPECT_LT(first, kYear2200);
    EXPECT_GE(SystemTime(), first);
    int64 monotonic = MonotonicTime();
    EXPECT_GE(MonotonicTime(), monotonic);
}

TEST(CxClockTest, ManualClockIsCurrentWhileItExistsAndMovesOnlyWhenTold) {
    {
        CxManualClock clock(1000);
        EXPECT_EQ(SystemTime(), 1000);
        clock.Advance(250);
        EXPECT_EQ(SystemTime(), 1250);
        clock.Set(5000);
        EXPECT_EQ(SystemTime(), 5000);
        // The clock stands at 5000: 4000 has passed and needs no wait, while 6000 cannot be turned
        // into a real waiting time, hence -1.
        EXPECT_EQ(clock.RealWaitUntil(4000), 0);
        EXPECT_EQ(clock.RealWaitUntil(6000), -1);
        // A past time needs no change of the clock.
        EXPECT_EQ(SnoozeUntil(4000), 0);
    }
    // The manual clock's scope has ended, so real time is back.
    EXPECT_GT(SystemTime(), kYear2020);
}

TEST(CxClockTest, SnoozeOnAManualClockWakesWhenTheTimeHasCome) {
    CxManualClock clock;
    int32 hookCalls = 0;
    int32 hook = CxClock::AddChangeHook([&] { ++hookCalls; });
    CallCompletion woke;
    std::thread sleeper([&] {
        Snooze(5000);
        woke.Signal();
    });
    // The limit uses steady_clock because the manual clock stands still here. Without this wait,
    // Advance could run first and the sleeper would count its 5000 from a later start.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (clock.Sleepers() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_EQ(clock.Sleepers(), 1);
    clock.Advance(4000);
    EXPECT_EQ(woke.WaitFor(0), CallCompletion::kTimedOut);
    clock.Advance(1000);
    EXPECT_EQ(woke.WaitFor(kGenerousMicroseconds), CallCompletion::kDone);
    sleeper.join();
    CxClock::RemoveChangeHook(hook);
    clock.Advance(1);
    // The hook saw the advances by 4000 and 1000; it was removed before the last one.
    EXPECT_EQ(hookCalls, 2);
}

// Hooks are called without the hooks' lock held: one may remove itself and add another.
TEST(CxClockTest, AHookMayRemoveItselfAndAddAnother) {
    CxManualClock clock;
    int32 first = 0;
    int32 firstCalls = 0;
    int32 secondCalls = 0;
    int32 second = 0;
    first = CxClock::AddChangeHook([&] {
        ++firstCalls;
        CxClock::RemoveChangeHook(first);
        second = CxClock::AddChangeHook([&] { ++secondCalls; });
    });
    clock.Advance(1);
    clock.Advance(1);
    CxClock::RemoveChangeHook(second);
    clock.Advance(1);
    EXPECT_EQ(firstCalls, 1);
    // A hook added during a round of calls first runs in the next round, so just the second
    // Advance counts for it.
    EXPECT_EQ(secondCalls, 1);
}

} // namespace
