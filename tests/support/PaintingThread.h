#pragma once
// Another thread that has a window paint over and over, as it does whenever anything moves, until it
// goes out of scope (however the test ends): a press or a command that touches what painting reads
// without the lock that guards it races with it, and ThreadSanitizer reports that.
#include "Duolith/Views/UIView.h"
#include "Duolith/Windows/UIWindow.h"

#include <atomic>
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
              }
          }) {}
    ~PaintingThread() {
        mDone.store(true);
        mThread.join();
    }
    PaintingThread(const PaintingThread&) = delete;
    PaintingThread& operator=(const PaintingThread&) = delete;

private:
    std::atomic<bool> mDone{false};
    std::thread mThread;
};
