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
        mQueue.push_back(event);
        if (!mThread.joinable())
            mThread = std::thread([this] { Loop(); });
    }
    mWake.notify_one();
}

void WorkerThread::Stop() {
    std::thread ending;
    {
        std::lock_guard guard(mMutex);
        mStopped = true;
        mQueue.clear();
        if (IsCurrentThread()) {
            // The handler stops its own thread: the loop ends after it returns; the owner joins later.
            mWake.notify_all();
            return;
        }
        ending = std::move(mThread);
    }
    mWake.notify_all();
    if (ending.joinable())
        ending.join();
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
        const PressEvent event = mQueue.front();
        mQueue.pop_front();
        Handler handler = mHandler;
        mHandling = true;
        guard.unlock();
        const bool goOn = !handler || handler(event);
        guard.lock();
        mHandling = false;
        if (!goOn)
            break;
    }
    mThreadId.store(std::thread::id());
}
