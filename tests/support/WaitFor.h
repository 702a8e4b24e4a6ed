#pragma once
// Waits for a condition another thread makes true, giving up after a time-out: tests wait on what
// happened, never for a fixed time.

#include "support/WaitSeconds.h"

#include <chrono>
#include <thread>

template <typename Condition> bool WaitFor(Condition condition, int seconds = kWaitSeconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
