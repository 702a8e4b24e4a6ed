#pragma once
// Waits for a condition another thread makes true, giving up after a time-out: tests wait on what
// happened, never for a fixed time.

#include "support/WaitSeconds.h"

#include <chrono>
#include <thread>

template <typename Condition> bool WaitFor(Condition condition, int seconds = kWaitSeconds) {
    return PollUntil(condition, seconds);
}
