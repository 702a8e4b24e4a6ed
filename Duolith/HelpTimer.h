#pragma once
// The process-wide state of the pop-up help timer thread ("HelpTimer"). Windows store the time of the
// last mouse movement from their own threads; the timer thread reads it.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <atomic>

class CxThread;

struct HelpTimerState {
    static constexpr int64 kDefaultDelayMilliseconds = 2000;

    std::atomic<CxThread*> thread{nullptr};
    // Millisecond counter value of the last movement a window handled; 0 = nothing pending.
    std::atomic<uint32> lastMouseMovement{0};
    std::atomic<int64> helpDelay{kDefaultDelayMilliseconds};
    std::atomic<bool> stopRequest{false};
    std::atomic<bool> threadEnded{false};
};

HelpTimerState& HelpTimerShared();

// Resets the shared state before any window exists: no thread, no movement, no stop request, not ended.
// Always 0.
int32 HelpTimerReset();
