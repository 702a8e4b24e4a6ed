#pragma once
// The process-wide pop-up help timer: one thread, "HelpTimer", that watches the time of the last mouse
// movement a window handled and, once the pointer has rested for the help delay, asks the active window
// to show the help of the view under the pointer. It looks every 200 ms of the current clock (CxClock),
// sleeping on a condition in between, so tests step it with a manual clock. Windows store the movement
// from their own threads; the timer reaches a window only through UIWindow::RequestHelp.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <atomic>

class CxThread;

struct HelpTimerState {
    static constexpr int64 kDefaultDelayMilliseconds = 2000;
    static constexpr int64 kPeriodMicroseconds = 200000;

    std::atomic<CxThread*> thread{nullptr};
    // Millisecond counter value of the last movement a window handled; 0 = nothing pending.
    std::atomic<uint32> lastMouseMovement{0};
    std::atomic<int64> helpDelay{kDefaultDelayMilliseconds};
    std::atomic<bool> stopRequest{false};
    std::atomic<bool> threadEnded{false};
    // Looks the thread took, for tests that step it.
    std::atomic<int64> passes{0};
};

HelpTimerState& HelpTimerShared();

// Resets the shared state before any window exists: no thread (one still running is stopped first), no
// movement, no stop request, not ended. Always 0.
int32 HelpTimerReset();
void ResetHelpTimer();
// Level 0 gives a delay of 500 ms, 1 of 1000 ms, 2 of 2000 ms; other levels leave it.
void SetHelpDelay(int32 level);
// No help follows the current rest.
void CancelPendingHelp();
// Called by each window thread as it starts: the first one creates the thread.
void StartHelpTimer();
// Asks the thread to end and waits for it.
void StopHelpTimer();
// A window handled a mouse movement now.
void NoteHelpMouseMovement();
// The millisecond counter the timer compares, never 0.
uint32 HelpMilliseconds();
