#include "Duolith/HelpTimer.h"

HelpTimerState& HelpTimerShared() {
    static HelpTimerState state;
    return state;
}

int32 HelpTimerReset() {
    HelpTimerState& state = HelpTimerShared();
    state.thread.store(nullptr);
    state.lastMouseMovement.store(0);
    state.stopRequest.store(false);
    state.threadEnded.store(false);
    return 0;
}
