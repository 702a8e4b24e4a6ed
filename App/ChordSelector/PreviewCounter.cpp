/*
 * Runs one background thread that serves two deadlines, the preview's end and the silencing, and a
 * flag that reports an ended preview. Other threads write these atomics and release a semaphore;
 * the thread then works out the nearest deadline again and calls the registered functions that are
 * due. The first Acquire starts the thread and the last Release joins it. A deadline of 0 means
 * none, and serving one swaps it back to 0.
 */
#include "App/ChordSelector/PreviewCounter.h"

#include "CORVEX/UtilityKit/CxClock.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <pthread.h>
#include <semaphore>
#include <thread>

std::atomic<int64> PreviewCounter::previewStart{0};
std::atomic<int64> PreviewCounter::previewEnd{0};
std::atomic<int64> PreviewCounter::silenceAt{0};
std::atomic<uint32> PreviewCounter::lastPreviewFlags{0};

namespace {

struct CounterState {
    std::mutex mutex;
    std::thread thread;
    int32 users = 0;
    std::atomic<bool> stop{false};
    std::atomic<bool> ended{false};
    std::atomic<int32> served{0};
    // A semaphore, so that the render thread wakes the counter without a lock.
    std::counting_semaphore<> wake{0};
    int32 clockHook = -1;

    std::mutex functionMutex;
    PreviewCounter::PreviewFunction preview;
    PreviewCounter::StopFunction stopPreview;
    PreviewCounter::Function silence;
    PreviewCounter::Function previewEnded;
    // Held while the ended-preview function runs, so that replacing it waits for a running call.
    std::mutex endedCall;
};

CounterState& State() {
    static CounterState state;
    return state;
}

// Gives the earlier deadline, or the only one set, or 0 without one. End 0 and silence 700 give
// 700, as an unset 0 must not win the minimum.
int64 NearestDeadline() {
    const int64 end = PreviewCounter::previewEnd.load();
    const int64 silence = PreviewCounter::silenceAt.load();
    if (end > 0 && silence > 0)
        return std::min(end, silence);
    return end > 0 ? end : silence;
}

void ServeDue(CounterState& state) {
    const int64 now = SystemTime();
    int64 end = PreviewCounter::previewEnd.load();
    // The swap succeeds only while the deadline is still the value read above. If another thread
    // has just moved it from 900 to 1500, it fails and 1500 stays for a later pass.
    if (end > 0 && now >= end && PreviewCounter::previewEnd.compare_exchange_strong(end, 0)) {
        PreviewCounter::StopFunction stop;
        {
            // Copied under the lock but called after it, so the function may itself take
            // functionMutex, for instance through PreviewChord.
            std::lock_guard guard(state.functionMutex);
            stop = state.stopPreview;
        }
        if (stop)
            stop(PreviewCounter::lastPreviewFlags.load());
        state.served.fetch_add(1);
    }
    int64 silence = PreviewCounter::silenceAt.load();
    if (silence > 0 && now >= silence && PreviewCounter::silenceAt.compare_exchange_strong(silence, 0)) {
        PreviewCounter::Function quiet;
        {
            std::lock_guard guard(state.functionMutex);
            quiet = state.silence;
        }
        if (quiet)
            quiet();
        state.served.fetch_add(1);
    }
    // Marks made before this exchange merge into one call, which ServedCount leaves out.
    if (state.ended.exchange(false)) {
        // Taken before functionMutex, as in SetPreviewEndedFunction; keep that order in both. The
        // handler must not replace itself, since this thread already holds endedCall.
        std::lock_guard calling(state.endedCall);
        PreviewCounter::Function ended;
        {
            std::lock_guard guard(state.functionMutex);
            ended = state.previewEnded;
        }
        if (ended)
            ended();
    }
}

void Run(CounterState& state) {
    while (!state.stop.load()) {
        const int64 deadline = NearestDeadline();
        // A negative wait sleeps until a wake, 0 serves at once, and 2500 sleeps at most 2500
        // microseconds. Waking early is harmless, as ServeDue compares the time again.
        const int64 wait = deadline > 0 ? CxClock::Current().RealWaitUntil(deadline) : -1;
        if (wait < 0)
            state.wake.acquire();
        else if (wait > 0)
            (void)state.wake.try_acquire_for(std::chrono::microseconds(wait));
        if (state.stop.load())
            return;
        ServeDue(state);
    }
}

} // namespace

void PreviewCounter::Acquire() {
    CounterState& state = State();
    std::lock_guard guard(state.mutex);
    if (state.users++ > 0)
        return;
    // Left true by the last run, this would make Run return at once.
    state.stop.store(false);
    previewEnd.store(0);
    lastPreviewFlags.store(kStartFlags);
    // A manual clock moves time without waking sleepers of ours: its change hook does.
    state.clockHook = CxClock::AddChangeHook([] { State().wake.release(); });
    state.thread = std::thread([&state] { Run(state); });
    pthread_setname_np(state.thread.native_handle(), "PreviewCounter");
}

void PreviewCounter::Release() {
    CounterState& state = State();
    std::thread ending;
    {
        std::lock_guard guard(state.mutex);
        if (state.users == 0)
            return;
        if (--state.users > 0)
            return;
        state.stop.store(true);
        state.wake.release();
        // Moved out so that the join runs without state.mutex, which a function still running on
        // the counter thread may need for Users or IsRunning. The last Release must not come from
        // that thread, which can't join itself.
        ending = std::move(state.thread);
        CxClock::RemoveChangeHook(state.clockHook);
        state.clockHook = -1;
    }
    if (ending.joinable())
        ending.join();
    // Wakes left over from this run must not shorten the next one's first sleep.
    while (state.wake.try_acquire()) {
    }
}

int32 PreviewCounter::Users() {
    std::lock_guard guard(State().mutex);
    return State().users;
}

bool PreviewCounter::IsRunning() {
    std::lock_guard guard(State().mutex);
    return State().thread.joinable();
}

int32 PreviewCounter::ServedCount() {
    return State().served.load();
}

void PreviewCounter::Wake() {
    State().wake.release();
}

void PreviewCounter::SetPreviewEnd(int64 time) {
    previewEnd.store(time);
    Wake();
}

void PreviewCounter::SetChordPreviewEnd(int64 time) {
    // Stored first, so that the wake in SetPreviewEnd finds both deadlines.
    silenceAt.store(time);
    SetPreviewEnd(time);
}

void PreviewCounter::MarkPreviewEnded() {
    State().ended.store(true);
    State().wake.release();
}

void PreviewCounter::SetPreviewFunctions(PreviewFunction preview, StopFunction stop, Function silence) {
    CounterState& state = State();
    std::lock_guard guard(state.functionMutex);
    state.preview = std::move(preview);
    state.stopPreview = std::move(stop);
    state.silence = std::move(silence);
}

void PreviewCounter::SetPreviewEndedFunction(Function ended) {
    CounterState& state = State();
    std::lock_guard calling(state.endedCall);
    std::lock_guard guard(state.functionMutex);
    state.previewEnded = std::move(ended);
}

bool PreviewCounter::PreviewChord(uint32 flags, const Chord& chord, const Scale* scale, UIWindow* window) {
    PreviewFunction preview;
    {
        std::lock_guard guard(State().functionMutex);
        preview = State().preview;
    }
    previewStart.store(SystemTime());
    // Cleared before the preview function runs, so a silence deadline set by that function
    // survives.
    silenceAt.store(0);
    const bool started = preview ? preview(flags, chord, scale, window) : true;
    Wake();
    return started;
}

void PreviewCounter::StopChordPreview(uint32 flags) {
    StopFunction stop;
    {
        std::lock_guard guard(State().functionMutex);
        stop = State().stopPreview;
    }
    // This needs no wake: a thread sleeping towards the old deadline finds 0 there and sleeps on.
    previewEnd.store(0);
    silenceAt.store(0);
    if (stop)
        stop(flags);
}
