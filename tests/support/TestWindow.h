#pragma once
// A headless window holding a plain root panel whose children the test places by hand, with helpers to
// wait for injected input and to step the tracking loops through the snooze function.

#include "Duolith/Views/UIPanelView.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/NativeWindowHeadless.h"
#include "support/WaitSeconds.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

template <typename Condition> bool WaitUntil(Condition condition, int seconds = kWaitSeconds) {
    return PollUntil(condition, seconds);
}

struct TestWindow {
    TestWindow(float width, float height, const char* name = "test") {
        window = new UIWindow(CxRect(100, 100, 100 + width, 100 + height), name, name, 1,
                              UIWindow::kFlagSmallBackBuffer, 0);
        root = new UIPanelView(CxRect(0, 0, width, height), "root", 0xFF202020, 0);
        root->SetPreferredSize(width, height);
        root->SetSizeLimits(width, width, height, height, 0, 0);
        window->SetRootView(root);
        window->Show();
        window->ResizeTo(width, height);
        window->UpdateNow();
        native = dynamic_cast<NativeWindowHeadless*>(window->Native());
    }
    ~TestWindow() { window->Quit(); }
    // Adds the view to the root under the view lock and paints, so that it has drawn once.
    template <typename TView> TView* Add(TView* view) {
        window->LockViews();
        root->AddChild(view);
        window->UnlockViews();
        view->Invalidate(0);
        window->UpdateNow();
        return view;
    }
    bool Settle() const {
        return WaitUntil([this] { return native->PendingEvents() == 0 && window->MouseWorkerIdle(); });
    }

    UIWindow* window = nullptr;
    UIPanelView* root = nullptr;
    NativeWindowHeadless* native = nullptr;
};

// Replaces the tracking loops' sleep for one test: each sleep calls the step function (on the mouse
// worker) with the number of sleeps so far, and returns at once.
struct SteppedSnooze {
    explicit SteppedSnooze(std::function<void(int32 count, int64 microseconds)> step) {
        std::lock_guard guard(Mutex());
        Step() = std::move(step);
        Count() = 0;
        previous = UIWindow::SetSnoozeFunction(&SteppedSnooze::Sleep);
    }
    ~SteppedSnooze() {
        UIWindow::SetSnoozeFunction(previous);
        std::lock_guard guard(Mutex());
        Step() = nullptr;
    }
    static void Sleep(int64 microseconds) {
        std::lock_guard guard(Mutex());
        const int32 count = ++Count();
        if (Step())
            Step()(count, microseconds);
    }
    static int32 Sleeps() {
        std::lock_guard guard(Mutex());
        return Count();
    }

    UIWindow::SnoozeFunction previous = nullptr;

private:
    static std::recursive_mutex& Mutex() {
        static std::recursive_mutex mutex;
        return mutex;
    }
    static std::function<void(int32, int64)>& Step() {
        static std::function<void(int32, int64)> step;
        return step;
    }
    static int32& Count() {
        static int32 count = 0;
        return count;
    }
};
