#pragma once
// A per-thread queue of small items: what a thread message queue is to a Windows thread. Any thread
// posts; the owning thread gets items with a time-out, peeks, or is woken without an item. A thread
// that must also wait on other descriptors (a window thread's X connection) polls WaitDescriptor().

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

struct ThreadQueueItem {
    std::uint32_t message = 0;
    std::uint64_t wParam = 0;
    std::int64_t lParam = 0;
};

class ThreadQueue {
public:
    // Item codes the framework posts; window threads add their own above these.
    static constexpr std::uint32_t kQuit = 18;
    static constexpr std::uint32_t kActivateApp = 28;
    static constexpr std::uint32_t kMouseMove = 512;
    static constexpr std::uint32_t kLeftButtonDown = 513;
    static constexpr std::uint32_t kRightButtonDown = 516;
    static constexpr std::uint32_t kWake = 1014;

    using Dispatcher = std::function<void(const ThreadQueueItem&)>;

    ThreadQueue();
    ~ThreadQueue();
    ThreadQueue(const ThreadQueue&) = delete;
    ThreadQueue& operator=(const ThreadQueue&) = delete;

    void Post(const ThreadQueueItem& item);
    // Waits at most timeoutMicroseconds (-1 = without limit, 0 = not at all) for an item and removes it.
    // False when the time ran out or Wake ended the wait.
    bool Get(ThreadQueueItem& item, std::int64_t timeoutMicroseconds);
    // The first item without waiting; removed when `remove` is set.
    bool Peek(ThreadQueueItem& item, bool remove);
    // Ends the current (or the next) Get without an item.
    void Wake();
    std::size_t Count() const;

    // Readable while an item or a wake is pending; -1 when the system gave no descriptor.
    int WaitDescriptor() const { return eventDescriptor; }

    // Dispatch hands an item to the owner's dispatcher (a window thread's procedure); without one the
    // item is dropped.
    void SetDispatcher(Dispatcher dispatcher);
    void Dispatch(const ThreadQueueItem& item);

    // The calling thread's queue, created on first use and registered under ThreadIdentity::Current()
    // until the thread ends.
    static ThreadQueue& ForCurrentThread();
    // Posts to the queue of the thread with that id; false when the thread has no queue.
    static bool PostToThread(std::uint32_t threadId, const ThreadQueueItem& item);

private:
    void SyncDescriptor();

    mutable std::mutex mutex;
    std::condition_variable available;
    std::deque<ThreadQueueItem> items;
    bool wakePending = false;
    int eventDescriptor = -1;
    bool descriptorSignalled = false;
    Dispatcher dispatcher;
};
