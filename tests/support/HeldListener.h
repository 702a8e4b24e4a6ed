#pragma once
// A library listener that holds the notifying thread inside its call until released, so that a test can
// act while a notification is under way. It counts its calls.

#include "BaseClasses/Libraries/Database2.h"
#include "support/WaitSeconds.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

struct HeldListener {
    static void Called(Database2*, void* cookie, int32) {
        auto* self = static_cast<HeldListener*>(cookie);
        std::unique_lock lock(self->mutex);
        ++self->calls;
        self->entered = true;
        self->changed.notify_all();
        self->changed.wait_for(lock, std::chrono::seconds(kWaitSeconds), [self] { return self->released; });
    }
    bool WaitEntered() {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(kWaitSeconds), [this] { return entered; });
    }
    void Release() {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
    int calls = 0;
};
