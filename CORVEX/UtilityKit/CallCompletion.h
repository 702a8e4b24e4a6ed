#pragma once
// A counting signal: every Signal (or Cancel) releases exactly one Wait, also a Wait that starts later.
// Cancel tells the waiter that the work it waits for was not done.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <condition_variable>
#include <mutex>

class CallCompletion {
public:
    static constexpr int32 kDone = 1;
    static constexpr int32 kCancelled = 0;
    static constexpr int32 kTimedOut = -1;

    CallCompletion() = default;
    CallCompletion(const CallCompletion&) = delete;
    CallCompletion& operator=(const CallCompletion&) = delete;

    void Signal();
    // Releases one waiter with the news that the work was dropped.
    void Cancel();
    // Consumes one signal; true when it was a Signal, false when it was a Cancel.
    bool Wait();
    // As Wait, but gives up after timeoutMicroseconds of real time: kDone, kCancelled or kTimedOut.
    int32 WaitFor(int64 timeoutMicroseconds);
    // Frees a completion made with new.
    void Delete() { delete this; }

private:
    bool ConsumeLocked();

    std::mutex mMutex;
    std::condition_variable mCondition;
    int32 count = 0;
    int32 mCancelled = 0;
};
