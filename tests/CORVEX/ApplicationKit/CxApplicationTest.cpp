/*
 * Exercises CxApplication's main loop, its queue of calls and its progress reports, mostly from
 * more than one thread. A call goes from NewCall through AddMainThreadCall to the loop, which runs
 * it and signals its CallCompletion; closing the queue or deleting the application cancels it
 * instead. Tests either call Run on their own thread or let RunningApplication host the loop.
 * gApplication is one global pointer, so tests that create an application also delete it before
 * they end. The last test drives PumpPendingMessages on the test thread's own queue, without an
 * application.
 */
#include "CORVEX/ApplicationKit/CxApplication.h"
#include "CORVEX/UtilityKit/CallCompletion.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxThread.h"
#include "Platform/ThreadQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Ten seconds, as an upper bound for waits that should end much sooner: a lost wake-up then shows
// up as a failed comparison instead of a hang.
constexpr int64 kGenerousMicroseconds = 10'000'000;

// Runs an application's main loop on a thread of its own and ends it however the test went.
class RunningApplication {
public:
    // Returns once the loop has published its thread id, so tests can post to that thread straight
    // away. The wait gives up after ten seconds with the id still 0.
    RunningApplication() : application(new CxApplication("application/x-vnd-test")) {
        runner = std::thread([this] {
            application->Run();
            ended.Signal();
        });
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (application->MainThreadId() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
    }
    // The order matters: Quit lets Run return, join waits until the thread has signalled ended and
    // stopped using the application, and only then may it be deleted. Quit is also called when the
    // loop has already ended by itself.
    ~RunningApplication() {
        application->Quit();
        runner.join();
        delete application;
    }
    CxApplication* application;
    CallCompletion ended;

private:
    std::thread runner;
};

// Written on the loop's thread while the test thread reads it, hence the atomics. It must outlive
// the call that points to it.
struct CallRecord {
    std::atomic<int32> runs{0};
    std::atomic<uint32> ranOn{0};
};

// The thread id is stored before the count goes up, so a reader that sees runs at 1 also sees
// where the call ran.
void RecordCall(uint64 record, uint64 /*second*/) {
    auto* r = reinterpret_cast<CallRecord*>(record);
    r->ranOn = CurrentThreadId();
    ++r->runs;
}

// Ends the loop from inside a call, for a test whose own thread is blocked in Run.
void RecordAndQuit(uint64 record, uint64 second) {
    RecordCall(record, second);
    gApplication->Quit();
}

// The record travels as an integer in the first argument and is cast back in RecordCall. The
// completion stays with the caller, who waits on it. With the default due time of 0 the call is
// due at once.
std::unique_ptr<MainThreadCall> NewCall(void (*function)(uint64, uint64), CallRecord* record,
                                        CallCompletion* completion, int64 dueTime = 0) {
    auto call = std::make_unique<MainThreadCall>();
    call->function = function;
    call->firstArgument = reinterpret_cast<uint64>(record);
    call->completion = completion;
    call->dueTime = dueTime;
    return call;
}

TEST(CxApplicationTest, SynchronousCallAddedBeforeRunCompletesOnTheFirstTurn) {
    auto* application = new CxApplication("application/x-vnd-test");
    EXPECT_EQ(gApplication, application);
    EXPECT_STREQ(application->Name(), "APP");

    CallRecord record;
    // Tells the test thread that the call is in the queue; without it Run could start first and
    // the test would no longer cover a call added before Run.
    CallCompletion added;
    std::atomic<int32> waitResult{-1};
    std::thread worker([&] {
        CallCompletion* completion = new CallCompletion;
        gApplication->AddMainThreadCall(NewCall(&RecordAndQuit, &record, completion));
        added.Signal();
        waitResult = completion->WaitFor(kGenerousMicroseconds);
        completion->Delete();
    });
    added.Wait();
    // Nobody wakes the loop: the call queued before Run must run without any thread message.
    application->Run();
    worker.join();
    EXPECT_EQ(waitResult.load(), CallCompletion::kDone);
    EXPECT_EQ(record.runs.load(), 1);
    EXPECT_EQ(record.ranOn.load(), CurrentThreadId());
    delete application;
    EXPECT_EQ(gApplication, nullptr);
}

TEST(CxApplicationTest, FutureDueTimeWaitsWhileLaterEntriesRunAndRunsWhenDue) {
    // Declared before the application, so it is destroyed after the loop's thread has been joined.
    CxManualClock clock;
    RunningApplication running;
    CallRecord later;
    CallRecord now;
    CallCompletion laterDone;
    CallCompletion nowDone;
    // One second ahead on the manual clock, which moves only through Advance: 999'999 leaves the
    // call one microsecond short, and the next 1 makes it due.
    int64 due = SystemTime() + 1'000'000;
    running.application->AddMainThreadCall(NewCall(&RecordCall, &later, &laterDone, due));
    running.application->AddMainThreadCall(NewCall(&RecordCall, &now, &nowDone));

    EXPECT_EQ(nowDone.WaitFor(kGenerousMicroseconds), CallCompletion::kDone);
    EXPECT_EQ(later.runs.load(), 0);
    clock.Advance(999'999);
    // A time-out of 0 only polls, so the test does not sit waiting for a call that must not be
    // done yet.
    EXPECT_EQ(laterDone.WaitFor(0), CallCompletion::kTimedOut);
    // Only the time passing, nothing else, brings the entry to run.
    clock.Advance(1);
    EXPECT_EQ(laterDone.WaitFor(kGenerousMicroseconds), CallCompletion::kDone);
    EXPECT_EQ(later.runs.load(), 1);
    EXPECT_EQ(later.ranOn.load(), running.application->MainThreadId());
}

TEST(CxApplicationTest, FutureDueTimeOnTheSystemClockRunsWithoutAnyOtherWakeUp) {
    RunningApplication running;
    CallRecord record;
    CallCompletion done;
    running.application->AddMainThreadCall(NewCall(&RecordCall, &record, &done, SystemTime() + 20'000));
    EXPECT_EQ(done.WaitFor(kGenerousMicroseconds), CallCompletion::kDone);
    EXPECT_EQ(record.runs.load(), 1);
}

TEST(CxApplicationTest, CallsThatCannotRunAreCancelledNotReportedDone) {
    auto* application = new CxApplication("application/x-vnd-test");
    CallRecord record;
    auto addAndWait = [&](std::atomic<int32>* addResult, std::atomic<int32>* waitResult,
                          CallCompletion* added) {
        // Allocated by the waiting thread and given up with Delete only after its wait has
        // returned.
        auto* completion = new CallCompletion;
        *addResult = gApplication->AddMainThreadCall(NewCall(&RecordCall, &record, completion));
        if (added)
            added->Signal();
        *waitResult = completion->WaitFor(kGenerousMicroseconds);
        completion->Delete();
    };

    // Queued, then dropped when the queue is closed (as the application's destruction does).
    std::atomic<int32> queuedAdd{1};
    // The starting values 1 and -2 differ from the results expected below, so a thread that stored
    // nothing would fail the test.
    std::atomic<int32> queuedWait{-2};
    CallCompletion added;
    std::thread queued(addAndWait, &queuedAdd, &queuedWait, &added);
    added.Wait();
    EXPECT_EQ(application->CallQueue()->Count(), 1);
    application->CallQueue()->Close();
    queued.join();
    EXPECT_EQ(queuedAdd.load(), 0);
    EXPECT_EQ(queuedWait.load(), CallCompletion::kCancelled);

    // Refused by the closed queue: the adder hears so at once.
    std::atomic<int32> refusedAdd{1};
    std::atomic<int32> refusedWait{-2};
    std::thread refused(addAndWait, &refusedAdd, &refusedWait, nullptr);
    refused.join();
    EXPECT_EQ(refusedAdd.load(), -1);
    // The refused call's completion is cancelled too, so its waiter does not sit out the ten
    // seconds.
    EXPECT_EQ(refusedWait.load(), CallCompletion::kCancelled);

    EXPECT_EQ(record.runs.load(), 0);
    delete application;
}

TEST(CxApplicationTest, DeletingTheApplicationCancelsQueuedCalls) {
    auto* application = new CxApplication("application/x-vnd-test");
    CallRecord record;
    std::atomic<int32> waitResult{-2};
    CallCompletion added;
    std::thread waiter([&] {
        auto* completion = new CallCompletion;
        gApplication->AddMainThreadCall(NewCall(&RecordCall, &record, completion));
        added.Signal();
        waitResult = completion->WaitFor(kGenerousMicroseconds);
        completion->Delete();
    });
    // From here on the waiter touches only its own completion, so the application can be deleted
    // under it.
    added.Wait();
    delete application;
    waiter.join();
    EXPECT_EQ(waitResult.load(), CallCompletion::kCancelled);
    EXPECT_EQ(record.runs.load(), 0);
}

// Stores the state before posting the quit request: once the loop has ended, the test can rely on
// the value. Other messages are declined with false.
bool RecordActivation(void* cookie, CxMessage* message) {
    auto* seen = static_cast<std::atomic<int32>*>(cookie);
    if (message->what != kApplicationActivated)
        return false;
    *seen = message->GetBool("active") ? 1 : 0;
    gApplication->PostQuitRequest();
    return true;
}

TEST(CxApplicationTest, ActivationReachesTheLooperAndAQuitRequestEndsTheMainLoop) {
    // Starts at -1 to tell "no activation seen" from inactive (0) and active (1). Declared before
    // the application, so the handler's cookie outlives the loop.
    std::atomic<int32> active{-1};
    RunningApplication running;
    running.application->AddHandler(kApplicationActivated, &RecordActivation, &active);
    ASSERT_NE(running.application->MainThreadId(), 0u);
    ThreadQueue::PostToThread(running.application->MainThreadId(), {ThreadQueue::kActivateApp, 1, 0});
    EXPECT_EQ(running.ended.WaitFor(kGenerousMicroseconds), CallCompletion::kDone);
    EXPECT_EQ(active.load(), 1);
    EXPECT_TRUE(running.application->IsQuitting());
}

// Run is not called here: the hook works without a main loop. Of the three reports only "Scales"
// falls between setting and clearing it, and the 9 given at installation comes back as the
// parameter.
TEST(CxApplicationTest, ProgressIsReportedOnlyThroughAnInstalledHook) {
    CxApplication application("application/x-vnd-test");
    std::vector<std::string> reports;
    application.ReportProgress("Loading", "Chords");
    application.SetProgressHook(
        [&](CxString first, CxString second, uint64 parameter) {
            reports.push_back(std::string(first.Text()) + "|" + second.Text() + "|" +
                              std::to_string(parameter));
        },
        9);
    application.ReportProgress("Loading", "Scales");
    application.ClearProgressHook();
    application.ReportProgress("Loading", "Phrases");
    EXPECT_EQ(reports, std::vector<std::string>{"Loading|Scales|9"});
}

TEST(CxApplicationTest, AsyncReportsArriveInOrderOffTheCallerAndTheApplicationWaitsForThem) {
    // Filled by the hook away from this thread and without a lock; this thread reads them only
    // after the inner block has destroyed the application.
    std::vector<std::string> reports;
    std::vector<uint32> threads;
    const uint32 caller = CurrentThreadId();
    {
        CxApplication application("application/x-vnd-test");
        application.SetProgressHook(
            [&](CxString first, CxString second, uint64) {
                // Slow enough that later reports are made while earlier ones still run.
                std::this_thread::yield();
                reports.push_back(std::string(first.Text()) + "|" + second.Text());
                threads.push_back(CurrentThreadId());
            },
            0);
        for (int i = 0; i < 12; ++i)
            EXPECT_TRUE(application.ReportProgressAsync("Loading", std::to_string(i).c_str()));
        // The destructor waits for every report made before it.
    }
    ASSERT_EQ(reports.size(), 12u);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(reports[size_t(i)], "Loading|" + std::to_string(i));
        EXPECT_NE(threads[size_t(i)], caller);
    }
}

TEST(CxApplicationTest, PumpHandlesAtMostTwentyItemsAndStopsDispatchingAtAPress) {
    ThreadQueue& queue = ThreadQueue::ForCurrentThread();
    ThreadQueueItem item;
    // Earlier main loops on this thread may have left wake-ups behind.
    while (queue.Peek(item, true))
        ;
    std::vector<uint32> dispatched;
    queue.SetDispatcher([&](const ThreadQueueItem& item) { dispatched.push_back(item.message); });

    // Posts 2000 to 2029. One pump dispatches 2000 to 2019 and leaves ten items, which are drained
    // below so that they don't use up the second pump's limit.
    for (uint32 n = 0; n < 30; ++n)
        queue.Post({2000 + n, 0, 0});
    PumpPendingMessages(nullptr);
    EXPECT_EQ(dispatched.size(), 20u);
    EXPECT_EQ(dispatched.back(), 2019u);
    EXPECT_EQ(queue.Count(), 10u);
    while (queue.Peek(item, true))
        ;

    dispatched.clear();
    for (uint32 code : {2100u, ThreadQueue::kMouseMove, 2101u, ThreadQueue::kRightButtonDown, 2102u, 2103u})
        queue.Post({code, 0, 0});
    PumpPendingMessages(nullptr);
    // The mouse move is taken without being dispatched. The press stops dispatching, yet 2102 and
    // 2103 still leave the queue, so its count is 0.
    EXPECT_EQ(dispatched, (std::vector<uint32>{2100, 2101}));
    EXPECT_EQ(queue.Count(), 0u);
    // The dispatcher refers to a local vector, while the queue belongs to the thread and is used
    // again after this test.
    queue.SetDispatcher(nullptr);
}

} // namespace
