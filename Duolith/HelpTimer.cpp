#include "Duolith/HelpTimer.h"

#include "CORVEX/UtilityKit/CxClock.h"
#include "CORVEX/UtilityKit/CxThread.h"
#include "Duolith/Windows/UIWindow.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

namespace {

constexpr int32 kThreadPriority = 10;
constexpr int64 kDelays[3] = {500, 1000, 2000};

// The thread's sleep: woken by a stop request and by changes of a manual clock.
struct HelpTimerSleep {
    std::mutex mutex;
    std::condition_variable changed;
    int32 clockHook = 0;
    // Serialises starting and stopping.
    std::mutex lifecycle;
};

HelpTimerSleep& Sleep() {
    static HelpTimerSleep sleep;
    return sleep;
}

void SleepUntil(int64 deadline) {
    HelpTimerState& state = HelpTimerShared();
    HelpTimerSleep& sleep = Sleep();
    std::unique_lock guard(sleep.mutex);
    while (!state.stopRequest.load()) {
        const int64 wait = CxClock::Current().RealWaitUntil(deadline);
        if (wait == 0)
            return;
        if (wait < 0)
            sleep.changed.wait(guard);
        else
            sleep.changed.wait_for(guard, std::chrono::microseconds(wait));
    }
}

uint32 HelpTimerLoop(void*) {
    HelpTimerState& state = HelpTimerShared();
    state.threadEnded.store(false);
    while (!state.stopRequest.load()) {
        const int64 passStart = SystemTime();
        uint32 last = state.lastMouseMovement.load();
        // Compared as a difference, so the counter's wrap-around does not matter.
        if (last != 0 && int64(int32(HelpMilliseconds() - last)) > state.helpDelay.load()) {
            UIWindow::WithActiveWindow([](UIWindow* window) { window->RequestHelp(); });
            // A movement stored meanwhile starts a rest of its own.
            state.lastMouseMovement.compare_exchange_strong(last, 0);
        }
        state.passes.fetch_add(1);
        SleepUntil(passStart + HelpTimerState::kPeriodMicroseconds);
    }
    state.threadEnded.store(true);
    return 0;
}

} // namespace

HelpTimerState& HelpTimerShared() {
    static HelpTimerState state;
    return state;
}

uint32 HelpMilliseconds() {
    const uint32 now = uint32(uint64(MonotonicTime()) / 1000);
    return now != 0 ? now : 1;
}

int32 HelpTimerReset() {
    StopHelpTimer();
    HelpTimerState& state = HelpTimerShared();
    state.thread.store(nullptr);
    state.lastMouseMovement.store(0);
    state.stopRequest.store(false);
    state.threadEnded.store(false);
    state.passes.store(0);
    return 0;
}

void ResetHelpTimer() {
    HelpTimerReset();
}

void SetHelpDelay(int32 level) {
    if (level >= 0 && level <= 2)
        HelpTimerShared().helpDelay.store(kDelays[level]);
}

void CancelPendingHelp() {
    HelpTimerShared().lastMouseMovement.store(0);
}

void NoteHelpMouseMovement() {
    HelpTimerShared().lastMouseMovement.store(HelpMilliseconds());
}

void StartHelpTimer() {
    HelpTimerState& state = HelpTimerShared();
    HelpTimerSleep& sleep = Sleep();
    std::lock_guard guard(sleep.lifecycle);
    if (state.thread.load() != nullptr)
        return;
    SystemTime();
    sleep.clockHook = CxClock::AddChangeHook([] {
        std::lock_guard wake(Sleep().mutex);
        Sleep().changed.notify_all();
    });
    auto* thread = new CxThread("HelpTimer", &HelpTimerLoop, kThreadPriority, nullptr);
    state.thread.store(thread);
    thread->Resume();
    // The thread must end before the process's statics go (the clock and its hooks among them): they
    // all exist by now, so this handler runs before they are destroyed.
    static const bool stopsAtExit = std::atexit([] { StopHelpTimer(); }) == 0;
    (void)stopsAtExit;
}

void StopHelpTimer() {
    HelpTimerState& state = HelpTimerShared();
    HelpTimerSleep& sleep = Sleep();
    std::lock_guard guard(sleep.lifecycle);
    {
        std::lock_guard wake(sleep.mutex);
        state.stopRequest.store(true);
    }
    sleep.changed.notify_all();
    CxThread* thread = state.thread.exchange(nullptr);
    if (thread == nullptr)
        return;
    thread->WaitForExit();
    delete thread;
    CxClock::RemoveChangeHook(sleep.clockHook);
    sleep.clockHook = 0;
}
