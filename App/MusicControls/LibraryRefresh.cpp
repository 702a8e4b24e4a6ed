#include "App/MusicControls/LibraryRefresh.h"

#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIView.h"
#include "Duolith/Windows/UIWindow.h"

#include <condition_variable>
#include <mutex>
#include <unordered_set>

namespace {

// The refreshes not yet stopped: a posted one is delivered only while its refresh is still here.
struct Registry {
    std::mutex mutex;
    std::condition_variable ended;
    std::unordered_set<const LibraryRefresh*> live;
};

Registry& Live() {
    static Registry registry;
    return registry;
}

} // namespace

LibraryRefresh::LibraryRefresh(UIView* picker, Refresh refresh) : mPicker(picker), mRefresh(refresh) {
    std::lock_guard guard(Live().mutex);
    Live().live.insert(this);
}

LibraryRefresh::~LibraryRefresh() {
    Stop();
}

void LibraryRefresh::Stop() {
    Registry& registry = Live();
    std::unique_lock guard(registry.mutex);
    registry.live.erase(this);
    const std::thread::id self = std::this_thread::get_id();
    registry.ended.wait(guard, [&] { return mRunning == 0 || mRunner == self; });
}

void LibraryRefresh::Report(uint32 reasons) {
    mReasons.fetch_or(reasons);
    // One refresh on its way takes every report made before it is delivered.
    if (mPosted.exchange(true))
        return;
    Post();
}

bool LibraryRefresh::PostTo(UIWindow* window) {
    // A window going away (or gone) takes no post; the delivery looks again whether the picker is there.
    const UIWindow::Hold held(window);
    UIWindow* posted = held.Window();
    return posted != nullptr && posted->IsValid() &&
           posted->PostFieldsWithCallback(kRefreshMessage, &LibraryRefresh::Deliver, this,
                                          {{"p:window", posted}}) == 0;
}

void LibraryRefresh::Post() {
    if (PostTo(mPicker->Window()))
        return;
    // Without a window the attach carries the refresh out; one attached meanwhile may have looked before
    // the report was marked, so the window is asked again.
    mPosted.store(false);
    mMissed.store(true);
    if (mPicker->Window() != nullptr && mMissed.exchange(false)) {
        mPosted.store(true);
        if (!PostTo(mPicker->Window())) {
            mPosted.store(false);
            mMissed.store(true);
        }
    }
}

void LibraryRefresh::Attached() {
    if (!mMissed.exchange(false))
        return;
    mRefresh(mPicker, mReasons.exchange(0));
}

bool LibraryRefresh::Deliver(void* cookie, CxMessage* message) {
    void* pointer = nullptr;
    message->FindPointer("window", &pointer, 0);
    auto* window = static_cast<UIWindow*>(pointer);
    auto* refresh = static_cast<LibraryRefresh*>(cookie);
    Registry& registry = Live();
    // Delivered by that window's looper, so the window is there; the refresh maybe not.
    if (window == nullptr || !window->LockViews()) {
        // Refused for now: the next report posts again.
        std::lock_guard guard(registry.mutex);
        if (registry.live.count(refresh) != 0) {
            refresh->mPosted.store(false);
            refresh->mMissed.store(true);
        }
        return true;
    }
    std::unique_lock guard(registry.mutex);
    if (registry.live.count(refresh) == 0) {
        guard.unlock();
        window->UnlockViews();
        return true;
    }
    refresh->mPosted.store(false);
    UIView* picker = refresh->mPicker;
    if (!window->ContainsView(picker)) {
        // Moved to another window: posted there; taken out: carried out at the next attach.
        if (picker->Window() != nullptr && picker->Window() != window) {
            refresh->mPosted.store(true);
            refresh->Post();
        } else {
            refresh->mMissed.store(true);
        }
        guard.unlock();
        window->UnlockViews();
        return true;
    }
    const uint32 reasons = refresh->mReasons.exchange(0);
    ++refresh->mRunning;
    refresh->mRunner = std::this_thread::get_id();
    guard.unlock();
    refresh->mRefresh(refresh->mPicker, reasons);
    guard.lock();
    --refresh->mRunning;
    guard.unlock();
    registry.ended.notify_all();
    window->UnlockViews();
    return true;
}
