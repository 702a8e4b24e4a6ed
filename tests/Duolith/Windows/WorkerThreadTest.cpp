// The press worker's tasks: in order with the events around them, never dropped by a stop.
#include "Duolith/Windows/WorkerThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

struct Log {
    std::mutex mutex;
    std::condition_variable changed;
    std::string text;
    bool open = false;
    void Add(char c) {
        std::lock_guard guard(mutex);
        text += c;
        changed.notify_all();
    }
    bool WaitFor(size_t length) {
        std::unique_lock guard(mutex);
        return changed.wait_for(guard, std::chrono::seconds(10), [&] { return text.size() >= length; });
    }
};

} // namespace

TEST(WorkerThread, TasksRunBetweenTheEventsPostedAroundThem) {
    Log log;
    WorkerThread worker;
    worker.SetHandler([&](const PressEvent& event) {
        log.Add(char('0' + event.x));
        return true;
    });
    worker.Post(PressEvent{1});
    worker.PostTask([&] { log.Add('a'); });
    worker.Post(PressEvent{2});
    worker.PostTask([&] { log.Add('b'); });
    ASSERT_TRUE(log.WaitFor(4));
    EXPECT_EQ(log.text, "1a2b");
}

TEST(WorkerThread, AStopDropsQueuedEventsButRunsQueuedTasksAndLaterOnes) {
    Log log;
    bool entered = false;
    WorkerThread worker;
    // The first event holds the worker until the stop has been asked for.
    worker.SetHandler([&](const PressEvent& event) {
        std::unique_lock guard(log.mutex);
        entered = true;
        log.changed.notify_all();
        log.changed.wait_for(guard, std::chrono::seconds(10), [&] { return log.open; });
        log.text += char('0' + event.x);
        return true;
    });
    worker.Post(PressEvent{1});
    {
        std::unique_lock guard(log.mutex);
        ASSERT_TRUE(log.changed.wait_for(guard, std::chrono::seconds(10), [&] { return entered; }));
    }
    worker.Post(PressEvent{2});
    worker.PostTask([&] { log.text += 'a'; });
    std::thread stopper([&] { worker.Stop(); });
    // With the worker held the queue only grows: the stop has been asked for once an event is refused.
    for (;;) {
        const int32 queued = worker.CountQueued();
        worker.Post(PressEvent{9});
        if (worker.CountQueued() == queued)
            break;
        std::this_thread::yield();
    }
    // A task posted while the stop waits for the event in hand still runs after it, on the worker.
    const std::thread::id self = std::this_thread::get_id();
    std::atomic<bool> ranHere{false};
    worker.PostTask([&] {
        ranHere.store(std::this_thread::get_id() == self);
        log.text += 'b';
    });
    {
        std::lock_guard guard(log.mutex);
        log.open = true;
        log.changed.notify_all();
    }
    stopper.join();
    EXPECT_EQ(log.text, "1ab");
    EXPECT_FALSE(ranHere.load());
    // Once stopped a task runs at once.
    worker.PostTask([&] { log.text += 'c'; });
    EXPECT_EQ(log.text, "1abc");
}

// A window may end as soon as the task another thread gave its worker has run: the poster must be done
// with the worker by then (an inspector closing on its looper posts to a window that is quitting).
TEST(WorkerThread, AWorkerMayGoOnceATaskPostedFromAnotherThreadHasRun) {
    for (int32 round = 0; round < 20; ++round) {
        Log log;
        auto worker = std::make_unique<WorkerThread>();
        worker->SetHandler([&](const PressEvent&) {
            log.Add('e');
            return true;
        });
        // The loop is started and waits for work.
        worker->Post(PressEvent{1});
        ASSERT_TRUE(log.WaitFor(1));
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (worker->IsBusy() && std::chrono::steady_clock::now() < end)
            std::this_thread::yield();
        std::thread poster([&] { worker->PostTask([&] { log.Add('t'); }); });
        ASSERT_TRUE(log.WaitFor(2));
        worker.reset();
        poster.join();
        EXPECT_EQ(log.text, "et");
    }
}
