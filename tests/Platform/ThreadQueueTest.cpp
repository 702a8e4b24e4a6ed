/*
 * Exercises a message queue that belongs to a thread: items are posted, peeked, taken and
 * dispatched locally, and items or wakes arrive from another thread. Most cases use a queue of
 * their own; the cross-thread case finds the receiver's queue by an identifier passed through an
 * atomic. The descriptor case ties pending work to poll. The last case leaves the queue and checks
 * how text captures nest.
 */
#include "Platform/ThreadQueue.h"
#include "Platform/DebugOutput.h"
#include "Platform/ThreadIdentity.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <poll.h>

namespace {

// Only an upper bound: the waits that use it should be ended early by an item or a wake.
constexpr std::int64_t kGenerousMicroseconds = 5'000'000;

bool Readable(int descriptor) {
    // The zero timeout makes this a sample of the descriptor that neither waits nor consumes
    // anything.
    pollfd entry{descriptor, POLLIN, 0};
    return poll(&entry, 1, 0) == 1 && (entry.revents & POLLIN);
}

TEST(ThreadQueueTest, ItemsComeOutInPostingOrderAndAnEmptyQueueTimesOut) {
    ThreadQueue queue;
    // The three fields differ, for example {2, 20, -2}, so a swapped field or a lost sign shows.
    for (std::uint32_t code = 1; code <= 3; ++code)
        queue.Post({code, code * 10, -static_cast<std::int64_t>(code)});
    ThreadQueueItem item;
    // Peeking with false leaves the item in place, so the count stays 3 and the first Get still
    // returns 1.
    ASSERT_TRUE(queue.Peek(item, false));
    EXPECT_EQ(item.message, 1u);
    EXPECT_EQ(queue.Count(), 3u);
    for (std::uint32_t code = 1; code <= 3; ++code) {
        ASSERT_TRUE(queue.Get(item, 0));
        EXPECT_EQ(item.message, code);
        EXPECT_EQ(item.wParam, code * 10);
        EXPECT_EQ(item.lParam, -static_cast<std::int64_t>(code));
    }
    EXPECT_FALSE(queue.Get(item, 0));
    EXPECT_FALSE(queue.Get(item, 1000));
    EXPECT_FALSE(queue.Peek(item, true));
}

TEST(ThreadQueueTest, WakeEndsAnUnlimitedWaitWithoutAnItem) {
    ThreadQueue queue;
    std::atomic<int> result{-1};
    std::thread waiter([&] {
        ThreadQueueItem item;
        result = queue.Get(item, -1) ? 1 : 0;
    });
    // This may run before the waiter reaches Get; the wake must be remembered, or join would hang.
    queue.Wake();
    waiter.join();
    EXPECT_EQ(result.load(), 0);
    // A wake before the wait is not lost either.
    queue.Wake();
    ThreadQueueItem item;
    EXPECT_FALSE(queue.Get(item, kGenerousMicroseconds));
}

TEST(ThreadQueueTest, DescriptorIsReadableExactlyWhileSomethingIsPending) {
    ThreadQueue queue;
    ASSERT_GE(queue.WaitDescriptor(), 0);
    EXPECT_FALSE(Readable(queue.WaitDescriptor()));
    queue.Post({7, 0, 0});
    queue.Post({8, 0, 0});
    EXPECT_TRUE(Readable(queue.WaitDescriptor()));
    ThreadQueueItem item;
    ASSERT_TRUE(queue.Peek(item, true));
    // Item 8 is still queued after 7 was removed.
    EXPECT_TRUE(Readable(queue.WaitDescriptor()));
    ASSERT_TRUE(queue.Get(item, 0));
    EXPECT_FALSE(Readable(queue.WaitDescriptor()));
    queue.Wake();
    EXPECT_TRUE(Readable(queue.WaitDescriptor()));
    // Get returns false here, yet it uses up the wake and so clears the descriptor.
    EXPECT_FALSE(queue.Get(item, 0));
    EXPECT_FALSE(Readable(queue.WaitDescriptor()));
}

TEST(ThreadQueueTest, PostToThreadReachesThatThreadsQueueOnly) {
    EXPECT_FALSE(ThreadQueue::PostToThread(ThreadIdentity::Allocate(), {1, 0, 0}));

    std::atomic<std::uint32_t> receiverId{0};
    std::atomic<std::uint32_t> received{0};
    std::thread receiver([&] {
        // The queue is obtained before the identifier is published, so a sender that sees a
        // nonzero identifier finds a queue to post to.
        ThreadQueue& own = ThreadQueue::ForCurrentThread();
        receiverId = ThreadIdentity::Current();
        ThreadQueueItem item;
        if (own.Get(item, kGenerousMicroseconds))
            received = item.message;
    });
    while (receiverId.load() == 0)
        std::this_thread::yield();
    EXPECT_TRUE(ThreadQueue::PostToThread(receiverId, {42, 0, 0}));
    receiver.join();
    EXPECT_EQ(received.load(), 42u);
    // The queue goes with its thread.
    EXPECT_FALSE(ThreadQueue::PostToThread(receiverId, {43, 0, 0}));
}

TEST(ThreadQueueTest, DispatchHandsItemsToTheDispatcher) {
    ThreadQueue queue;
    std::vector<std::uint32_t> seen;
    // With no dispatcher set the item is dropped, not kept for the one set next.
    queue.Dispatch({1, 0, 0});
    queue.SetDispatcher([&](const ThreadQueueItem& item) { seen.push_back(item.message); });
    queue.Dispatch({2, 0, 0});
    EXPECT_EQ(seen, std::vector<std::uint32_t>{2});
}

TEST(DebugOutputTest, CaptureCollectsTextAndNestedCapturesRestoreTheOuterOne) {
    DebugOutputCapture outer;
    DebugOutput("one ");
    {
        DebugOutputCapture inner;
        DebugOutput("two");
        DebugOutput(nullptr);
        EXPECT_EQ(inner.Text(), "two");
    }
    DebugOutput("three");
    EXPECT_EQ(outer.Text(), "one three");
}

} // namespace
