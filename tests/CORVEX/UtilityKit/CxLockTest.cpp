/*
 * Tests a recursive lock with an optional exclusive thread, its scope guard, and a completion that
 * counts signals. The lock tests also use completions to bring helper threads to a known point, so
 * their outcome does not depend on sleeping or on scheduling luck.
 */
#include "CORVEX/UtilityKit/CxLock.h"
#include "CORVEX/UtilityKit/CallCompletion.h"
#include "CORVEX/UtilityKit/CxThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Five seconds, as an upper bound for waits that should succeed: a signal ends the wait early, and
// a missing one fails the test instead of hanging it.
constexpr int64 kGenerousMicroseconds = 5'000'000;

TEST(CxLockTest, RecursiveLockIsFreedOnlyByTheLastUnlock) {
    CxLock lock("datalist");
    lock.Lock();
    lock.Lock();
    EXPECT_EQ(lock.CountForCurrentThread(), 2);

    CallCompletion acquired;
    std::atomic<bool> otherHolds{false};
    std::thread other([&] {
        lock.Lock();
        otherHolds = true;
        acquired.Signal();
        lock.Unlock();
    });

    lock.Unlock();
    EXPECT_TRUE(lock.IsHeldByCurrentThread());
    EXPECT_EQ(lock.CountForCurrentThread(), 1);
    // The other thread may not even have reached its Lock() yet, so this can catch a premature
    // release but cannot fail by bad timing.
    EXPECT_FALSE(otherHolds.load());

    lock.Unlock();
    EXPECT_EQ(acquired.WaitFor(kGenerousMicroseconds), CallCompletion::kDone);
    // The thread refers to locals of this test, so it must end before they go out of scope.
    other.join();
    EXPECT_FALSE(lock.IsHeldByCurrentThread());
}

TEST(CxLockTest, ExclusiveThreadRule) {
    struct Case {
        const char* what;
        bool exclusiveIsCaller;
        bool exclusiveIsOther;
        bool permitted;
    };
    const Case cases[] = {
        {"no exclusive thread", false, false, true},
        {"caller is the exclusive thread", true, false, true},
        {"another thread is exclusive", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CxLock lock;
        // -1 means the attempt was never made, which keeps it apart from a refusal (0) and a grant
        // (1).
        std::atomic<int> result{-1};
        std::atomic<uint32> callerId{0};
        CallCompletion ready;
        CallCompletion go;
        // The lock is free throughout; a refusal must come without waiting.
        std::thread caller([&] {
            callerId = CurrentThreadId();
            ready.Signal();
            // Holds the thread back until the rule is set; its id has to be known before it can be
            // named exclusive, hence the two completions.
            go.Wait();
            bool permitted = lock.LockIfPermitted();
            result = permitted ? 1 : 0;
            if (permitted)
                lock.Unlock();
        });
        ready.Wait();
        if (c.exclusiveIsCaller)
            lock.SetExclusiveThread(callerId);
        if (c.exclusiveIsOther)
            lock.SetExclusiveThread(CurrentThreadId());
        go.Signal();
        caller.join();
        EXPECT_EQ(result.load(), c.permitted ? 1 : 0);
    }
}

TEST(CxLockTest, AutoLockReleasesAndReportsRefusal) {
    CxLock lock;
    {
        CxAutoLock guard(lock);
        EXPECT_TRUE(guard.IsLocked());
        EXPECT_TRUE(lock.IsHeldByCurrentThread());
    }
    EXPECT_FALSE(lock.IsHeldByCurrentThread());

    // Any id other than the caller's will do; no thread needs to have it.
    lock.SetExclusiveThread(CurrentThreadId() + 1);
    CxAutoLock refused(lock);
    EXPECT_FALSE(refused.IsLocked());
    // A guard accepts a null lock and simply holds nothing.
    CxAutoLock none(static_cast<CxLock*>(nullptr));
    EXPECT_FALSE(none.IsLocked());
}

TEST(CallCompletionTest, EverySignalReleasesOneWaitAlsoLaterOnes) {
    CallCompletion completion;
    completion.Signal();
    completion.Signal();
    EXPECT_EQ(completion.WaitFor(kGenerousMicroseconds), CallCompletion::kDone);
    EXPECT_TRUE(completion.Wait());
    // Two signals were given before any wait and both have been used up, so a third wait finds
    // nothing; a timeout of 0 only polls.
    EXPECT_EQ(completion.WaitFor(0), CallCompletion::kTimedOut);

    std::thread signaller([&] { completion.Signal(); });
    EXPECT_EQ(completion.WaitFor(kGenerousMicroseconds), CallCompletion::kDone);
    signaller.join();
}

TEST(CallCompletionTest, CancelTellsTheWaiterTheWorkWasNotDone) {
    auto* completion = new CallCompletion;
    completion->Cancel();
    // Wait() folds cancellation into false, while WaitFor() tells it apart from a timeout.
    EXPECT_FALSE(completion->Wait());
    completion->Cancel();
    EXPECT_EQ(completion->WaitFor(kGenerousMicroseconds), CallCompletion::kCancelled);
    completion->Delete();
}

} // namespace
