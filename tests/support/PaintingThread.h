#pragma once
// Another thread that has a window paint over and over, as it does whenever anything moves, until it
// goes out of scope (however the test ends): a press or a command that touches what painting reads
// without the lock that guards it races with it, and ThreadSanitizer reports that.
#include "Duolith/Views/UIView.h"
#include "Duolith/Windows/UIWindow.h"

#include <atomic>
#include <chrono>
#include <thread>

class PaintingThread {
public:
    // Repaints the view (the whole window when null).
    PaintingThread(UIWindow* window, UIView* view)
        : mThread([this, window, view] {
              while (!mDone.load()) {
                  if (view != nullptr)
                      view->Invalidate(0);
                  else
                      window->InvalidateAll();
                  window->UpdateNow();
                  // A breath between paints, so that a press waiting for the views gets them on a
                  // machine with two cores too: the paints still overlap every step of it.
                  std::this_thread::sleep_for(std::chrono::microseconds(300));
              }
          }) {
        sPainted.store(window);
    }
    ~PaintingThread() {
        mDone.store(true);
        mThread.join();
        sPainted.store(nullptr);
    }
    // The window one of these keeps painting: a paint is always pending there, so waiting for the
    // window to settle cannot wait for its paints.
    static bool Paints(const UIWindow* window) { return window != nullptr && sPainted.load() == window; }
    PaintingThread(const PaintingThread&) = delete;
    PaintingThread& operator=(const PaintingThread&) = delete;

private:
    inline static std::atomic<const UIWindow*> sPainted{nullptr};
    std::atomic<bool> mDone{false};
    std::thread mThread;
};
