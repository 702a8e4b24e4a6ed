#pragma once
// Holds a window's view lock for one scope; Held() is false when the window refused it. Without a window
// nothing is locked, and Held() says what the caller asked for then (a list not yet shown needs no lock).

#include "Duolith/Windows/UIWindow.h"

class BrowserViewLock {
public:
    explicit BrowserViewLock(UIWindow* window, bool heldWithoutWindow = false)
        : mWindow(window), mLocked(window != nullptr && window->LockViews()),
          mHeld(window == nullptr ? heldWithoutWindow : mLocked) {}
    ~BrowserViewLock() {
        if (mLocked)
            mWindow->UnlockViews();
    }
    BrowserViewLock(const BrowserViewLock&) = delete;
    BrowserViewLock& operator=(const BrowserViewLock&) = delete;
    bool Held() const { return mHeld; }

private:
    UIWindow* mWindow;
    bool mLocked;
    bool mHeld;
};
