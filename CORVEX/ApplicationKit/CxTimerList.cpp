#include "CORVEX/ApplicationKit/CxTimerList.h"

#include "CORVEX/UtilityKit/CxClock.h"
#include "CORVEX/UtilityKit/CxThread.h"

#include <algorithm>
#include <chrono>

namespace {

constexpr int32 kTimerThreadPriority = 10;

} // namespace

CxTimerList::CxTimerList() : CxTimerList(true) {}

CxTimerList::CxTimerList(bool startThread) {
    if (!startThread) {
        mStopped.store(true);
        return;
    }
    // A manual clock's time moves only through changes: wake the sleeping thread so that it looks again.
    mClockHook = CxClock::AddChangeHook([this] {
        std::lock_guard guard(mSleepMutex);
        mSleepCondition.notify_all();
    });
    mThread = std::make_unique<CxThread>("timerlist", &CxTimerList::ThreadLoop, kTimerThreadPriority, this);
    if (mThread->Resume() != 0)
        mStopped.store(true);
}

CxTimerList::~CxTimerList() {
    if (mThread) {
        {
            std::lock_guard guard(mSleepMutex);
            running.store(false);
        }
        mSleepCondition.notify_all();
        mThread->WaitForExit();
        CxClock::RemoveChangeHook(mClockHook);
    }
    running.store(false);
    for (int32 i = 0; i < mTimers.CountItems(); ++i)
        delete static_cast<CxTimer*>(mTimers.ItemAt(i));
    mTimers.MakeEmpty();
    FreeEnded();
}

CxTimer* CxTimerList::AddTimer(CxTimer::Callback callback, void* cookie, uint32 id, uint64 interval,
                               uint64 checkPeriod, int32 limit) {
    const uint64 now = uint64(SystemTime());
    CxAutoLock guard(lock);
    if (!guard.IsLocked())
        return nullptr;
    auto* timer = new CxTimer;
    timer->id = id;
    timer->callback = callback;
    timer->cookie = cookie;
    timer->interval = interval;
    timer->checkPeriod = checkPeriod;
    timer->limit = limit;
    timer->dueTime = now + interval;
    // The new timer is not in the list yet: its own check period counts from the next add.
    pollPeriod.store(NextTimeout());
    mTimers.AddItem(timer);
    return timer;
}

void CxTimerList::RestartTimer(uint32 id) {
    const uint64 now = uint64(SystemTime());
    CxAutoLock guard(lock);
    if (!guard.IsLocked())
        return;
    for (int32 i = 0; i < mTimers.CountItems(); ++i) {
        auto* timer = static_cast<CxTimer*>(mTimers.ItemAt(i));
        if (timer->id == id)
            timer->dueTime = now + timer->interval;
    }
}

void CxTimerList::RemoveTimer(uint32 id) {
    CxAutoLock guard(lock);
    if (!guard.IsLocked())
        return;
    for (int32 i = mTimers.CountItems() - 1; i >= 0; --i) {
        auto* timer = static_cast<CxTimer*>(mTimers.ItemAt(i));
        if (timer->id == id)
            EndTimer(timer);
    }
}

uint32 CxTimerList::NextTimeout() {
    CxAutoLock guard(lock);
    if (!guard.IsLocked())
        return uint32(kMaxPollPeriod);
    uint64 smallest = kMaxPollPeriod;
    for (int32 i = 0; i < mTimers.CountItems(); ++i) {
        const uint64 period = static_cast<CxTimer*>(mTimers.ItemAt(i))->checkPeriod;
        if (period != 0)
            smallest = std::min(smallest, period);
    }
    return uint32(smallest);
}

int32 CxTimerList::CountTimers() {
    CxAutoLock guard(lock);
    return guard.IsLocked() ? mTimers.CountItems() : 0;
}

void CxTimerList::EndTimer(CxTimer* timer) {
    mTimers.RemoveItem(static_cast<const void*>(timer));
    if (mWalking) {
        // The pass may still hold the record; free it when the pass is over.
        timer->ended = true;
        mEnded.push_back(timer);
    } else {
        delete timer;
    }
}

void CxTimerList::FreeEnded() {
    for (CxTimer* timer : mEnded)
        delete timer;
    mEnded.clear();
}

void CxTimerList::RunPass() {
    const uint64 now = uint64(SystemTime());
    CxAutoLock guard(lock);
    if (!guard.IsLocked())
        return;
    // The callbacks run with the lock held, not after it: a call from another thread must wait for the
    // end of the pass, so that a removed timer never fires afterwards.
    // A callback may add and remove timers (the lock is recursive); walk the timers as they were at the
    // start of the pass, skipping those that ended meanwhile. Timers added by callbacks fire next pass.
    const bool outermost = !mWalking;
    mWalking = true;
    std::vector<CxTimer*> due;
    for (int32 i = 0; i < mTimers.CountItems(); ++i) {
        auto* timer = static_cast<CxTimer*>(mTimers.ItemAt(i));
        if (timer->dueTime <= now)
            due.push_back(timer);
    }
    for (CxTimer* timer : due) {
        if (timer->ended)
            continue;
        const uint32 previous = timer->count;
        timer->count = previous + 1;
        const bool keep =
            timer->callback != nullptr && timer->callback(timer->cookie, previous, timer->count);
        if (timer->ended)
            continue;
        const bool underLimit = timer->limit == 0 || int64(timer->limit) > int64(timer->count);
        if (keep && timer->checkPeriod != 0 && underLimit)
            timer->dueTime = now + timer->interval;
        else
            EndTimer(timer);
    }
    if (outermost) {
        mWalking = false;
        FreeEnded();
    }
}

void CxTimerList::SleepUntil(int64 wakeAt) {
    std::unique_lock guard(mSleepMutex);
    while (running.load()) {
        const int64 wait = CxClock::Current().RealWaitUntil(wakeAt);
        if (wait == 0)
            return;
        if (wait < 0)
            mSleepCondition.wait(guard);
        else
            mSleepCondition.wait_for(guard, std::chrono::microseconds(wait));
    }
}

uint32 CxTimerList::ThreadLoop(void* argument) {
    auto* list = static_cast<CxTimerList*>(argument);
    while (list->running.load()) {
        const int64 passStart = SystemTime();
        list->RunPass();
        // Measured from the start of the pass, so that a time change during the pass is not missed.
        list->SleepUntil(passStart + int64(list->pollPeriod.load()));
    }
    list->mStopped.store(true);
    return 0;
}
