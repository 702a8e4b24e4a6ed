#pragma once
// A thread with a queue of press events, started by the first event and handling the events strictly in
// the order they were posted, one at a time. A window runs its button presses and releases on one, so a
// view may sit in a mouse-tracking loop while the window thread goes on painting. Tasks share the queue,
// so a task runs between the events posted around it and never during one.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// x, y in client coordinates; clicks 1 single, 2 double, -1 released; buttons 0x1 primary, 0x2 secondary,
// 0x4 middle; modifiers 0x1 Shift, 0x2 Control, 0x4 Alt.
struct PressEvent {
    int32 x = 0;
    int32 y = 0;
    int32 clicks = 0;
    uint32 buttons = 0;
    uint32 modifiers = 0;
};

class WorkerThread {
public:
    // The handler returns false to end the thread.
    using Handler = std::function<bool(const PressEvent&)>;

    WorkerThread() = default;
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;
    // Stops the thread. Never destroyed by its own thread (the owner hands such a teardown to another one).
    ~WorkerThread();

    // Set before the first event.
    void SetHandler(Handler handler);
    // Queues the event and starts the thread on first use. Ignored once stopped.
    void Post(const PressEvent& event);
    // Queues the task in order with the events; once stopped and the loop has ended it runs at once on
    // the calling thread.
    void PostTask(std::function<void()> task);
    // Ends the thread after the event being handled (queued events are dropped, queued tasks still run)
    // and waits for it; from the worker itself it only asks the loop to end, and a later call from
    // another thread waits.
    void Stop();
    // True on the worker's own thread.
    bool IsCurrentThread() const;
    // Events queued and not yet taken by the thread.
    int32 CountQueued() const;
    // True while the handler runs or events wait.
    bool IsBusy() const;

private:
    struct Item {
        PressEvent event;
        std::function<void()> task;
    };
    void Loop();
    // Takes the queued tasks out, dropping the events; with the mutex held.
    std::deque<std::function<void()>> TakeTasks();

    mutable std::mutex mMutex;
    std::condition_variable mWake;
    std::deque<Item> mQueue;
    Handler mHandler;
    std::thread mThread;
    bool mStopped = false;
    bool mHandling = false;
    // From the thread's start until its loop has run the last task.
    bool mLoopRunning = false;
    std::atomic<std::thread::id> mThreadId{};
};
