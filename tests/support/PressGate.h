#pragma once
// A press held inside a view until the test lets it go, so that a page can close while the window's
// press is still running; what happens to the view is kept here, since the view itself may be gone.
#include <condition_variable>
#include <mutex>

struct PressGate {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
    bool destroyed = false;
    bool destroyedDuringPress = false;
    bool inPress = false;
};
