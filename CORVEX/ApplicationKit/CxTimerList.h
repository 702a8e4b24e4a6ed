#pragma once
// Timed callbacks run by one polling thread. A timer fires once its due time has passed; its callback
// decides whether it continues; a repeating timer is re-armed one interval after the moment it fired,
// until its count limit is reached. Times are microseconds on the SystemTime scale of the current clock.
//
// The list owns its timer records: a record is freed when its timer ends (the callback declined, the
// limit was reached, a one-shot timer fired, RemoveTimer named it) and when the list is destroyed, so the
// pointer AddTimer returns is valid only while the timer is active.

#include "CORVEX/UtilityKit/CxList.h"
#include "CORVEX/UtilityKit/CxLock.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

class CxThread;

struct CxTimer {
    // (cookie, previous count, new count) -> true keeps the timer.
    using Callback = bool (*)(void* cookie, uint32 previousCount, uint32 newCount);

    uint32 id = 0;
    Callback callback = nullptr;
    void* cookie = nullptr;
    uint64 dueTime = 0;
    uint64 interval = 0;
    // 0 fires once; otherwise the timer repeats and the thread polls at least this often.
    uint64 checkPeriod = 0;
    // Firings after which a repeating timer ends; 0 = no limit.
    int32 limit = 0;
    uint32 count = 0;
    // Set when the timer ended during a pass; the record is freed when the pass is over.
    bool ended = false;
};

class CxTimerList {
public:
    static constexpr uint64 kMaxPollPeriod = 0xfa000;

    // Starts the polling thread.
    CxTimerList();
    // Without a thread when startThread is false: RunPass then drives the list.
    explicit CxTimerList(bool startThread);
    // Stops the thread and waits for it (so it must not run on that thread), then frees the records.
    ~CxTimerList();
    CxTimerList(const CxTimerList&) = delete;
    CxTimerList& operator=(const CxTimerList&) = delete;

    // A new timer due at now + interval. The poll period becomes NextTimeout of the timers already
    // there. Null, and no timer, when another thread holds the lock exclusively.
    CxTimer* AddTimer(CxTimer::Callback callback, void* cookie, uint32 id, uint64 interval,
                      uint64 checkPeriod, int32 limit);
    // Every timer with the id becomes due at now + its interval.
    void RestartTimer(uint32 id);
    // Ends every timer with the id.
    void RemoveTimer(uint32 id);
    // The smallest non-zero check period, at most kMaxPollPeriod (also when the lock is refused).
    uint32 NextTimeout();

    // The thread function: passes until the list is stopped, sleeping the poll period after each. 0.
    static uint32 ThreadLoop(void* list);
    // One pass: fires every due timer in list order with the time taken at its start. Callbacks run with
    // the list locked (recursively: they may call the list's operations).
    void RunPass();

    uint64 PollPeriod() const { return pollPeriod.load(); }
    int32 CountTimers();
    bool IsStopped() const { return mStopped.load(); }
    CxLock& TimerLock() { return lock; }

private:
    // Sleeps until `wakeAt` on the current clock, or until the list is stopped.
    void SleepUntil(int64 wakeAt);
    void EndTimer(CxTimer* timer);
    void FreeEnded();

    std::atomic<uint64> pollPeriod{kMaxPollPeriod};
    std::atomic<bool> running{true};
    std::atomic<bool> mStopped{false};
    CxList mTimers;
    CxLock lock{"timerlist"};
    // True while a pass walks the timers; ended records wait in `ended` until it is over.
    bool mWalking = false;
    std::vector<CxTimer*> mEnded;

    std::mutex mSleepMutex;
    std::condition_variable mSleepCondition;
    int32 mClockHook = 0;
    std::unique_ptr<CxThread> mThread;
};
