#pragma once
// Finding views of a running window from a test: the first view below a root that a test picks, or the
// control with a label, searched under the window's view lock; and a view's centre to click.

#include "Duolith/Views/UIControl.h"
#include "Duolith/Views/UIView.h"
#include "Duolith/Windows/UIWindow.h"
#include "support/WaitSeconds.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

namespace viewsearch {

// The window's view lock, waited for at most the seconds (false at once for a window that refuses it): a
// test never waits on the program without a time-out, so a program keeping the lock fails the test with
// a word instead of hanging it.
inline bool LockWithin(UIWindow* window, int seconds = 30) {
    if (window == nullptr)
        return false;
    const WaitDeadline deadline(seconds);
    PollPause pause;
    while (!window->TryLockViews()) {
        if (!window->IsValid())
            return false;
        if (deadline.Passed()) {
            std::fprintf(stderr, "The view lock of window '%s' was held for %d s.\n", window->Name(),
                         seconds);
            return false;
        }
        pause();
    }
    return true;
}

// The test's answer read under the window's view lock (false when it cannot be had): what the program's
// threads change under that lock, a panel shown, an inspector's subject, is read under it too.
template <typename Test> bool UnderViewLock(UIWindow* window, Test test) {
    if (!LockWithin(window))
        return false;
    const bool answer = test();
    window->UnlockViews();
    return answer;
}

// Waits until the condition, read under the window's view lock each time, holds: a value a tracking loop
// or the window's threads change under that lock is read whole and after the change. False after the
// time-out.
template <typename Condition>
bool WaitUnderViewLock(UIWindow* window, Condition condition, int seconds = kWaitSeconds) {
    return PollUntil(
        [&] {
            if (window == nullptr || !window->TryLockViews())
                return false;
            const bool answer = condition();
            window->UnlockViews();
            return answer;
        },
        seconds);
}

inline CxPoint Centre(UIView* view) {
    const CxRect frame = view->Frame();
    return CxPoint(frame.left + frame.Width() / 2, frame.top + frame.Height() / 2);
}

inline UIView* FindIn(UIWindow* window, UIView* root, const std::function<bool(UIView*)>& test) {
    if (root == nullptr || !LockWithin(window))
        return nullptr;
    UIView* found = nullptr;
    std::function<void(UIView*)> walk = [&](UIView* view) {
        if (found != nullptr)
            return;
        if (test(view)) {
            found = view;
            return;
        }
        for (int32 i = 0; i < view->CountChildren(); ++i)
            walk(view->ChildAt(i));
    };
    walk(root);
    window->UnlockViews();
    return found;
}

inline UIControl* Labelled(UIWindow* window, UIView* root, const char* label) {
    return static_cast<UIControl*>(FindIn(window, root, [label](UIView* view) {
        auto* control = dynamic_cast<UIControl*>(view);
        return control != nullptr && control->Label() != nullptr && std::string(control->Label()) == label;
    }));
}

} // namespace viewsearch
