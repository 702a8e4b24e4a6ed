#pragma once
// How a library's change reaches a picker (a view listing the library's records). The library reports
// on whichever thread changed it, and a picker that stops listening waits for a report in flight, maybe
// on a thread that holds the window's view lock. So a report takes no view lock: it posts to the
// picker's window, whose looper refreshes the picker under the view lock while the picker is still in
// that window. Reports made before the window delivers fold into one refresh; one made while the picker
// has no window is carried out when it is attached.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <atomic>
#include <thread>

class CxMessage;
class UIView;
class UIWindow;

class LibraryRefresh {
public:
    static constexpr uint32 kRefreshMessage = FourCC("LbRf");
    // Runs with the view lock of the picker's window held; reasons are the reports' bits, or-ed.
    using Refresh = void (*)(UIView* picker, uint32 reasons);

    LibraryRefresh(UIView* picker, Refresh refresh);
    ~LibraryRefresh();
    LibraryRefresh(const LibraryRefresh&) = delete;
    LibraryRefresh& operator=(const LibraryRefresh&) = delete;

    // Any thread.
    void Report(uint32 reasons = 0);
    // From the picker's AttachedToWindow, under the new window's view lock.
    void Attached();
    // Once it returns no refresh runs or starts (one on another thread is waited for): the picker's
    // destructor calls it before anything the refresh reads goes.
    void Stop();

private:
    static bool Deliver(void* cookie, CxMessage* message);
    void Post();
    bool PostTo(UIWindow* window);

    UIView* const mPicker;
    const Refresh mRefresh;
    std::atomic<uint32> mReasons{0};
    // A refresh is posted and not yet delivered.
    std::atomic<bool> mPosted{false};
    // A report came while the picker had no window.
    std::atomic<bool> mMissed{false};
    // Guarded by the registry's mutex.
    int32 mRunning = 0;
    std::thread::id mRunner;
};
