#include "Duolith/Windows/WorkerThread.h"

WorkerThread::~WorkerThread() {
    Stop();
}

void WorkerThread::SetHandler(Handler handler) {
    std::lock_guard guard(mMutex);
    mHandler = std::move(handler);
}

void WorkerThread::Post(const PressEvent& event) {
    {
        std::lock_guard guard(mMutex);
        if (mStopped)
            return;
        mQueue.push_back(Item{event, nullptr});
        if (!mThread.joinable()) {
            mLoopRunning = true;
            mThread = std::thread([this] { Loop(); });
        }
        // Woken under the lock: a stop (and the destructor after it) cannot overtake the wake-up.
        mWake.notify_one();
    }
}

void WorkerThread::PostTask(std::function<void()> task) {
    if (!task)
        return;
    {
        std::lock_guard guard(mMutex);
        // A loop still finishing (a stop waiting for the event in hand) runs the task after that event.
        if (!mStopped || mLoopRunning) {
            mQueue.push_back(Item{PressEvent{}, std::move(task)});
            if (!mThread.joinable() && !mStopped) {
                mLoopRunning = true;
                mThread = std::thread([this] { Loop(); });
            }
            task = nullptr;
            // Under the lock, so that a window quitting meanwhile cannot free the condition under it.
            mWake.notify_one();
        }
    }
    if (task) {
        // No event can be handled any more: nothing runs alongside.
        task();
    }
}

std::deque<std::function<void()>> WorkerThread::TakeTasks() {
    std::deque<std::function<void()>> tasks;
    for (Item& item : mQueue)
        if (item.task)
            tasks.push_back(std::move(item.task));
    mQueue.clear();
    return tasks;
}

void WorkerThread::Stop() {
    std::thread ending;
    {
        std::lock_guard guard(mMutex);
        mStopped = true;
        if (IsCurrentThread()) {
            // The handler stops its own thread: the loop ends after it returns, running the tasks left;
            // the owner joins later.
            mWake.notify_all();
            return;
        }
        ending = std::move(mThread);
    }
    mWake.notify_all();
    if (ending.joinable())
        ending.join();
    // Tasks posted before the thread ever started, or left by a loop that ended early.
    std::deque<std::function<void()>> tasks;
    {
        std::lock_guard guard(mMutex);
        tasks = TakeTasks();
    }
    for (auto& task : tasks)
        task();
}

bool WorkerThread::IsCurrentThread() const {
    return mThreadId.load() == std::this_thread::get_id();
}

int32 WorkerThread::CountQueued() const {
    std::lock_guard guard(mMutex);
    return static_cast<int32>(mQueue.size());
}

bool WorkerThread::IsBusy() const {
    std::lock_guard guard(mMutex);
    return mHandling || !mQueue.empty();
}

void WorkerThread::Loop() {
    mThreadId.store(std::this_thread::get_id());
    std::unique_lock guard(mMutex);
    for (;;) {
        mWake.wait(guard, [this] { return mStopped || !mQueue.empty(); });
        if (mStopped)
            break;
        Item item = std::move(mQueue.front());
        mQueue.pop_front();
        Handler handler = item.task ? Handler() : mHandler;
        mHandling = true;
        guard.unlock();
        bool goOn = true;
        if (item.task)
            item.task();
        else
            goOn = !handler || handler(item.event);
        guard.lock();
        mHandling = false;
        if (!goOn)
            break;
    }
    // A stop drops the events, never the tasks, nor those posted while these run.
    for (;;) {
        std::deque<std::function<void()>> tasks = TakeTasks();
        if (tasks.empty())
            break;
        guard.unlock();
        for (auto& task : tasks)
            task();
        guard.lock();
    }
    mLoopRunning = false;
    guard.unlock();
    mThreadId.store(std::thread::id());
}
