/*
 * Runs a window's timed steps on one thread, which Add starts when there is none. The entries live
 * in a list guarded by mLock; a pass calls each entry that is due with the time since its start
 * and erases those that are finished. The thread takes the window's view lock before mLock for its
 * passes. With an empty list it waits for a counted wake from Add or Stop, and otherwise it sleeps
 * from deadline to deadline. Stopping sets mStop, wakes the thread and waits for it with mLock
 * released.
 */
#include "Duolith/Windows/WindowAnimator.h"

#include "CORVEX/UtilityKit/CxClock.h"
#include "CORVEX/UtilityKit/CxThread.h"
#include "Duolith/Windows/LayerAnimation.h"
#include "Duolith/Windows/UIWindow.h"

#include <chrono>

UIAnimation::UIAnimation() = default;
UIAnimation::~UIAnimation() = default;

WindowAnimator::WindowAnimator(UIWindow& window) : mWindow(window) {}

WindowAnimator::~WindowAnimator() {
    StopAndWait();
    if (!IsCurrentThread()) {
        // The thread has been waited for by now, so it can no longer be in the middle of calling
        // an entry.
        CxLockGuard guard(mLock);
        mEntries.clear();
    }
}

bool WindowAnimator::IsCurrentThread() const {
    return mThreadId.load() != 0 && mThreadId.load() == CurrentThreadId();
}

bool WindowAnimator::HasThread() const {
    return mThreadId.load() != 0 && !mThreadDone.load();
}

// The list owns the entry, so the returned pointer holds only until the entry is removed or
// finished. A start of 1000 with duration 500 ends at 1500; duration 0 stores end 0, which means
// it runs until its step returns false or it is removed.
UIAnimation* WindowAnimator::Add(std::unique_ptr<UIAnimation> entry, uint64 start, uint64 duration) {
    CxAutoLock guard(mLock);
    if (!guard.IsLocked() || !entry)
        return nullptr;
    if (!mThread) {
        mStop.store(false);
        // A manual clock moves only through changes: the sleeping thread looks at its deadline again.
        mClockHook = CxClock::AddChangeHook([this] {
            std::lock_guard wakeGuard(mWakeMutex);
            mWakeCondition.notify_all();
        });
        mThread = std::make_unique<CxThread>("anim", &WindowAnimator::ThreadEntry, kThreadPriority, this);
        mThreadId.store(mThread->Id());
        if (mThread->Resume() != 0)
            mThreadDone.store(true);
    }
    entry->start = start;
    entry->end = duration != 0 ? start + duration : 0;
    UIAnimation* added = entry.get();
    mEntries.push_back(std::move(entry));
    // Only the first entry needs a wake, because the thread waits for one only after finding the
    // list empty.
    if (mEntries.size() == 1)
        PostWake();
    return added;
}

UIAnimation* WindowAnimator::AddStartingNow(std::unique_ptr<UIAnimation> entry, uint64 duration) {
    return Add(std::move(entry), uint64(SystemTime()), duration);
}

// Call with mLock held. A marked entry stays in the list until a pass erases it.
void WindowAnimator::Drop(std::list<std::unique_ptr<UIAnimation>>::iterator it) {
    // A step removing an entry must not pull it out from under the pass that called it.
    if (mPassRunning)
        (*it)->removed = true;
    else
        mEntries.erase(it);
}

void WindowAnimator::Remove(UIAnimation* entry) {
    CxLockGuard guard(mLock);
    for (auto it = mEntries.begin(); it != mEntries.end(); ++it) {
        if (it->get() == entry) {
            Drop(it);
            return;
        }
    }
}

void WindowAnimator::StopLayer(const UILayer* layer) {
    CxLockGuard guard(mLock);
    for (auto it = mEntries.begin(); it != mEntries.end(); ++it) {
        // Stops one entry per call. Those already marked are skipped, so a repeated call during a
        // pass reaches the layer's next entry; ForgetLayer takes them all.
        if (!(*it)->removed && (*it)->layerRecord && (*it)->layerRecord->layer == layer) {
            Drop(it);
            return;
        }
    }
}

void WindowAnimator::ForgetLayer(const UILayer* layer) {
    CxLockGuard guard(mLock);
    for (auto it = mEntries.begin(); it != mEntries.end();) {
        // Taken first, because Drop may erase the element it points to.
        auto next = std::next(it);
        if ((*it)->layerRecord && (*it)->layerRecord->layer == layer)
            Drop(it);
        it = next;
    }
}

void WindowAnimator::Erase(std::list<std::unique_ptr<UIAnimation>>::iterator& it) {
    it = mEntries.erase(it);
}

void WindowAnimator::RunPass() {
    // Only the outermost pass clears the flag, so that after a nested one Drop still marks entries
    // instead of erasing them.
    const bool outermost = !mPassRunning;
    mPassRunning = true;
    const uint64 now = uint64(SystemTime());
    for (auto it = mEntries.begin(); it != mEntries.end();) {
        UIAnimation& entry = **it;
        if (entry.removed) {
            Erase(it);
            continue;
        }
        // For an entry from 1000 to 1500, a pass at 900 skips it, one at 1200 calls it with 200,
        // and one at 1530 calls it with 500 and erases it.
        if (now < entry.start) {
            ++it;
            continue;
        }
        if (entry.end != 0 && now >= entry.end) {
            // The last step sees the full duration, whatever the pass's lateness.
            entry.Call(entry.end - entry.start);
            Erase(it);
            continue;
        }
        if (!entry.Call(now - entry.start) || entry.removed) {
            Erase(it);
            continue;
        }
        ++it;
    }
    if (outermost)
        mPassRunning = false;
}

void WindowAnimator::Step() {
    CxAutoLock guard(mLock);
    if (guard.IsLocked())
        RunPass();
}

void WindowAnimator::PostWake() {
    {
        // Counting under mWakeMutex keeps a wake from falling between the waiter's test and its
        // sleep.
        std::lock_guard guard(mWakeMutex);
        ++mWakeCount;
    }
    mWakeCondition.notify_all();
}

void WindowAnimator::Stop() {
    {
        std::lock_guard guard(mWakeMutex);
        mStop.store(true);
        ++mWakeCount;
    }
    mWakeCondition.notify_all();
}

void WindowAnimator::StopAndWait() {
    Stop();
    std::unique_ptr<CxThread> thread;
    int32 hook = 0;
    {
        CxLockGuard guard(mLock);
        if (IsCurrentThread())
            return;
        // The thread is moved out under mLock but waited for outside it, since its loop takes
        // mLock and could not finish otherwise. On the animation thread itself this point is not
        // reached, as it cannot wait for its own exit.
        thread = std::move(mThread);
        hook = mClockHook;
        mClockHook = 0;
    }
    if (thread)
        thread->WaitForExit();
    if (hook != 0)
        CxClock::RemoveChangeHook(hook);
}

bool WindowAnimator::WaitForWake() {
    std::unique_lock guard(mWakeMutex);
    mIdle.store(true);
    mWakeCondition.wait(guard, [this] { return mWakeCount > 0 || mStop.load(); });
    mIdle.store(false);
    if (mWakeCount > 0)
        --mWakeCount;
    return !mStop.load();
}

void WindowAnimator::SleepUntil(int64 deadline) {
    std::unique_lock guard(mWakeMutex);
    mSleepingUntil.store(deadline);
    while (!mStop.load()) {
        // Worked out anew after every wake, so a notification alone does not cut the sleep short.
        // 0 means the deadline has come; a negative value means waiting without limit until
        // something notifies.
        const int64 wait = CxClock::Current().RealWaitUntil(deadline);
        if (wait == 0)
            break;
        if (wait < 0)
            mWakeCondition.wait(guard);
        else
            mWakeCondition.wait_for(guard, std::chrono::microseconds(wait));
    }
    mSleepingUntil.store(0);
}

uint32 WindowAnimator::ThreadEntry(void* argument) {
    static_cast<WindowAnimator*>(argument)->Loop();
    return 0;
}

void WindowAnimator::Loop() {
    mThreadId.store(CurrentThreadId());
    bool haveNext = false;
    int64 next = 0;
    while (true) {
        bool empty = false;
        {
            CxAutoLock guard(mLock);
            empty = guard.IsLocked() && mEntries.empty();
            if (guard.IsLocked() && !empty) {
                // Wakes posted for entries already seen would only cost an empty pass later.
                std::lock_guard wakeGuard(mWakeMutex);
                // A stop keeps its wake, so that this reset does not swallow it.
                mWakeCount = mStop.load() ? 1 : 0;
            }
        }
        if (empty) {
            // The semaphore counts the wakes, so one posted since the look above is not lost.
            if (!WaitForWake())
                break;
            // After an idle spell the rhythm starts from now, not from the old deadline.
            next = SystemTime();
            haveNext = true;
        } else if (!haveNext) {
            next = SystemTime();
            haveNext = true;
        }
        if (mStop.load())
            break;
        // A window that has quit, or whose views are kept to another thread, has no more animations.
        if (!mWindow.LockViews())
            break;
        {
            CxAutoLock guard(mLock);
            if (guard.IsLocked())
                RunPass();
        }
        mWindow.UnlockViews();
        mPasses.fetch_add(1);
        // Counted from the last deadline, not from the end of the pass, so lateness does not add
        // up.
        next += kPeriod;
        SleepUntil(next);
    }
    // Every way out of the loop ends here, so HasThread() turns false.
    mThreadDone.store(true);
}
