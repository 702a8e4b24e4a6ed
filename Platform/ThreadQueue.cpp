/*
 * Gives each thread that asks a queue others can post to by thread id. A registry maps ids to
 * shared queues, and a thread-local holder adds a thread's queue on first use and removes it when
 * the thread ends. A queue can be waited on in two ways, through Get's condition variable or by
 * polling its eventfd; both follow the same items and wake flag, kept under the queue's mutex.
 */
#include "Platform/ThreadQueue.h"

#include "Platform/ThreadIdentity.h"

#include <chrono>
#include <map>
#include <memory>

#include <sys/eventfd.h>
#include <unistd.h>

namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::uint32_t, std::shared_ptr<ThreadQueue>> queues;
};

// Never destroyed: a thread still ending while the program exits unregisters its queue after the
// program's statics are gone.
Registry& TheRegistry() {
    static Registry* registry = new Registry;
    return *registry;
}

// Owns the calling thread's queue and unregisters it when the thread ends.
struct ThreadQueueHolder {
    std::uint32_t id;
    std::shared_ptr<ThreadQueue> queue;

    // Current settles the id here, so a thread with an allocated id must call Adopt before its
    // first ForCurrentThread, or its queue is registered under another id.
    ThreadQueueHolder() : id(ThreadIdentity::Current()), queue(std::make_shared<ThreadQueue>()) {
        Registry& registry = TheRegistry();
        std::lock_guard guard(registry.mutex);
        registry.queues[id] = queue;
    }

    ~ThreadQueueHolder() {
        Registry& registry = TheRegistry();
        std::lock_guard guard(registry.mutex);
        registry.queues.erase(id);
    }
};

} // namespace

ThreadQueue::ThreadQueue() : eventDescriptor(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

ThreadQueue::~ThreadQueue() {
    if (eventDescriptor >= 0)
        close(eventDescriptor);
}

// Keeps the descriptor readable exactly while an item or a wake is pending. Called with the mutex held.
void ThreadQueue::SyncDescriptor() {
    if (eventDescriptor < 0)
        return;
    bool pending = wakePending || !items.empty();
    // Written once when work appears and read once when it is gone: three posts add 1 in total,
    // and the Get that takes the third item clears it.
    if (pending && !descriptorSignalled) {
        std::uint64_t one = 1;
        descriptorSignalled = write(eventDescriptor, &one, sizeof one) == sizeof one;
    } else if (!pending && descriptorSignalled) {
        std::uint64_t count = 0;
        [[maybe_unused]] ssize_t got = read(eventDescriptor, &count, sizeof count);
        descriptorSignalled = false;
    }
}

void ThreadQueue::Post(const ThreadQueueItem& item) {
    {
        std::lock_guard guard(mutex);
        items.push_back(item);
        SyncDescriptor();
    }
    available.notify_one();
}

// A negative timeout waits without limit, 0 does not wait. False means a timeout or a wake with no
// item.
bool ThreadQueue::Get(ThreadQueueItem& item, std::int64_t timeoutMicroseconds) {
    std::unique_lock lock(mutex);
    auto ready = [&] { return wakePending || !items.empty(); };
    if (timeoutMicroseconds < 0)
        available.wait(lock, ready);
    else if (timeoutMicroseconds > 0)
        available.wait_for(lock, std::chrono::microseconds(timeoutMicroseconds), ready);
    // One Get uses up the wake, even when it also returns an item.
    wakePending = false;
    bool got = !items.empty();
    if (got) {
        item = items.front();
        items.pop_front();
    }
    SyncDescriptor();
    return got;
}

bool ThreadQueue::Peek(ThreadQueueItem& item, bool remove) {
    std::lock_guard guard(mutex);
    if (items.empty())
        return false;
    item = items.front();
    if (remove) {
        items.pop_front();
        SyncDescriptor();
    }
    return true;
}

void ThreadQueue::Wake() {
    {
        std::lock_guard guard(mutex);
        wakePending = true;
        SyncDescriptor();
    }
    available.notify_all();
}

std::size_t ThreadQueue::Count() const {
    std::lock_guard guard(mutex);
    return items.size();
}

void ThreadQueue::SetDispatcher(Dispatcher newDispatcher) {
    std::lock_guard guard(mutex);
    dispatcher = std::move(newDispatcher);
}

void ThreadQueue::Dispatch(const ThreadQueueItem& item) {
    Dispatcher current;
    {
        std::lock_guard guard(mutex);
        // Copied out so that the call runs without the mutex and may itself post to this queue or
        // set a new dispatcher.
        current = dispatcher;
    }
    if (current)
        current(item);
}

ThreadQueue& ThreadQueue::ForCurrentThread() {
    thread_local ThreadQueueHolder holder;
    return *holder.queue;
}

bool ThreadQueue::PostToThread(std::uint32_t threadId, const ThreadQueueItem& item) {
    std::shared_ptr<ThreadQueue> queue;
    {
        Registry& registry = TheRegistry();
        std::lock_guard guard(registry.mutex);
        auto found = registry.queues.find(threadId);
        if (found == registry.queues.end())
            return false;
        // The shared pointer keeps the queue alive if its thread ends before Post runs.
        queue = found->second;
    }
    queue->Post(item);
    return true;
}
