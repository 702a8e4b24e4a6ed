#include "CORVEX/UtilityKit/CallCompletion.h"

#include <chrono>

// The waiter usually deletes the completion as soon as its wait returns, so the wake-up happens under the
// mutex: once the signaller lets go of it, it touches the completion no more.
void CallCompletion::Signal() {
    std::lock_guard guard(mMutex);
    ++count;
    mCondition.notify_one();
}

void CallCompletion::Cancel() {
    std::lock_guard guard(mMutex);
    ++count;
    ++mCancelled;
    mCondition.notify_one();
}

bool CallCompletion::ConsumeLocked() {
    --count;
    if (mCancelled > 0) {
        --mCancelled;
        return false;
    }
    return true;
}

bool CallCompletion::Wait() {
    std::unique_lock lock(mMutex);
    mCondition.wait(lock, [&] { return count >= 1; });
    return ConsumeLocked();
}

int32 CallCompletion::WaitFor(int64 timeoutMicroseconds) {
    std::unique_lock lock(mMutex);
    if (!mCondition.wait_for(lock, std::chrono::microseconds(timeoutMicroseconds),
                             [&] { return count >= 1; }))
        return kTimedOut;
    return ConsumeLocked() ? kDone : kCancelled;
}
