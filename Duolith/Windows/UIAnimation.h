#pragma once
// One queued animation of a window: a step called on the window's "anim" thread with the time elapsed
// since its start (microseconds) until it returns false or its end has passed. The window's animator
// owns the entry; callers keep the pointer only as a handle for UIWindow::RemoveAnimation.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <functional>
#include <memory>

struct LayerAnimation;

struct UIAnimation {
    using Function = std::function<bool(uint64 elapsed)>;
    using StepFunction = bool (*)(void* cookie, uint64 elapsed);

    // The function object when set, else the step function with the cookie.
    Function function;
    StepFunction step = nullptr;
    void* cookie = nullptr;
    // System time of the first step; start + duration, or 0 for an animation that runs until its step
    // returns false.
    uint64 start = 0;
    uint64 end = 0;
    // The record of a layer animation (its cookie), owned with the entry.
    std::unique_ptr<LayerAnimation> layerRecord;
    // Removed while a pass was running: the pass takes it out instead of calling it.
    bool removed = false;

    UIAnimation();
    ~UIAnimation();
    UIAnimation(const UIAnimation&) = delete;
    UIAnimation& operator=(const UIAnimation&) = delete;

    bool Call(uint64 elapsed) {
        return function ? function(elapsed) : (step != nullptr && step(cookie, elapsed));
    }
};
