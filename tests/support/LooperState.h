#pragma once
// Reading what a looper's messages change from a test's thread: under the looper lock, which the looper's
// thread holds while it delivers a message, so a read sees each message's work whole and after it, never
// beside it. A looper that has quit (or refuses the lock) gives false.

#include "CORVEX/ApplicationKit/CxLooper.h"
#include "support/WaitSeconds.h"

#include <chrono>
#include <thread>

namespace looperstate {

// The test's answer read under the looper lock; false when the lock cannot be had.
template <typename Test> bool Under(CxLooper* looper, Test test) {
    if (looper == nullptr || !looper->Lock())
        return false;
    const bool answer = test();
    looper->Unlock();
    return answer;
}

// Waits until the condition, read under the looper lock each time, holds; false after the time-out.
template <typename Condition>
bool WaitUntil(CxLooper* looper, Condition condition, int seconds = kWaitSeconds) {
    return PollUntil([&] { return Under(looper, condition); }, seconds);
}

} // namespace looperstate
