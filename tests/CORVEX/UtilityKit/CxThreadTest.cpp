/*
 * Checks the life of a thread object: it is created suspended, started by Resume or WaitForExit,
 * and ended by its own return or by Kill. The two entry functions report through a Probe passed as
 * their argument, which must outlive the thread and is therefore declared before it. Tests read
 * the final run count after WaitForExit or Kill has returned, because both wait for the thread to
 * end.
 */
#include "CORVEX/UtilityKit/CxThread.h"
#include "CORVEX/UtilityKit/CallCompletion.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// An upper limit for a thread that fails to start; a normal run continues as soon as the signal
// comes.
constexpr int64 kGenerousMicroseconds = 5'000'000;

// The worker writes these fields while the test may read them, hence the atomics.
struct Probe {
    std::atomic<uint32> seenId{0};
    std::atomic<int32> runs{0};
    CallCompletion started;
};

uint32 RecordAndExit(void* argument) {
    auto* probe = static_cast<Probe*>(argument);
    probe->seenId = CurrentThreadId();
    ++probe->runs;
    // Differs from the 0 the tests preset, so an exit code that was never filled in shows up.
    return 77;
}

uint32 RunUntilStopped(void* argument) {
    auto* probe = static_cast<Probe*>(argument);
    probe->started.Signal();
    // Nothing interrupts the loop from outside: the thread must ask for the stop itself. The run
    // is counted only afterwards, so a count of 1 proves that it left the loop on its own.
    while (!CxThread::StopRequested())
        ;
    ++probe->runs;
    return 0;
}

TEST(CxThreadTest, MissingNameOrEntryGivesAnUnusableObject) {
    Probe probe;
    CxThread noEntry("worker", nullptr, 10, &probe);
    CxThread noName(nullptr, &RecordAndExit, 10, &probe);
    for (CxThread* thread : {&noEntry, &noName}) {
        EXPECT_EQ(thread->Status(), kThreadBadArgument);
        EXPECT_EQ(thread->Id(), kThreadFailedId);
        EXPECT_EQ(thread->Resume(), kThreadUnusable);
        EXPECT_EQ(thread->WaitForExit(), kThreadUnusable);
        EXPECT_EQ(thread->Kill(), kThreadUnusable);
    }
    // Neither object may have called its entry function, not even the one that had a valid entry.
    EXPECT_EQ(probe.runs.load(), 0);
    EXPECT_EQ(CxThread().Id(), 0u);
}

TEST(CxThreadTest, CreatedSuspendedResumedOnceAndRunsWithItsOwnId) {
    Probe probe;
    CxThread thread("worker", &RecordAndExit, 10, &probe);
    EXPECT_EQ(thread.Status(), 0);
    EXPECT_NE(thread.Id(), 0u);
    EXPECT_NE(thread.Id(), CurrentThreadId());
    EXPECT_EQ(probe.runs.load(), 0);

    EXPECT_EQ(thread.Resume(), 0);
    // The second Resume is refused, so the entry function can't run twice.
    EXPECT_EQ(thread.Resume(), kThreadNotSuspended);
    uint32 exitCode = 0;
    EXPECT_EQ(thread.WaitForExit(&exitCode), 0);
    EXPECT_EQ(exitCode, 77u);
    EXPECT_EQ(probe.seenId.load(), thread.Id());
    EXPECT_EQ(probe.runs.load(), 1);
}

TEST(CxThreadTest, WaitForExitStartsANeverResumedThread) {
    Probe probe;
    CxThread thread("worker", &RecordAndExit, 5, &probe);
    uint32 exitCode = 0;
    // Without starting the suspended thread first, this wait would never end.
    EXPECT_EQ(thread.WaitForExit(&exitCode), 0);
    EXPECT_EQ(exitCode, 77u);
    EXPECT_EQ(probe.runs.load(), 1);
}

TEST(CxThreadTest, KillStopsACooperatingThreadAndWaitsForIt) {
    Probe probe;
    CxThread thread("loader", &RunUntilStopped, 10, &probe);
    ASSERT_EQ(thread.Resume(), 0);
    // Kill must meet a running thread here; one that never started would leave the count at 0, as
    // shown below.
    ASSERT_EQ(probe.started.WaitFor(kGenerousMicroseconds), CallCompletion::kDone);
    EXPECT_EQ(thread.Kill(), 0);
    EXPECT_EQ(probe.runs.load(), 1);
    EXPECT_EQ(thread.Status(), kThreadKilled);
    EXPECT_EQ(thread.Resume(), kThreadUnusable);

    Probe idle;
    CxThread neverRun("loader", &RunUntilStopped, 10, &idle);
    // A thread killed before its first Resume ends without entering its function.
    EXPECT_EQ(neverRun.Kill(), 0);
    EXPECT_EQ(idle.runs.load(), 0);
}

TEST(CxThreadTest, PriorityArgumentMapsToOsClasses) {
    using P = CxThread::OsPriority;
    // The rows sit on the edges of each range: up to 5, 6 to 7, 8 to 10, 11 to 15, 16 to 110, and
    // from 111 up.
    const std::pair<int32, P> cases[] = {
        {-3, P::kLowest},  {5, P::kLowest},    {6, P::kBelowNormal},    {7, P::kBelowNormal},
        {8, P::kNormal},   {10, P::kNormal},   {11, P::kAboveNormal},   {15, P::kAboveNormal},
        {16, P::kHighest}, {110, P::kHighest}, {111, P::kTimeCritical},
    };
    for (const auto& [priority, expected] : cases)
        EXPECT_EQ(CxThread::OsPriorityFor(priority), expected) << "priority " << priority;
}

TEST(CxThreadTest, AnUnprivilegedPriorityIsNoFailure) {
    Probe probe;
    CxThread thread("renderer", &RecordAndExit, 111, &probe);
    // 111 asks for the time-critical class, which a system may refuse to an ordinary process;
    // creation still reports success and the thread runs.
    EXPECT_EQ(thread.Status(), 0);
    EXPECT_EQ(thread.WaitForExit(), 0);
    EXPECT_EQ(probe.runs.load(), 1);
}

} // namespace
