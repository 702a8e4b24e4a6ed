#pragma once
// A window's animations and the "anim" thread that runs them. The thread is created by the first
// animation added and steps every queued animation on absolute deadlines 20 ms apart of the current clock
// (CxClock), so a late pass does not shift the later ones; while no animation is queued it sleeps on its
// wake semaphore, so an idle window costs nothing.
//
// Locks: a pass takes the window's view lock, then the animation lock; the add operations take only the
// animation lock, so they may be called with or without the view lock held. A step runs with both held:
// it may change views and layers but must not wait for the window's other threads.

#include "CORVEX/UtilityKit/CxLock.h"
#include "CORVEX/UtilityKit/CxTypes.h"
#include "Duolith/Windows/UIAnimation.h"

#include <atomic>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>

class CxThread;
class UILayer;
class UIWindow;

class WindowAnimator {
public:
    static constexpr int64 kPeriod = 20000;
    static constexpr int32 kThreadPriority = 10;

    explicit WindowAnimator(UIWindow& window);
    // Stops the thread and waits for it (unless called on it); the entries left are deleted unrun.
    ~WindowAnimator();
    WindowAnimator(const WindowAnimator&) = delete;
    WindowAnimator& operator=(const WindowAnimator&) = delete;

    // Null when the animation lock is kept to another thread. The entry starts at `start` (system time,
    // microseconds) and ends at start + duration, or never for a duration of 0.
    UIAnimation* Add(std::unique_ptr<UIAnimation> entry, uint64 start, uint64 duration);
    // The same, starting at the current clock's time.
    UIAnimation* AddStartingNow(std::unique_ptr<UIAnimation> entry, uint64 duration);
    // Removes and deletes the entry; an entry that is no longer queued is left alone (the pointer is
    // compared, never read).
    void Remove(UIAnimation* entry);
    // Removes the first entry (StopLayer) or every entry (ForgetLayer) animating the layer.
    void StopLayer(const UILayer* layer);
    void ForgetLayer(const UILayer* layer);
    // Runs one pass of the steps, as the thread does, without taking the view lock.
    void Step();
    // Sets the stop flag and wakes the thread; it ends at its next turn. Entries left are not run again.
    void Stop();
    // Stop, then waits for the thread's end (at once on the thread itself).
    void StopAndWait();

    // The animation lock; a layer animation's merge looks through the entries under it.
    CxLock& Lock() { return mLock; }
    // The queued entries, in the order they were added; read and change them under the animation lock.
    std::list<std::unique_ptr<UIAnimation>>& Entries() { return mEntries; }

    bool IsCurrentThread() const;
    bool HasThread() const;
    // Passes the thread ran.
    int64 Passes() const { return mPasses.load(); }
    // True while the thread sleeps on its wake semaphore (no animation queued).
    bool IsIdle() const { return mIdle.load(); }
    // The deadline the thread sleeps until between passes, 0 while it does not.
    int64 SleepingUntil() const { return mSleepingUntil.load(); }

private:
    static uint32 ThreadEntry(void* argument);
    void Loop();
    void RunPass();
    // Waits for the semaphore (or the stop flag); true unless stopped.
    bool WaitForWake();
    void PostWake();
    void SleepUntil(int64 deadline);
    void Erase(std::list<std::unique_ptr<UIAnimation>>::iterator& it);
    // Takes the entry out, or marks it while a pass runs; the caller holds the animation lock.
    void Drop(std::list<std::unique_ptr<UIAnimation>>::iterator it);

    UIWindow& mWindow;
    CxLock mLock{"animation"};
    std::list<std::unique_ptr<UIAnimation>> mEntries; // guarded by mLock
    bool mPassRunning = false;                        // guarded by mLock
    std::unique_ptr<CxThread> mThread;                // created under mLock
    std::atomic<uint32> mThreadId{0};
    std::atomic<bool> mThreadDone{false};

    // The wake semaphore and the deadline sleep.
    std::mutex mWakeMutex;
    std::condition_variable mWakeCondition;
    int32 mWakeCount = 0; // guarded by mWakeMutex
    std::atomic<bool> mStop{false};
    int32 mClockHook = 0;

    std::atomic<int64> mPasses{0};
    std::atomic<bool> mIdle{false};
    std::atomic<int64> mSleepingUntil{0};
};
