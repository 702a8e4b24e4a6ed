#pragma once
// The program's one source of time. Everything that reads the time, sleeps or computes a time-out goes
// through the current clock, so that tests can install a manual clock and move time themselves.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <condition_variable>
#include <functional>
#include <mutex>

class CxClock {
public:
    virtual ~CxClock() = default;

    // Microseconds since 1601-01-01 00:00 UTC. The system clock derives it from the monotonic clock
    // with an offset taken once, so due times on this scale never jump with wall-clock changes.
    virtual int64 SystemTime() = 0;
    // Microseconds from an arbitrary origin; never goes back.
    virtual int64 MonotonicTime() = 0;
    // Blocks the calling thread until the clock's SystemTime has reached `time`.
    virtual void SleepUntil(int64 time) = 0;
    // The real time, in microseconds, that a waiter wanting to wake at `time` (SystemTime scale) should
    // block for: 0 when the time has come, -1 for "until woken" (a manual clock reaches the time only
    // through a change, which calls the change hooks).
    virtual int64 RealWaitUntil(int64 time) = 0;

    // The clock in use: the system clock unless a manual clock exists.
    static CxClock& Current();

    // Hooks run after a manual clock's time changes, so that a thread waiting for a due time recomputes
    // its wait. They run without the hooks' lock held, so a hook may add and remove hooks; once
    // RemoveChangeHook has returned, the hook no longer runs.
    static int32 AddChangeHook(std::function<void()> hook);
    static void RemoveChangeHook(int32 id);

protected:
    static void Install(CxClock* clock);
    static void NotifyChanged();
};

// A clock that moves only when told to. It is the current clock while it exists (one at a time);
// threads sleeping on it wake when the time is moved past their wake time.
class CxManualClock : public CxClock {
public:
    // 2024-01-01 00:00 UTC on the SystemTime scale.
    static constexpr int64 kDefaultStart = 13348540800LL * 1000000LL;

    explicit CxManualClock(int64 systemTime = kDefaultStart);
    ~CxManualClock() override;
    CxManualClock(const CxManualClock&) = delete;
    CxManualClock& operator=(const CxManualClock&) = delete;

    void Set(int64 systemTime);
    void Advance(int64 microseconds);

    int64 SystemTime() override;
    int64 MonotonicTime() override;
    void SleepUntil(int64 time) override;
    int64 RealWaitUntil(int64 time) override;

    // Threads blocked in SleepUntil right now, so that a test moves the time only once they wait.
    int32 Sleepers();

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    int64 mNow;
    int32 mSleepers = 0;
    CxClock* mPrevious;
};

// The current clock's time in microseconds since 1601-01-01 UTC: the scale of due times and measurements.
int64 SystemTime();
// The current clock's monotonic time in microseconds.
int64 MonotonicTime();
// Sleeps microseconds / 1000 whole milliseconds (truncated); below one millisecond it only yields. Returns 0.
int32 Snooze(int64 microseconds);
// Sleeps until `time` (SystemTime scale) in whole milliseconds; returns at once for a time not in the
// future. Returns 0.
int32 SnoozeUntil(int64 time);
// The millisecond count Snooze sleeps for a given number of microseconds.
int32 SnoozeMilliseconds(int64 microseconds);
