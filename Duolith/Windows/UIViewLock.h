#pragma once
// Holds a window's view lock for one scope. kWait waits for it (LockViews); kTry takes it only if it can
// be had at once (TryLockViews), for a thread that must never wait, such as the window thread painting
// or a thread that already holds a lock ranked after it. Held() says whether the lock is held; a window
// that refuses it (no longer valid, kept to another thread) leaves it false. Without a window nothing is
// locked and Held() says what the caller asked for then (a view not shown in a window needs no lock).

#include "Duolith/Windows/UIWindow.h"

class UIViewLock {
public:
    enum Wait { kWait, kTry };

    explicit UIViewLock(UIWindow* window, Wait wait = kWait, bool heldWithoutWindow = false)
        : mWindow(window),
          mLocked(window != nullptr && (wait == kTry ? window->TryLockViews() : window->LockViews())),
          mHeld(window == nullptr ? heldWithoutWindow : mLocked) {}
    ~UIViewLock() {
        if (mLocked)
            mWindow->UnlockViews();
    }
    UIViewLock(const UIViewLock&) = delete;
    UIViewLock& operator=(const UIViewLock&) = delete;

    bool Held() const { return mHeld; }

private:
    UIWindow* mWindow;
    bool mLocked;
    bool mHeld;
};
