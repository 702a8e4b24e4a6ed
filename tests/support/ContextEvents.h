#pragma once
// Test helpers around contexts and windows: counting the events a context raises, and stepping a window's
// animations on a manual clock.

#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "Duolith/Windows/UIWindow.h"

#include <atomic>
#include <string>

// Counts the events of one key ("context:event") for as long as it lives; the count may be read from any
// thread.
class EventCount {
public:
    explicit EventCount(const char* key) : mKey(key) {
        mListener.Subscribe(
            mKey.c_str(),
            [](void* cookie, Context*, void*, int32, CxMessage*) {
                ++*static_cast<std::atomic<int32>*>(cookie);
            },
            &mCount);
    }
    ~EventCount() { mListener.Unsubscribe(mKey.c_str()); }
    EventCount(const EventCount&) = delete;
    EventCount& operator=(const EventCount&) = delete;

    int32 Count() const { return mCount.load(); }

private:
    std::string mKey;
    std::atomic<int32> mCount{0};
    Context mListener{"eventcount", nullptr};
};

// One pass of the window's animations after the clock moved on, as its thread would run it; the layers
// left open.
inline int32 LayersAfter(CxManualClock& clock, UIWindow* window, int64 microseconds) {
    clock.Advance(microseconds);
    window->LockViews();
    window->StepAnimations();
    const int32 layers = window->CountLayers();
    window->UnlockViews();
    return layers;
}
