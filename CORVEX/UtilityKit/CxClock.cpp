#include "CORVEX/UtilityKit/CxClock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64 kEpochDifferenceSeconds = 11644473600LL;

class SystemClock final : public CxClock {
public:
    SystemClock() {
        int64 wall = std::chrono::duration_cast<std::chrono::microseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
        offset = wall + kEpochDifferenceSeconds * 1000000LL - MonotonicTime();
    }

    int64 SystemTime() override { return MonotonicTime() + offset; }

    int64 MonotonicTime() override {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    void SleepUntil(int64 time) override {
        int64 wait = time - SystemTime();
        if (wait > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(wait));
    }

    int64 RealWaitUntil(int64 time) override {
        int64 wait = time - SystemTime();
        return wait > 0 ? wait : 0;
    }

private:
    int64 offset = 0;
};

SystemClock& TheSystemClock() {
    static SystemClock clock;
    return clock;
}

std::atomic<CxClock*> gCurrentClock{nullptr};

struct HookRegistry {
    std::mutex mutex;
    std::map<int32, std::shared_ptr<const std::function<void()>>> hooks;
    int32 nextId = 1;
    // The threads that are calling hooks now, and the signal that one has finished.
    std::vector<std::thread::id> notifying;
    std::condition_variable finished;
};

HookRegistry& Hooks() {
    static HookRegistry registry;
    return registry;
}

// Made before main: a thread reading the clock until an exit handler stops it must find these alive,
// and only statics made before that handler was registered outlive it (the system clock was otherwise
// made on first use, which under an installed test clock came after the help timer's handler).
[[maybe_unused]] const bool gClockStaticsReady = (TheSystemClock(), Hooks(), true);

} // namespace

CxClock& CxClock::Current() {
    CxClock* clock = gCurrentClock.load(std::memory_order_acquire);
    return clock ? *clock : TheSystemClock();
}

void CxClock::Install(CxClock* clock) {
    gCurrentClock.store(clock, std::memory_order_release);
}

int32 CxClock::AddChangeHook(std::function<void()> hook) {
    HookRegistry& registry = Hooks();
    std::lock_guard guard(registry.mutex);
    int32 id = registry.nextId++;
    registry.hooks.emplace(id, std::make_shared<const std::function<void()>>(std::move(hook)));
    return id;
}

// Waits for other threads' calls in progress, so that the hook is not running when this returns; a hook
// may remove itself or another hook.
void CxClock::RemoveChangeHook(int32 id) {
    HookRegistry& registry = Hooks();
    std::unique_lock guard(registry.mutex);
    registry.hooks.erase(id);
    const std::thread::id self = std::this_thread::get_id();
    registry.finished.wait(guard, [&] {
        return std::all_of(registry.notifying.begin(), registry.notifying.end(),
                           [&](std::thread::id thread) { return thread == self; });
    });
}

// The hooks are called on a copy of the table, without the mutex held, so that a hook may add or remove
// hooks; one removed meanwhile is passed by.
void CxClock::NotifyChanged() {
    HookRegistry& registry = Hooks();
    std::vector<std::pair<int32, std::shared_ptr<const std::function<void()>>>> calls;
    const std::thread::id self = std::this_thread::get_id();
    {
        std::lock_guard guard(registry.mutex);
        calls.assign(registry.hooks.begin(), registry.hooks.end());
        registry.notifying.push_back(self);
    }
    for (const auto& [id, hook] : calls) {
        {
            std::lock_guard guard(registry.mutex);
            if (registry.hooks.find(id) == registry.hooks.end())
                continue;
        }
        (*hook)();
    }
    {
        std::lock_guard guard(registry.mutex);
        registry.notifying.erase(std::find(registry.notifying.begin(), registry.notifying.end(), self));
    }
    registry.finished.notify_all();
}

CxManualClock::CxManualClock(int64 systemTime) : mNow(systemTime), mPrevious(gCurrentClock.load()) {
    Install(this);
    NotifyChanged();
}

CxManualClock::~CxManualClock() {
    Install(mPrevious);
    NotifyChanged();
}

void CxManualClock::Set(int64 systemTime) {
    {
        std::lock_guard guard(mMutex);
        mNow = systemTime;
    }
    mChanged.notify_all();
    NotifyChanged();
}

void CxManualClock::Advance(int64 microseconds) {
    {
        std::lock_guard guard(mMutex);
        mNow += microseconds;
    }
    mChanged.notify_all();
    NotifyChanged();
}

int64 CxManualClock::SystemTime() {
    std::lock_guard guard(mMutex);
    return mNow;
}

int64 CxManualClock::MonotonicTime() {
    return SystemTime();
}

void CxManualClock::SleepUntil(int64 time) {
    std::unique_lock lock(mMutex);
    ++mSleepers;
    mChanged.wait(lock, [&] { return mNow >= time; });
    --mSleepers;
}

int32 CxManualClock::Sleepers() {
    std::lock_guard guard(mMutex);
    return mSleepers;
}

int64 CxManualClock::RealWaitUntil(int64 time) {
    std::lock_guard guard(mMutex);
    return mNow >= time ? 0 : -1;
}

int64 SystemTime() {
    return CxClock::Current().SystemTime();
}

int64 MonotonicTime() {
    return CxClock::Current().MonotonicTime();
}

int32 SnoozeMilliseconds(int64 microseconds) {
    return static_cast<int32>(microseconds / 1000);
}

namespace {

void SleepMilliseconds(int32 milliseconds) {
    if (milliseconds <= 0) {
        std::this_thread::yield();
        return;
    }
    CxClock& clock = CxClock::Current();
    clock.SleepUntil(clock.SystemTime() + int64(milliseconds) * 1000);
}

} // namespace

int32 Snooze(int64 microseconds) {
    SleepMilliseconds(SnoozeMilliseconds(microseconds));
    return 0;
}

int32 SnoozeUntil(int64 time) {
    int64 wait = time - SystemTime();
    if (wait > 0)
        SleepMilliseconds(SnoozeMilliseconds(wait));
    return 0;
}
