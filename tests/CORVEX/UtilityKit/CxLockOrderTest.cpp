/*
 * Checks that waiting for locks against their rank order is reported, and that harmless sequences
 * are not. The order used here is song, then track, then event list. Each test takes and releases
 * locks on a single thread and then compares the collected report texts with the expected ones, so
 * no real deadlock is ever set up.
 */
#include "CORVEX/UtilityKit/CxLockOrder.h"
#include "CORVEX/UtilityKit/CxLock.h"
#include "support/LockOrderReports.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct CxLockOrderTest : ::testing::Test {
    void SetUp() override {
        // Without the check compiled in no reports would arrive, and the test that expects one
        // would fail.
        if (!CxLockOrder::kChecked)
            GTEST_SKIP() << "the order is checked in debug builds";
    }
    // Declared before the locks, so it is constructed first and destroyed last.
    LockOrderReports reports;
    CxLock song{"song", CxLockRank::kSong};
    CxLock track{"tracklock", CxLockRank::kTrack};
    CxLock events{"MIDIEventList", CxLockRank::kEventList};
    // Has no rank and therefore takes no part in the order.
    CxLock plain{"plain"};
};

TEST_F(CxLockOrderTest, WaitingForAnEarlierLockWhileHoldingALaterOneIsReported) {
    track.Lock();
    events.Lock();
    // The lock is free and the call returns at once; the report comes from the order alone. Both
    // held locks rank later than song.
    song.Lock();
    song.Unlock();
    events.Unlock();
    track.Unlock();
    // Only the first later lock found is named, once per wait.
    EXPECT_EQ(LockOrderReports::Take(), std::vector<std::string>{"song after tracklock"});
}

// A composition deleted by the thread that holds it (its history replacing it) takes its lock along: the
// thread's later waits are not held against it, nor read its freed name.
TEST_F(CxLockOrderTest, ALockDeletedWhileItsThreadHoldsItIsNoLongerHeld) {
    auto* deleted = new CxLock("deleted song", CxLockRank::kSong);
    deleted->Lock();
    delete deleted;
    CxLock view{"views", CxLockRank::kView};
    // If the deleted lock were still recorded as held, this wait would be checked against it.
    view.Lock();
    view.Unlock();
    EXPECT_TRUE(LockOrderReports::Take().empty());
}

TEST_F(CxLockOrderTest, TakesThatCannotDeadlockAreNotReported) {
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas cannot capture anything and get the fixture as
        // their argument.
        void (*run)(CxLockOrderTest&);
    };
    const Case cases[] = {
        {"in order",
         [](CxLockOrderTest& t) {
             t.song.Lock();
             t.track.Lock();
             t.events.Lock();
             t.events.Unlock();
             t.track.Unlock();
             t.song.Unlock();
         }},
        {"an earlier lock already held, taken again",
         [](CxLockOrderTest& t) {
             t.song.Lock();
             t.track.Lock();
             // The thread already owns this lock, so taking it again cannot block, even with a
             // later lock held in between.
             t.song.Lock();
             t.song.Unlock();
             t.track.Unlock();
             t.song.Unlock();
         }},
        {"a try never waits",
         [](CxLockOrderTest& t) {
             t.track.Lock();
             EXPECT_TRUE(t.song.TryLock());
             t.song.Unlock();
             t.track.Unlock();
         }},
        {"the later lock released first",
         [](CxLockOrderTest& t) {
             t.track.Lock();
             t.track.Unlock();
             t.song.Lock();
             t.song.Unlock();
         }},
        {"the later lock released out of order",
         [](CxLockOrderTest& t) {
             t.song.Lock();
             t.track.Lock();
             // Releases need not mirror the takes; when song is taken again, nothing is held any
             // more.
             t.song.Unlock();
             t.track.Unlock();
             t.song.Lock();
             t.song.Unlock();
         }},
        {"a lock outside the order",
         [](CxLockOrderTest& t) {
             t.events.Lock();
             t.plain.Lock();
             t.plain.Unlock();
             t.events.Unlock();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.run(*this);
        EXPECT_EQ(LockOrderReports::Take(), std::vector<std::string>{});
        // The cases share the fixture's locks, so one left held would distort the cases after it.
        EXPECT_FALSE(song.IsHeldByCurrentThread());
    }
}

} // namespace
