#include "Duolith/Windows/UIWindow.h"

#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "CORVEX/UtilityKit/CxLockOrder.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/HelpTimer.h"
#include "Duolith/Views/UIView.h"
#include "Duolith/Widgets/CursorShape.h"
#include "Duolith/Widgets/UIScrollView.h"
#include "Duolith/Windows/KeyState.h"
#include "Duolith/Windows/UIClipboard.h"
#include "Duolith/Windows/UIEditBox.h"
#include "Duolith/Windows/UILayer.h"
#include "Platform/CursorArtwork.h"
#include "Platform/DebugOutput.h"
#include "Platform/ThreadIdentity.h"
#include "Platform/ThreadQueue.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

std::mutex gShowHookMutex;
UIWindow::ShowHook gShowHook;
std::atomic<int32> gRunningWindowThreads{0};

// The process-wide active window; the mutex keeps it alive while WithActiveWindow's function runs.
std::mutex gActiveMutex;
UIWindow* gActiveWindow = nullptr;

// Every window of the process, oldest first. Never destroyed: a window ending on a thread of its own
// may go away after the program's static objects.
std::mutex& gWindowsMutex = *new std::mutex;
std::vector<UIWindow*>& gWindows = *new std::vector<UIWindow*>;
// Told whenever a hold on a window ends.
std::condition_variable& gHoldEnded = *new std::condition_variable;

// The one remembered-cursor slot of the process.
std::mutex gCursorMutex;
bool gCursorRemembered = false;
NativeCursor gRememberedCursor = NativeCursor::kArrow;

void ForgetActive(UIWindow* window) {
    std::lock_guard guard(gActiveMutex);
    if (gActiveWindow == window)
        gActiveWindow = nullptr;
}

// The floating kind kept above the program's other windows (the "on top" settings choose it).
constexpr uint32 kKindKeptAbove = 3;

// Items of a window thread's queue, above the framework's own codes.
constexpr uint32 kWindowCallsItem = 0x8001;
constexpr uint32 kWindowPaintItem = 0x8002;

// How long drawing waits for the view lock before it gives up (and counts the skip).
constexpr auto kViewLockWait = std::chrono::milliseconds(250);
// How long UpdateNow waits for a window thread that is busy; a close ends the wait at once.
constexpr auto kUpdateWait = std::chrono::seconds(10);

constexpr const char* kAllocationFailedText =
    "Window bitmap allocation failed.\nProgram will quit.\nPlease contact us about this problem.";

int32 Whole(float value) {
    return static_cast<int32>(std::floor(value));
}

void SleepMicroseconds(int64 microseconds) {
    std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
}

std::atomic<UIWindow::SnoozeFunction> gSnooze{&SleepMicroseconds};
std::atomic<UIWindow::UndeliveredDropFunction> gUndelivered{nullptr};

void Undelivered(CxMessage& message) {
    if (UIWindow::UndeliveredDropFunction function = gUndelivered.load())
        function(message);
}

void SnoozeTracking(int64 microseconds) {
    gSnooze.load()(microseconds);
}

int64 NowMicroseconds() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Two presses of the same button this close in time and place are a double click.
constexpr int64 kDoubleClickTime = 500000;
constexpr int32 kDoubleClickDistance = 4;
// The worker keeps a double click only this close to the press before.
constexpr float kDoubleClickKeep = 5.0f;
// Moves this far outside the client area still reach the move-watch views.
constexpr float kMoveWatchMargin = 50.0f;
constexpr int64 kTrackPoll = 20000;
constexpr uint32_t kEscapeKeyCode = 27;
constexpr int64 kRepeatStep = 10000;
constexpr int64 kHoldPoll = 4000;
constexpr int32 kLongPressPolls = 150;
constexpr int32 kHeldPolls = 70;
constexpr float kWheelUnitsPerStep = 50.0f;
constexpr int64 kLayerDragPoll = 10000;

uint32 PressButtonBit(int32 nativeButton) {
    switch (nativeButton) {
    case 1:
        return 0x1;
    case 3:
        return 0x2;
    case 2:
        return 0x4;
    default:
        return 0;
    }
}

} // namespace

UIWindow::UIWindow(const CxRect& frame, const char* name, const char* title, uint32 windowKind,
                   uint32 windowFlags, uint64 value)
    : CxLooper(name), mFrame(frame), mTitle(title), mWindowKind(windowKind), mWindowFlags(windowFlags),
      mValue(value) {
    mWorker.SetHandler([this](const PressEvent& event) { return HandleMouseDown(event); });
    std::lock_guard guard(gWindowsMutex);
    gWindows.push_back(this);
}

UIWindow::~UIWindow() {
    ForgetActive(this);
    {
        std::unique_lock guard(gWindowsMutex);
        gWindows.erase(std::remove(gWindows.begin(), gWindows.end(), this), gWindows.end());
    }
    // Told first, so that a hold waiting for this window (a caller of UpdateNow) ends with it.
    mValid.store(false);
    { std::lock_guard guard(mThreadMutex); }
    mThreadChanged.notify_all();
    {
        std::unique_lock guard(gWindowsMutex);
        // Out of the list no new hold is taken; one taken before ends first.
        gHoldEnded.wait(guard, [this] { return mHolds == 0; });
    }
    // An animation step may be drawing the tree: it ends before the tree goes.
    mAnimator.StopAndWait();
    // A view may be in a tracking loop: it ends now that the window is no longer valid.
    mWorker.Stop();
    StopWindowThread();
    // No delivery may run while the view tree goes away.
    StopThread();
    ForgetHelpPopup();
    FreeLayers();
    delete mRootView;
    for (UIView* view : mKeptViews)
        delete view;
}

void UIWindow::Quit() {
    ForgetActive(this);
    mValid.store(false);
    // A caller waiting in UpdateNow notices the close now, not once the window thread gets to it.
    { std::lock_guard guard(mThreadMutex); }
    mThreadChanged.notify_all();
    if (mWorker.IsCurrentThread()) {
        // Ending deletes the window, which waits for the worker: that cannot happen on the worker.
        std::thread([this] { Quit(); }).detach();
        return;
    }
    // The same for an animation step: ending waits for the "anim" thread.
    if (mAnimator.IsCurrentThread()) {
        std::thread([this] { Quit(); }).detach();
        return;
    }
    StopAnimationThread();
    Hide();
    StopWindowThread();
    CxLooper::Quit();
}

void UIWindow::Show() {
    // Set first: a window thread started now maps and paints the window as soon as it is open.
    mShown.store(true);
    // The window thread starts before the looper's, which would otherwise take the processor it needs.
    const bool started = StartWindowThread();
    if (!IsStarted())
        Run();
    WaitForWindowThread();
    if (!started) {
        OnWindowThread([this] {
            if (mNative)
                mNative->Show(true);
        });
    }
    ShowHook hook;
    {
        std::lock_guard guard(gShowHookMutex);
        hook = gShowHook;
    }
    if (hook)
        hook(this);
}

void UIWindow::Hide() {
    mShown.store(false);
    OnWindowThread([this] {
        if (mNative)
            mNative->Show(false);
    });
}

void UIWindow::SetRootView(UIView* root, int32, int32, int32) {
    InstallRoot(root, true);
}

void UIWindow::ReplaceRootView(UIView* root) {
    InstallRoot(root, false);
}

void UIWindow::InstallRoot(UIView* root, bool sizeWindowToRoot) {
    float width = 0, height = 0;
    {
        std::lock_guard viewGuard(mViewLock);
        if (root == mRootView)
            return;
        // A view of the old tree may be taking a press or release on the mouse worker.
        ForgetMouseViewsIn(mRootView);
        DeleteRemoved(this, mRootView);
        mRootView = root;
        if (root == nullptr)
            return;
        root->MoveTo(CxPoint(0, 0), false);
        root->AttachToWindow(this);
        root->CalcSizes();
        if (sizeWindowToRoot) {
            root->GetPreferredSize(&width, &height);
        } else {
            std::lock_guard guard(mFrameMutex);
            width = mFrame.Width();
            height = mFrame.Height();
        }
        if (sizeWindowToRoot) {
            root->ResizeTo(width, height, false);
            root->Layout(width, height);
        } else {
            // Within the root's limits, as a size change of the window would lay it out.
            root->LayoutTo(width, height);
        }
        if (sizeWindowToRoot) {
            std::lock_guard guard(mFrameMutex);
            mFrame.right = mFrame.left + width;
            mFrame.bottom = mFrame.top + height;
        }
    }
    if (sizeWindowToRoot)
        OnWindowThread([this, width, height] {
            if (mNative)
                mNative->Resize(Whole(width), Whole(height));
        });
    InvalidateAll();
}

void UIWindow::MoveTo(const CxPoint& point) {
    const CxPoint whole(std::trunc(point.x), std::trunc(point.y));
    OnWindowThread([this, whole] {
        if (mNative) {
            // The frame follows the display's report (NativeMoved).
            mNative->Move(static_cast<int32>(whole.x), static_cast<int32>(whole.y));
            return;
        }
        NativeMoved(static_cast<int32>(whole.x), static_cast<int32>(whole.y));
    });
}

void UIWindow::ResizeTo(float width, float height) {
    const auto w = static_cast<int32>(std::trunc(width));
    const auto h = static_cast<int32>(std::trunc(height));
    OnWindowThread([this, w, h] {
        if (mNative)
            mNative->Resize(w, h);
        else
            NativeSizeChanged(w, h);
    });
}

void UIWindow::SetTitle(const char* title) {
    {
        std::lock_guard guard(mFrameMutex);
        mTitle = CxString(title);
    }
    const std::string text = title != nullptr ? title : "";
    OnWindowThread([this, text] {
        if (mNative)
            mNative->SetTitle(text);
    });
}

void UIWindow::SetIcon(const uint32* argb, int32 width, int32 height) {
    std::vector<uint32> pixels;
    if (argb != nullptr && width > 0 && height > 0)
        pixels.assign(argb, argb + size_t(width) * size_t(height));
    else
        width = height = 0;
    {
        std::lock_guard guard(mFrameMutex);
        mIcon = pixels;
        mIconWidth = width;
        mIconHeight = height;
    }
    OnWindowThread([this, pixels = std::move(pixels), width, height] {
        if (mNative)
            mNative->SetIcon(pixels.empty() ? nullptr : pixels.data(), width, height);
    });
}

void UIWindow::BlockInput(bool block) {
    mInputBlocks.fetch_add(block ? 1 : -1);
}

void UIWindow::SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight) {
    {
        std::lock_guard guard(mFrameMutex);
        mLimits[0] = minWidth;
        mLimits[1] = maxWidth;
        mLimits[2] = minHeight;
        mLimits[3] = maxHeight;
    }
    OnWindowThread([this, minWidth, maxWidth, minHeight, maxHeight] {
        if (mNative)
            mNative->SetSizeLimits(Whole(minWidth), Whole(minHeight), Whole(maxWidth), Whole(maxHeight));
    });
}

void UIWindow::Activate() {
    mActivations.fetch_add(1);
    OnWindowThread([this] {
        if (mNative)
            mNative->Activate();
    });
}

CxRect UIWindow::Frame() const {
    std::lock_guard guard(mFrameMutex);
    return mFrame;
}

CxRect UIWindow::Bounds() const {
    std::lock_guard guard(mFrameMutex);
    return CxRect(0, 0, mFrame.Width(), mFrame.Height());
}

std::string UIWindow::Title() const {
    std::lock_guard guard(mFrameMutex);
    return mTitle.Text();
}

UIWindow* UIWindow::ActiveWindow() {
    std::lock_guard guard(gActiveMutex);
    return gActiveWindow;
}

bool UIWindow::WithActiveWindow(const std::function<void(UIWindow*)>& function) {
    std::lock_guard guard(gActiveMutex);
    if (gActiveWindow == nullptr)
        return false;
    function(gActiveWindow);
    return true;
}

std::vector<UIWindow*> UIWindow::Windows() {
    std::lock_guard guard(gWindowsMutex);
    return gWindows;
}

UIWindow* UIWindow::FindByName(const char* name) {
    if (name == nullptr)
        return nullptr;
    std::lock_guard guard(gWindowsMutex);
    for (auto it = gWindows.rbegin(); it != gWindows.rend(); ++it) {
        if (std::strcmp((*it)->Name(), name) == 0)
            return *it;
    }
    return nullptr;
}

bool UIWindow::ShownByName(const char* name) {
    if (name == nullptr)
        return false;
    // A window leaves the list before its destruction goes any further.
    std::lock_guard guard(gWindowsMutex);
    return std::any_of(gWindows.begin(), gWindows.end(), [&](UIWindow* window) {
        return std::strcmp(window->Name(), name) == 0 && !window->IsHidden();
    });
}

bool UIWindow::HasPendingPaint() {
    {
        std::lock_guard guard(mThreadMutex);
        // Calls taken off the list count until they have run.
        if (!mCalls.empty() || mCallsRunning || mPaintsDone < mPaintRequests)
            return true;
    }
    std::unique_lock viewGuard(mViewLock, std::try_to_lock);
    if (!viewGuard.owns_lock())
        return true;
    return mRepaintPending && mDrawingCounter.load() >= 0 && mNative != nullptr;
}

void UIWindow::SetCursor(NativeCursor cursor) {
    OnWindowThread([this, cursor] {
        {
            std::lock_guard guard(gCursorMutex);
            gRememberedCursor = mCursor.load();
            gCursorRemembered = true;
        }
        mCursor.store(cursor);
        if (mNative)
            mNative->SetCursor(cursor);
    });
}

void UIWindow::RestoreCursor() {
    OnWindowThread([this] {
        NativeCursor cursor = NativeCursor::kArrow;
        {
            std::lock_guard guard(gCursorMutex);
            if (gCursorRemembered)
                cursor = gRememberedCursor;
        }
        mCursor.store(cursor);
        if (mNative)
            mNative->SetCursor(cursor);
    });
}

CxPoint UIWindow::ConvertToScreen(CxPoint point) {
    if (!LockViews())
        return point;
    const CxRect frame = Frame();
    UnlockViews();
    return CxPoint(std::trunc(point.x) + frame.left, std::trunc(point.y) + frame.top);
}

CxRect UIWindow::ConvertRectToScreen(CxRect rect) {
    const CxPoint leftTop = ConvertToScreen(rect.LeftTop());
    const CxPoint rightBottom = ConvertToScreen(CxPoint(rect.right, rect.bottom));
    return CxRect(leftTop.x, leftTop.y, rightBottom.x, rightBottom.y);
}

UIWindow::ShowHook UIWindow::SetShowHook(ShowHook hook) {
    std::lock_guard guard(gShowHookMutex);
    ShowHook previous = std::move(gShowHook);
    gShowHook = std::move(hook);
    return previous;
}

int32 UIWindow::RunningWindowThreads() {
    return gRunningWindowThreads.load();
}

// ---- The window thread ----

bool UIWindow::OnWindowThreadNow() const {
    return mWindowThreadId.load() != 0 && mWindowThreadId.load() == ThreadIdentity::Current();
}

bool UIWindow::StartWindowThread() {
    if (CurrentWindowSystem() == WindowSystemKind::kNone)
        return false;
    StartHelpTimer();
    std::lock_guard guard(mThreadMutex);
    if (mWindowThread.joinable())
        return false;
    mThreadReady = false;
    ++mAliveThreads;
    mWindowThread = std::thread([this] { WindowThreadMain(); });
    return true;
}

void UIWindow::WaitForWindowThread() {
    // The window exists (or failed to) before Show goes on, so requests find it.
    std::unique_lock guard(mThreadMutex);
    if (mWindowThread.joinable())
        mThreadChanged.wait(guard, [this] { return mThreadReady; });
}

void UIWindow::StopWindowThread() {
    std::thread ending;
    {
        std::unique_lock guard(mThreadMutex);
        if (!mWindowThread.joinable())
            return;
        // A thread still opening its window has no queue yet: told nothing, it would open and then wait
        // for events forever, and the join below with it. It is let finish opening first.
        if (mWindowThread.get_id() != std::this_thread::get_id())
            mThreadChanged.wait(guard, [this] { return mThreadReady; });
        if (mWindowQueue != nullptr)
            mWindowQueue->Post({ThreadQueue::kQuit, 0, 0});
        ending = std::move(mWindowThread);
    }
    if (ending.get_id() == std::this_thread::get_id()) {
        // Ended from its own callbacks: the loop sees the quit item and ends by itself.
        ending.detach();
        return;
    }
    ending.join();
}

void UIWindow::OnWindowThread(std::function<void()> call) {
    if (OnWindowThreadNow()) {
        call();
        return;
    }
    {
        std::lock_guard guard(mThreadMutex);
        // The native window is the window thread's alone, also while it opens and closes it: a call made
        // meanwhile waits for the thread (which runs the calls left at its end after the window closed).
        if (mAliveThreads > 0) {
            mCalls.push_back(std::move(call));
            if (mWindowQueue != nullptr)
                mWindowQueue->Post({kWindowCallsItem, 0, 0});
            return;
        }
    }
    call();
}

void UIWindow::AfterNextPresent(std::function<void()> task) {
    {
        std::lock_guard guard(mThreadMutex);
        if (mWindowQueue != nullptr) {
            // A pass already under way may have painted before the change this task waits for.
            mAfterPresent.emplace_back(mPaintPasses, std::move(task));
            // The thread's wait ends and its next pass paints, then runs the task.
            if (!OnWindowThreadNow())
                mWindowQueue->Wake();
            return;
        }
    }
    task();
}

void UIWindow::RunAfterPresent(uint64 pass) {
    std::vector<std::function<void()>> tasks;
    {
        std::lock_guard guard(mThreadMutex);
        while (!mAfterPresent.empty() && mAfterPresent.front().first < pass) {
            tasks.push_back(std::move(mAfterPresent.front().second));
            mAfterPresent.pop_front();
        }
    }
    for (auto& task : tasks)
        task();
}

void UIWindow::WindowThreadMain() {
    gRunningWindowThreads.fetch_add(1);
    {
        // A thread ended from its own callbacks may still be closing the native window when the window is
        // shown again: the native window is one thread's at a time, so this one opens its own after.
        std::unique_lock guard(mThreadMutex);
        mThreadChanged.wait(guard, [this] { return mAliveThreads <= 1; });
    }
    mWindowThreadId.store(ThreadIdentity::Current());
    ThreadQueue& queue = ThreadQueue::ForCurrentThread();
    std::unique_ptr<NativeWindow> native = CreateNativeWindow();
    NativeWindowSpec spec;
    {
        std::lock_guard guard(mFrameMutex);
        spec.title = mTitle.Text() != nullptr ? mTitle.Text() : "";
        spec.frame = NativeRect{Whole(mFrame.left), Whole(mFrame.top), std::max(Whole(mFrame.Width()), 1),
                                std::max(Whole(mFrame.Height()), 1)};
        spec.minWidth = Whole(mLimits[0]);
        spec.maxWidth = Whole(mLimits[1]);
        spec.minHeight = Whole(mLimits[2]);
        spec.maxHeight = Whole(mLimits[3]);
        spec.popup = (mWindowFlags & kFlagPopup) != 0;
        spec.topmost = mWindowKind == kKindKeptAbove;
        spec.userSizesWidth = (mWindowFlags & kFlagUserSizesWidth) != 0;
        spec.userSizesHeight = (mWindowFlags & kFlagUserSizesHeight) != 0;
    }
    const bool opened = native != nullptr && native->Open(spec, this);
    {
        std::lock_guard viewGuard(mViewLock);
        if (opened) {
            // A pop-up is kept on the screen by the native window: the frame follows where it opened.
            const NativeRect placed = native->ClientFrame();
            if (placed.x != spec.frame.x || placed.y != spec.frame.y) {
                std::lock_guard guard(mFrameMutex);
                mFrame.OffsetTo(CxPoint(static_cast<float>(placed.x), static_cast<float>(placed.y)));
            }
            mNative = std::move(native);
            mNativeShown.store(mNative.get(), std::memory_order_release);
            std::lock_guard guard(mFrameMutex);
            if (!mIcon.empty())
                mNative->SetIcon(mIcon.data(), mIconWidth, mIconHeight);
        }
        if (opened) {
            GrowBackBuffer(spec.frame.width, spec.frame.height);
        }
    }
    {
        std::lock_guard guard(mThreadMutex);
        mWindowQueue = opened ? &queue : nullptr;
        mThreadReady = true;
        // Calls made while the window opened.
        if (opened && !mCalls.empty())
            queue.Post({kWindowCallsItem, 0, 0});
    }
    mThreadChanged.notify_all();
    // Shown before the thread started: mapped and painted now, without waiting for a call to say so.
    if (opened && mShown.load()) {
        mNative->Show(true);
        PaintPending();
    }

    bool running = opened;
    // A pass that found the view lock held too long painted nothing: the next one comes soon, as no
    // event may follow to ask for it.
    constexpr int64 kRetrySkippedPaint = 20000;
    bool paintSkipped = false;
    uint64 awaitedPaint = 0;
    const auto reportPaintsDone = [this](uint64& request) {
        if (request == 0)
            return;
        {
            std::lock_guard guard(mThreadMutex);
            mPaintsDone = std::max(mPaintsDone, request);
        }
        request = 0;
        mThreadChanged.notify_all();
    };
    while (running) {
        mNative->WaitAndDispatch(queue.WaitDescriptor(), paintSkipped ? kRetrySkippedPaint : -1);
        ThreadQueueItem item;
        while (running && queue.Get(item, 0)) {
            if (item.message == ThreadQueue::kQuit) {
                running = false;
            } else if (item.message == kWindowCallsItem) {
                std::deque<std::function<void()>> calls;
                {
                    std::lock_guard guard(mThreadMutex);
                    calls.swap(mCalls);
                    mCallsRunning = true;
                }
                for (auto& call : calls)
                    call();
                std::lock_guard guard(mThreadMutex);
                mCallsRunning = false;
            } else if (item.message == kWindowPaintItem) {
                // An update is done once its paint has happened: one that gave up on the view lock
                // waits for the retry, or its caller would take the old picture for the new one.
                awaitedPaint = std::max(awaitedPaint, item.wParam);
                const int32 skipped = mSkippedDrawings.load();
                PaintPending();
                if (mSkippedDrawings.load() == skipped)
                    reportPaintsDone(awaitedPaint);
            }
        }
        if (running) {
            uint64 pass = 0;
            {
                std::lock_guard guard(mThreadMutex);
                pass = ++mPaintPasses;
            }
            const int32 skipped = mSkippedDrawings.load();
            PaintPending();
            const bool passSkipped = mSkippedDrawings.load() != skipped;
            if (!passSkipped)
                reportPaintsDone(awaitedPaint);
            paintSkipped = passSkipped || RepaintLeftPending();
            RunAfterPresent(pass);
        }
    }

    std::deque<std::pair<uint64, std::function<void()>>> unpainted;
    {
        std::lock_guard guard(mThreadMutex);
        mWindowQueue = nullptr;
        mPaintsDone = mPaintRequests;
        // No pass follows; tasks asked for from now on run on their callers.
        unpainted.swap(mAfterPresent);
    }
    mThreadChanged.notify_all();
    for (auto& task : unpainted)
        task.second();
    {
        std::lock_guard viewGuard(mViewLock);
        mBackBuffer.reset();
        mAllocatedWidth.store(0);
        mAllocatedHeight.store(0);
        mNativeShown.store(nullptr, std::memory_order_release);
        if (mNative)
            mNative->Close();
        mNative.reset();
    }
    // Calls made while the window closed run now, as they would on their callers once it has gone.
    for (;;) {
        std::deque<std::function<void()>> calls;
        {
            std::lock_guard guard(mThreadMutex);
            mCallsRunning = false;
            // A window thread started since (the window shown again) owns the native window now: the calls
            // left are its own, taken when its queue is up (it looks for them once it has opened).
            if (mCalls.empty() || mAliveThreads > 1) {
                if (!mCalls.empty() && mWindowQueue != nullptr)
                    mWindowQueue->Post({kWindowCallsItem, 0, 0});
                mWindowThreadId.store(0);
                --mAliveThreads;
                break;
            }
            calls.swap(mCalls);
            mCallsRunning = true;
        }
        for (auto& call : calls)
            call();
    }
    mThreadChanged.notify_all();
    gRunningWindowThreads.fetch_sub(1);
}

void UIWindow::GrowBackBuffer(int32 width, int32 height) {
    if (width <= mAllocatedWidth.load() && height <= mAllocatedHeight.load())
        return;
    if (!(mWindowFlags & kFlagSmallBackBuffer)) {
        width = std::max(width, kBackBufferMinimumWidth);
        height = std::max(height, kBackBufferMinimumHeight);
    }
    width += kBackBufferMargin;
    height += kBackBufferMargin;
    mBackBuffer.reset();
    uint32* pixels = mNative ? mNative->AllocateBackBuffer(width, height) : nullptr;
    if (pixels == nullptr) {
        std::fprintf(stderr, "Fatal error\n%s\n", kAllocationFailedText);
        std::fflush(stderr);
        std::_Exit(EXIT_FAILURE);
    }
    mBackBuffer = std::make_unique<CxBufferWindow>(CxRect(0, 0, width, height), 4, pixels);
    mAllocatedWidth.store(width);
    mAllocatedHeight.store(height);
}

// ---- Painting ----

void UIWindow::Invalidate(CxRect rect, int32 mode) {
    if (mDrawingCounter.load() < 0)
        return;
    std::unique_lock viewGuard(mViewLock, kViewLockWait);
    if (!viewGuard.owns_lock()) {
        mSkippedDrawings.fetch_add(1);
        return;
    }
    mRepaintPending = true;
    mDirtyArea = mDirtyArea.IsValid() ? (mDirtyArea | rect) : rect;
    // Paint-now draws and presents on the calling thread (a drag on the mouse worker shows at once). All
    // that was collected is drawn with it, so all of it is presented too.
    if (mode > 0 && mNative && mBackBuffer) {
        const CxRect area = mDirtyArea & Bounds();
        RenderArea(rect);
        if (area.IsValid())
            mNative->Present(NativeRect{Whole(area.left), Whole(area.top),
                                        static_cast<int32>(std::ceil(area.right)) - Whole(area.left),
                                        static_cast<int32>(std::ceil(area.bottom)) - Whole(area.top)});
        if (!OnWindowThreadNow()) {
            // Presenting from here may have read the display's pending events into its queue, where the
            // window thread's wait would not see them: it looks again.
            viewGuard.unlock();
            std::lock_guard guard(mThreadMutex);
            if (mWindowQueue != nullptr)
                mWindowQueue->Wake();
        }
        return;
    }
    viewGuard.unlock();
    std::lock_guard guard(mThreadMutex);
    if (mWindowQueue != nullptr && !OnWindowThreadNow())
        mWindowQueue->Wake();
}

void UIWindow::InvalidateAll() {
    Invalidate(Bounds(), 0);
}

bool UIWindow::UpdateNow() {
    if (OnWindowThreadNow()) {
        PaintPending();
        return true;
    }
    // The window thread cannot paint before a caller holding the view lock lets go: it would only wait
    // for the time to run out. The paint follows the release.
    if (mViewLockHolder.load() == ThreadIdentity::Current())
        return false;
    // Held while it waits, so the window is not destroyed under the wait; its close or destruction ends
    // the wait (a closing window paints for nobody), and only a busy live one makes it last.
    const Hold hold(this);
    std::unique_lock guard(mThreadMutex);
    if (mWindowQueue == nullptr || !mValid.load())
        return false;
    const uint64 request = ++mPaintRequests;
    mWindowQueue->Post({kWindowPaintItem, request, 0});
    mThreadChanged.wait_for(guard, kUpdateWait, [&] { return mPaintsDone >= request || !mValid.load(); });
    return mPaintsDone >= request;
}

void UIWindow::EnableDrawing(bool enable) {
    if (!enable) {
        mDrawingCounter.fetch_sub(1);
        return;
    }
    if (mDrawingCounter.fetch_add(1) + 1 >= 0)
        InvalidateAll();
}

void UIWindow::EnableDrawingQuietly() {
    if (mDrawingCounter.fetch_add(1) + 1 < 0)
        return;
    // Nothing new is invalidated, but what was asked for while drawing was off is painted now.
    std::lock_guard guard(mThreadMutex);
    if (mWindowQueue != nullptr && !OnWindowThreadNow())
        mWindowQueue->Wake();
}

bool UIWindow::RepaintLeftPending() {
    // Asked for while this pass painted, or left by it: the thread looks again soon rather than waiting
    // for an event that may never come.
    std::unique_lock viewGuard(mViewLock, std::try_to_lock);
    return !viewGuard.owns_lock() || (mRepaintPending && mDrawingCounter.load() >= 0);
}

void UIWindow::RenderArea(CxRect rect) {
    if (!mRepaintPending || !mBackBuffer)
        return;
    if (mDirtyArea.IsValid())
        rect = rect.IsValid() ? (rect | mDirtyArea) : mDirtyArea;
    mRepaintPending = false;
    mDirtyArea = CxRect(0, 0, -1, -1);
    rect = rect & mBackBuffer->Bounds();
    if (!rect.IsValid())
        return;
    const CxRect saved = mBackBuffer->clip;
    mBackBuffer->clip = rect;
    if (mRootView != nullptr)
        mRootView->DrawTree(*mBackBuffer, rect);
    RenderLayers(rect);
    DrawTextEdit(*mBackBuffer, rect);
    mBackBuffer->clip = saved;
}

void UIWindow::PresentArea(CxRect rect) {
    if (!mNative || !mBackBuffer)
        return;
    const CxRect area = rect & Bounds();
    if (!area.IsValid())
        return;
    mNative->Present(NativeRect{Whole(area.left), Whole(area.top),
                                static_cast<int32>(std::ceil(area.right)) - Whole(area.left),
                                static_cast<int32>(std::ceil(area.bottom)) - Whole(area.top)});
}

void UIWindow::PaintPending() {
    if (!mNative || mDrawingCounter.load() < 0)
        return;
    std::unique_lock viewGuard(mViewLock, kViewLockWait);
    if (!viewGuard.owns_lock()) {
        mSkippedDrawings.fetch_add(1);
        return;
    }
    DoPendingLayout();
    if (!mRepaintPending)
        return;
    const CxRect area = mDirtyArea & Bounds();
    RenderArea(mDirtyArea);
    if (area.IsValid())
        mNative->Present(NativeRect{Whole(area.left), Whole(area.top),
                                    static_cast<int32>(std::ceil(area.right)) - Whole(area.left),
                                    static_cast<int32>(std::ceil(area.bottom)) - Whole(area.top)});
}

// ---- What the native window reports (on the window thread) ----

void UIWindow::NativePaint(const NativeRect& area) {
    std::unique_lock viewGuard(mViewLock, kViewLockWait);
    if (!viewGuard.owns_lock()) {
        mSkippedDrawings.fetch_add(1);
        return;
    }
    // The back-buffer holds the picture unless something is pending, which the loop paints next.
    if (mNative)
        mNative->Present(area);
}

void UIWindow::NativeSizeChanged(int32_t width, int32_t height) {
    bool changed = false;
    {
        std::lock_guard viewGuard(mViewLock);
        {
            std::lock_guard guard(mFrameMutex);
            changed =
                mFrame.Width() != static_cast<float>(width) || mFrame.Height() != static_cast<float>(height);
            mFrame.right = mFrame.left + static_cast<float>(width);
            mFrame.bottom = mFrame.top + static_cast<float>(height);
        }
        if (mNative)
            GrowBackBuffer(width, height);
        EnableDrawing(false);
        // Layers that follow the window's size are laid out to it first.
        for (UILayer* layer : std::vector<UILayer*>(mLayers)) {
            if ((layer->flags & UILayer::kFlagResizedWithWindow) && layer->view != nullptr)
                layer->view->LayoutTo(static_cast<float>(width), static_cast<float>(height));
        }
        if (mRootView != nullptr)
            mRootView->LayoutTo(static_cast<float>(width), static_cast<float>(height));
        EnableDrawingQuietly();
    }
    InvalidateAll();
    if (changed && (mWindowFlags & (kFlagPostSizes | kFlagPassSizes))) {
        CxMessage message(kWindowResizedMessage);
        message.AddInt32("width", width);
        message.AddInt32("height", height);
        PostMessage(&message);
    }
}

void UIWindow::NativeMoved(int32_t x, int32_t y) {
    const CxPoint position(static_cast<float>(x), static_cast<float>(y));
    bool changed = false;
    {
        std::lock_guard guard(mFrameMutex);
        changed = mFrame.LeftTop() != position;
        mFrame.OffsetTo(position);
    }
    if (changed && (mWindowFlags & (kFlagPostMoves | kFlagPassMoves))) {
        CxMessage message(kWindowMovedMessage);
        message.AddPoint("position", position);
        PostMessage(&message);
    }
}

void UIWindow::NativeActivated(bool active) {
    if (!active)
        FinishTextEdit(0, true);
    {
        std::lock_guard guard(gActiveMutex);
        if (active && mValid.load())
            gActiveWindow = this;
        else if (!active && gActiveWindow == this)
            gActiveWindow = nullptr;
    }
    CxMessage message(kWindowActivatedMessage);
    message.AddBool("active", active);
    PostMessage(&message);
}

void UIWindow::NativeCloseRequested() {
    PostWhat(kQuitRequested);
}

void UIWindow::NativeDestroyed() {
    PostWhat(kWindowDestroyedMessage);
    NativeCloseRequested();
}

uint32 UIWindow::ModifiersOfKey(uint32 eventModifiers, uint32 keyboardNow) {
    struct Side {
        uint32 bit, left, right;
    };
    static constexpr Side kSides[] = {{kModifierShift, kModifierShiftLeft, kModifierShiftRight},
                                      {kModifierControl, kModifierControlLeft, kModifierControlRight},
                                      {kModifierAlt, kModifierAltLeft, kModifierAltRight},
                                      {kModifierOption, kModifierOptionLeft, kModifierOptionRight}};
    uint32 modifiers = keyboardNow;
    for (const Side& side : kSides) {
        if ((eventModifiers & side.bit) == 0)
            continue;
        modifiers |= side.bit;
        // Held then, gone now: say the left key, as a keyboard with one of them has it.
        if ((modifiers & (side.left | side.right)) == 0)
            modifiers |= side.left;
    }
    return modifiers;
}

void UIWindow::NativeKey(uint32_t keySym, uint32_t nativeModifiers, bool down, const std::string& text) {
    // Escape ends a drag between windows without a drop.
    if (down && mDragging.load() && KeyCodeFromKeySym(keySym) == kEscapeKeyCode) {
        mDragCancelled.store(true);
        return;
    }
    if (InputBlocked())
        return;
    // An open edit box takes the keys with the modifiers the key event carried.
    if (RouteKeyToTextEdit(keySym, nativeModifiers, down, text))
        return;
    // The keyboard's state now, with the left and right keys and the locks: a modifier key's own change
    // is in it. Keys never reach a window manager's default handling from here, so Alt+F4 is only a key.
    const uint32 keyboard = GetModifierKeys();
    if (IsModifierKeySym(keySym)) {
        CxMessage message(kModifiersChangedMessage);
        message.AddInt32("modifiers", static_cast<int32>(keyboard));
        PostMessage(&message);
        return;
    }
    PostKey(keySym, nativeModifiers, keyboard, down);
}

void UIWindow::PostKey(uint32_t keySym, uint32_t nativeModifiers, uint32 keyboard, bool down) {
    // Any other key also says which modifiers its event held, which the state may no longer show (a
    // quick Ctrl+Z read after Ctrl came up).
    const uint32 modifiers = ModifiersOfKey(nativeModifiers, keyboard);
    CxMessage message(down ? kKeyDownMessage : kKeyUpMessage);
    message.AddInt32("key", static_cast<int32>(KeyCodeFromKeySym(keySym)));
    message.AddInt32("char", static_cast<int32>(KeyCharacterFromKeySym(keySym)));
    message.AddInt32("modifiers", static_cast<int32>(modifiers));
    PostMessage(&message);
}

void UIWindow::PostKeyDown(uint32_t keySym, uint32_t nativeModifiers) {
    if (InputBlocked() || IsModifierKeySym(keySym))
        return;
    PostKey(keySym, nativeModifiers, GetModifierKeys(), true);
}

// ---- The view lock ----

bool UIWindow::MayLockViews() {
    const uint32 owner = mLockThread.load();
    if (!mValid.load() || (owner != 0 && owner != ThreadIdentity::Current())) {
        mSkippedLocks.fetch_add(1);
        return false;
    }
    return true;
}

bool UIWindow::LockViews() {
    const uint32 self = ThreadIdentity::Current();
    // The holder's nested calls are never refused, even once the window has begun to quit: refused, they
    // would leave the change it is making half done (views built for the tree and never adopted).
    if (mViewLockHolder.load() != self && !MayLockViews())
        return false;
    if (mViewLockHolder.load() != self) {
        CxLockOrder::WillWait(this, CxLockRank::kView, "ViewHier");
        if (!mViewLock.try_lock()) {
            mViewLockWaiters.fetch_add(1, std::memory_order_acq_rel);
            mViewLock.lock();
            mViewLockWaiters.fetch_sub(1, std::memory_order_acq_rel);
        }
    } else {
        mViewLock.lock();
    }
    if (mViewLockDepth++ == 0) {
        mViewLockHolder.store(self);
        CxLockOrder::Acquired(this, CxLockRank::kView, "ViewHier");
    }
    return true;
}

bool UIWindow::TryLockViews() {
    const uint32 self = ThreadIdentity::Current();
    if (mViewLockHolder.load() != self && !MayLockViews())
        return false;
    if (!mViewLock.try_lock())
        return false;
    if (mViewLockDepth++ == 0) {
        mViewLockHolder.store(self);
        CxLockOrder::Acquired(this, CxLockRank::kView, "ViewHier");
    }
    return true;
}

void UIWindow::UnlockViews() {
    // A lock taken another way (LockViewsForClosing, the mutex itself) is released without bookkeeping.
    if (mViewLockHolder.load() == ThreadIdentity::Current() && --mViewLockDepth == 0) {
        mViewLockHolder.store(0);
        CxLockOrder::Released(this);
    }
    mViewLock.unlock();
}

void UIWindow::SetLockThread(uint32 threadId) {
    mLockThread.store(threadId);
    SetLockOwner(threadId);
}

bool UIWindow::ContainsView(const UIView* view) {
    if (view == nullptr || !LockViews())
        return false;
    const bool inside = (mRootView != nullptr && mRootView->IsInSubtree(view)) || IsInLayerTree(view);
    UnlockViews();
    return inside;
}

// ---- Dragging from views ----

void UIWindow::StartDrag(const CxMessage& message, const CxBufferWindow* image, CxPoint hotPoint) {
    mDragsStarted.fetch_add(1);
    DragHandler handler;
    {
        std::lock_guard guard(mDragMutex);
        handler = mDragHandler;
    }
    if (handler) {
        handler(message, image, hotPoint);
        return;
    }
    // The dragged picture is the pointer for the whole drag.
    const bool picture = image != nullptr && image->BytesPerPixel() == 4 && image->Pixels() != nullptr &&
                         image->Width() > 0 && image->Height() > 0;
    if (picture) {
        auto cursor = std::make_shared<CursorImage>(
            CursorImage::ForDrag(reinterpret_cast<const uint32_t*>(image->Pixels()), image->Width(),
                                 image->Height(), image->Width(), int32_t(hotPoint.x), int32_t(hotPoint.y)));
        OnWindowThread([this, cursor] {
            if (mNative)
                mNative->SetImageCursor(cursor.get());
        });
    }
    RunDrag(message);
    if (picture)
        OnWindowThread([this] {
            if (mNative)
                mNative->SetImageCursor(nullptr);
        });
}

UIWindow* UIWindow::DropWindowAt(CxPoint screen) {
    std::lock_guard guard(gWindowsMutex);
    for (auto it = gWindows.rbegin(); it != gWindows.rend(); ++it) {
        UIWindow* window = *it;
        if ((window->mWindowFlags & kFlagPopup) || !window->mValid.load() || window->NativeHidden())
            continue;
        const CxRect frame = window->Frame();
        if (screen.x >= frame.left && screen.x < frame.right && screen.y >= frame.top &&
            screen.y < frame.bottom)
            return window;
    }
    return nullptr;
}

UIWindow::Hold::Hold(UIWindow* window) {
    std::lock_guard guard(gWindowsMutex);
    if (window != nullptr && std::find(gWindows.begin(), gWindows.end(), window) != gWindows.end()) {
        ++window->mHolds;
        mWindow = window;
    }
}

UIWindow::Hold::~Hold() {
    if (mWindow == nullptr)
        return;
    {
        std::lock_guard guard(gWindowsMutex);
        --mWindow->mHolds;
    }
    gHoldEnded.notify_all();
}

bool UIWindow::IsOpenWindow(const UIWindow* window) {
    std::lock_guard guard(gWindowsMutex);
    return window != nullptr && window->mValid.load() &&
           std::find(gWindows.begin(), gWindows.end(), window) != gWindows.end();
}

// The drag between the program's windows, on the mouse worker of the window it started in: the window
// under the pointer shows the drag to its views as mouse moves carrying the message; the release drops it
// there, Escape cancels it.
void UIWindow::RunDrag(const CxMessage& message) {
    const CxMessage drag(message);
    mDragCancelled.store(false);
    mDragging.store(true);
    UIWindow* over = nullptr;
    CxPoint last(-1, -1);
    const auto leave = [&] {
        // The leave is given under the view lock, waited for: a move skips a lock busy for long, but a
        // view that lost its leave would keep the preview it shows beside the drop that follows. A move
        // of its window thread reads the message under the same lock, so none sees the drag after it.
        if (over != nullptr && IsOpenWindow(over) && over->LockViews()) {
            over->SetDragMessage(&drag);
            over->ForgetLastMouse();
            over->HandleMouseMoved(-1, -1);
            over->SetDragMessage(nullptr);
            over->UnlockViews();
        }
        over = nullptr;
    };
    // Files may also be dragged out to other programs, over no window of this one.
    std::vector<std::string> files;
    if (drag.what == FourCC("_DRP")) {
        const char* file = nullptr;
        for (int32 i = 0; drag.FindString("file", &file, i) == kCxOk; ++i)
            if (file != nullptr && file[0] != '\0')
                files.emplace_back(file);
    }
    bool outside = false;
    CxPoint outsideAt(-1, -1);
    CxPoint point;
    uint32 buttons = 0;
    GetMouse(&point, &buttons);
    while (buttons != 0 && mValid.load() && !mDragCancelled.load()) {
        const CxPoint screen = ConvertToScreen(point);
        UIWindow* under = DropWindowAt(screen);
        if (under != over) {
            leave();
            over = under;
            last = CxPoint(-1, -1);
        }
        if (under == nullptr && !files.empty() &&
            (!outside || screen.x != outsideAt.x || screen.y != outsideAt.y)) {
            outside = true;
            outsideAt = screen;
            OnWindowThread([this, files, screen] {
                if (mNative)
                    mNative->DragOutMove(Whole(screen.x), Whole(screen.y), files);
            });
        } else if (under != nullptr && outside) {
            outside = false;
            OnWindowThread([this] {
                if (mNative)
                    mNative->DragOutLeave();
            });
        }
        if (over != nullptr) {
            const CxRect frame = over->Frame();
            const CxPoint client(screen.x - frame.left, screen.y - frame.top);
            over->SetDragMessage(&drag);
            if (client.x != last.x || client.y != last.y)
                over->HandleMouseMoved(int32(client.x), int32(client.y));
            last = client;
        }
        SnoozeTracking(kTrackPoll);
        GetMouse(&point, &buttons);
    }
    const bool cancelled = mDragCancelled.load() || !mValid.load();
    // The drop lands where the button was released, which the last poll may not have seen.
    CxPoint drop = last;
    if (!cancelled) {
        const CxPoint screen = ConvertToScreen(point);
        UIWindow* under = DropWindowAt(screen);
        if (under != over) {
            leave();
            over = under;
        }
        if (over != nullptr) {
            const CxRect frame = over->Frame();
            drop = CxPoint(screen.x - frame.left, screen.y - frame.top);
        }
    }
    UIWindow* target = over;
    leave();
    mDragging.store(false);
    if (outside)
        OnWindowThread([this, cancelled] {
            if (!mNative)
                return;
            if (cancelled)
                mNative->DragOutLeave();
            else
                mNative->DragOutDrop();
        });
    CxMessage dropped(drag);
    if (cancelled || target == nullptr || !IsOpenWindow(target)) {
        // Files let go over another program went there.
        if (cancelled || !outside)
            Undelivered(dropped);
        return;
    }
    target->DeliverDrop(drop, dropped);
}

void UIWindow::DeliverDrop(CxPoint point, CxMessage& message) {
    message.RemoveName("drop_point");
    message.AddPoint("drop_point", point);
    bool blocked = false;
    if (UIView* target = FindDropTarget(point, message.what, &blocked)) {
        target->MessageDropped(point, &message);
        return;
    }
    if (!blocked)
        PostMessage(&message);
    else
        Undelivered(message);
}

void UIWindow::NativeFilesDropped(int32_t x, int32_t y, const std::vector<std::string>& paths) {
    // The views the drag showed over are told it has gone before the drop lands.
    EndForeignDrag();
    if (paths.empty()) {
        // Data of a kind the program does not take; receivers may say so.
        CxMessage unknown(FourCC("UNKN"));
        DeliverDrop(CxPoint(float(x), float(y)), unknown);
        return;
    }
    CxMessage drop(FourCC("_DRP"));
    for (const std::string& path : paths) {
        // Names arrive whole; one that no file can have is left out.
        if (path.empty() || path.size() >= PATH_MAX || path.find('\0') != std::string::npos)
            continue;
        drop.AddString("file", path.c_str());
    }
    if (drop.IsEmpty())
        return;
    DeliverDrop(CxPoint(float(x), float(y)), drop);
}

namespace {

// What another program's drag or drop carries, as the views take it: a '_DRP' with a "file" per path, or
// 'UNKN' for something that is no file (or only names no file can have).
CxMessage ForeignDropMessage(const std::vector<std::string>& paths) {
    CxMessage files(FourCC("_DRP"));
    for (const std::string& path : paths) {
        // Names arrive whole; one that no file can have is left out.
        if (path.empty() || path.size() >= PATH_MAX || path.find('\0') != std::string::npos)
            continue;
        files.AddString("file", path.c_str());
    }
    return files.IsEmpty() ? CxMessage(FourCC("UNKN")) : files;
}

} // namespace

void UIWindow::NativeDragOver(int32_t x, int32_t y, const std::vector<std::string>& paths) {
    if (InputBlocked() || !LockViews())
        return;
    // Made anew at each move: a view reads the drag only inside its move, under the view lock.
    mForeignDrag = std::make_unique<CxMessage>(ForeignDropMessage(paths));
    SetDragMessage(mForeignDrag.get());
    HandleMouseMoved(x, y);
    UnlockViews();
}

void UIWindow::NativeDragLeft() {
    EndForeignDrag();
}

void UIWindow::EndForeignDrag() {
    if (!mForeignDrag || !LockViews())
        return;
    SetDragMessage(mForeignDrag.get());
    ForgetLastMouse();
    HandleMouseMoved(-1, -1);
    SetDragMessage(nullptr);
    mForeignDrag.reset();
    UnlockViews();
}

UIWindow::UndeliveredDropFunction UIWindow::SetUndeliveredDropFunction(UndeliveredDropFunction function) {
    return gUndelivered.exchange(function);
}

void UIWindow::SetDragHandler(DragHandler handler) {
    std::lock_guard guard(mDragMutex);
    mDragHandler = std::move(handler);
}

// ---- Mouse ----

UIWindow::SnoozeFunction UIWindow::SetSnoozeFunction(SnoozeFunction function) {
    return gSnooze.exchange(function != nullptr ? function : &SleepMicroseconds);
}

void UIWindow::NativeButton(int32_t x, int32_t y, int32_t button, bool down, uint32_t modifiers) {
    const uint32 bit = PressButtonBit(button);
    if (bit == 0)
        return;
    if (!down) {
        mButtonsDown &= ~bit;
        // A loop that cannot have the view lock then sees the release, not the button as last polled.
        NotePolled(x, y);
        mPolledButtons.fetch_and(~bit);
        // A press let go elsewhere was a drag, not a click: the press after it starts a click of its own.
        if (std::abs(x - mLastButtonX) > kDoubleClickDistance ||
            std::abs(y - mLastButtonY) > kDoubleClickDistance)
            mLastButton = 0;
        PostMouseRelease(x, y);
        return;
    }
    if (InputBlocked())
        return;
    mButtonsDown |= bit;
    // The press's loop may poll before it can have the view lock: it finds the button down where it was
    // pressed, not where an earlier loop last polled.
    NotePolled(x, y);
    mPolledButtons.fetch_or(bit);
    const int64 now = NowMicroseconds();
    int32 clicks = 1;
    if (button == mLastButton && now - mLastButtonTime <= kDoubleClickTime &&
        std::abs(x - mLastButtonX) <= kDoubleClickDistance &&
        std::abs(y - mLastButtonY) <= kDoubleClickDistance) {
        clicks = 2;
        // A third press starts again with a single click.
        mLastButton = 0;
    } else {
        mLastButton = button;
    }
    mLastButtonX = x;
    mLastButtonY = y;
    mLastButtonTime = now;
    // Alt is read from the keyboard by the worker.
    PostMouseButton(x, y, modifiers & (kNativeShift | kNativeControl), clicks, mButtonsDown);
}

void UIWindow::NativeMotion(int32_t x, int32_t y, uint32_t) {
    NotePolled(x, y);
    HandleMouseMoved(x, y);
}

void UIWindow::NotePolled(int32_t x, int32_t y) {
    mPolledX.store(x);
    mPolledY.store(y);
}

void UIWindow::NativeWheel(int32_t x, int32_t y, int32_t delta, uint32_t modifiers) {
    if (InputBlocked())
        return;
    HandleMouseWheel(x, y,
                     static_cast<float>(delta) * kWheelUnitsPerStep / static_cast<float>(kNativeWheelNotch),
                     modifiers & (kNativeShift | kNativeControl));
}

void UIWindow::PostMouseButton(int32 x, int32 y, uint32 modifiers, int32 clicks, uint32 buttons) {
    mWorker.Post(PressEvent{x, y, clicks, buttons, modifiers});
}

void UIWindow::PostMouseRelease(int32 x, int32 y) {
    mWorker.Post(PressEvent{x, y, -1, 0, 0});
}

bool UIWindow::KeepsPressedView(UIView* removed) {
    if (removed == nullptr)
        return false;
    std::lock_guard guard(mViewLock);
    const bool pressed =
        mPressedView != nullptr && (removed == mPressedView || removed->IsInSubtree(mPressedView));
    if (!pressed && mCompletionsRunning.load() == 0)
        return false;
    mKeptViews.push_back(removed);
    mViewsKept.store(true);
    return true;
}

void UIWindow::DeleteRemoved(UIWindow* window, UIView* removed) {
    if (window == nullptr || !window->KeepsPressedView(removed))
        delete removed;
}

void UIWindow::ReleasePressedView() {
    // Refused once the window has begun to quit: what was kept then goes with the window.
    if (!LockViews())
        return;
    mPressedView = nullptr;
    DeleteKeptViewsLocked();
    UnlockViews();
}

void UIWindow::DeleteKeptViewsLocked() {
    // Whichever of the press and the completions ends last deletes them.
    if (mPressedView != nullptr || mCompletionsRunning.load() != 0)
        return;
    std::vector<UIView*> kept;
    kept.swap(mKeptViews);
    mViewsKept.store(false);
    for (UIView* view : kept)
        delete view;
}

bool UIWindow::HoldsView(const UIView* view) {
    return view != nullptr && ((mRootView != nullptr && mRootView->IsInSubtree(view)) || IsInLayerTree(view));
}

bool UIWindow::HandleMouseDown(const PressEvent& event) {
    if (event.clicks >= 1)
        HideHelp(false);
    const CxPoint point(static_cast<float>(event.x), static_cast<float>(event.y));
    if (event.clicks < 1) {
        mLeaveReleaseQueued.store(false);
        UIView* captured = nullptr;
        if (!LockViews()) {
            mCapturedView = nullptr;
            return true;
        }
        captured = mCapturedView;
        mCapturedView = nullptr;
        if (captured != nullptr && !HoldsView(captured))
            captured = nullptr;
        mPressedView = captured;
        UnlockViews();
        if (captured != nullptr)
            captured->DispatchMouseUp(point);
        ReleasePressedView();
        return true;
    }
    if (RoutePressToTextEdit(event))
        return true;
    uint32 modifiers = event.modifiers;
    if (GetModifierKeys() & kModifierAlt)
        modifiers |= kModifierAlt;
    int32 clicks = event.clicks;
    if (std::fabs(point.x - mLastPressPoint.x) > kDoubleClickKeep ||
        std::fabs(point.y - mLastPressPoint.y) > kDoubleClickKeep)
        clicks = 1;
    mLastPressPoint = point;
    std::vector<UIView*> watchers;
    if (LockViews()) {
        watchers = mPressWatchers;
        UnlockViews();
    }
    for (UIView* watcher : watchers) {
        // Each watcher is handed the press as the pressed view is: checked under the view lock, and kept
        // until it returns should it be deleted meanwhile (a watcher before it, another thread).
        if (!LockViews())
            break;
        const bool watching =
            HoldsView(watcher) &&
            std::find(mPressWatchers.begin(), mPressWatchers.end(), watcher) != mPressWatchers.end() &&
            watcher->IsEnabled();
        if (watching)
            mPressedView = watcher;
        UnlockViews();
        if (!watching)
            continue;
        watcher->WindowMouseDown(point, event.buttons, clicks, modifiers);
        ReleasePressedView();
    }
    std::lock_guard pressGuard(mPressMutex);
    UIView* view = HitTest(point, false, true);
    if (view == nullptr || !view->IsEnabled())
        return true;
    if (!LockViews())
        return true;
    // Hit before the lock was taken again: the view may have gone since.
    if (!HoldsView(view)) {
        UnlockViews();
        return true;
    }
    mCapturedView = view;
    mPressedView = view;
    UnlockViews();
    view->DispatchMouseDown(point, event.buttons, clicks, modifiers);
    // A view must not be deleted by its own mouse-down code: if it was, the release must not reach it.
    if (!mValid.load()) {
        ReleasePressedView();
        return true;
    }
    bool stillThere = false;
    if (LockViews()) {
        stillThere = HoldsView(view);
        UnlockViews();
    }
    ReleasePressedView();
    if (!stillThere) {
        DebugOutput("-------mousedown-ban nem szabad letorolni----------------------------------\n");
        std::lock_guard guard(mViewLock);
        if (mCapturedView == view)
            mCapturedView = nullptr;
    }
    return true;
}

void UIWindow::HandleMouseMoved(int32 x, int32 y) {
    UpdateTextEditCursor(x, y);
    if (mTrackingCount.load() > 0)
        return;
    std::unique_lock viewGuard(mViewLock, std::defer_lock);
    if (!MayLockViews())
        return;
    if (!viewGuard.try_lock_for(kViewLockWait)) {
        mSkippedLocks.fetch_add(1);
        return;
    }
    if (x == mLastMouseX && y == mLastMouseY)
        return;
    mLastMouseX = x;
    mLastMouseY = y;
    NoteMoveForHelp(x, y);
    const CxPoint point(static_cast<float>(x), static_cast<float>(y));
    if (mViewUnderMouse != nullptr && !HoldsView(mViewUnderMouse))
        mViewUnderMouse = nullptr;
    const CxRect bounds = Bounds();
    const bool inside =
        point.x >= bounds.left && point.x < bounds.right && point.y >= bounds.top && point.y < bounds.bottom;
    if (!inside && mCapturedView != nullptr) {
        if (!HoldsView(mCapturedView)) {
            mCapturedView = nullptr;
        } else if (!mLeaveReleaseQueued.exchange(true)) {
            // Leaving the client area ends the press for the view. The release runs on the worker, after
            // the press, so a view's press and release never run on two threads at once.
            PostMouseRelease(x, y);
        }
    }
    CxRect near = bounds;
    near.InsetBy(-kMoveWatchMargin, -kMoveWatchMargin);
    const bool nearby =
        point.x >= near.left && point.x < near.right && point.y >= near.top && point.y < near.bottom;
    if (nearby || mViewUnderMouse != nullptr) {
        for (UIView* watcher : std::vector<UIView*>(mMoveWatchers)) {
            if (watcher->IsEnabled())
                watcher->WindowMouseMoved(point);
        }
        const CxMessage* drag = mDragMessage.load();
        UIView* view = HitTest(point, true, false);
        if (view != nullptr && view == mViewUnderMouse) {
            if (view->IsEnabled())
                view->DispatchMouseMoved(point, UIView::kTransitInside, drag);
        } else if (view != nullptr) {
            if (mViewUnderMouse != nullptr)
                mViewUnderMouse->DispatchMouseMoved(point, UIView::kTransitExited, drag);
            if (view->IsEnabled())
                view->DispatchMouseMoved(point, UIView::kTransitEntered, drag);
            mViewUnderMouse = view;
        } else if (mViewUnderMouse != nullptr) {
            UIView* left = mViewUnderMouse;
            mViewUnderMouse = nullptr;
            left->DispatchMouseMoved(point, UIView::kTransitExited, drag);
        }
    }
    mLastMoveTime.store(NowMicroseconds());
    HelpTimerShared().lastMouseMovement.store(static_cast<uint32>(MonotonicTime() / 1000));
}

void UIWindow::HandleMouseWheel(int32 x, int32 y, float delta, uint32 modifiers) {
    HideHelp(false);
    const CxPoint point(static_cast<float>(x), static_cast<float>(y));
    if (!LockViews())
        return;
    // The press rules apply: a wheel outside a pop-up that closes on outside presses closes it.
    UIView* reached = nullptr;
    UIView* view = HitTestLocked(point, false, true, &reached);
    // The press hit stops above views that take no presses (a pop-up's rows of text), on a view around
    // their page or on the layer's background: the wheel scrolls the page the pointer is over instead.
    if (reached != nullptr) {
        UIView* under = ViewAt(point, reached->Frame().LeftTop(), reached, 0, nullptr, false, false, 0);
        UIScrollView* scroller = UIScrollView::ScrollingAround(under);
        if (scroller != nullptr && scroller->IsEnabled() &&
            (view == nullptr || !view->IsEnabled() || !scroller->IsInSubtree(view)))
            view = scroller;
    }
    if (view != nullptr && view->IsEnabled()) {
        if (GetModifierKeys() & kModifierAlt)
            modifiers |= kModifierAlt;
        view->DispatchMouseWheel(point, delta, modifiers);
    }
    UnlockViews();
}

UIView* UIWindow::HitTest(CxPoint point, bool forMoves, bool forPresses) {
    if (!LockViews())
        return nullptr;
    UIView* result = HitTestLocked(point, forMoves, forPresses);
    UnlockViews();
    return result;
}

UIView* UIWindow::HitTestLocked(CxPoint point, bool forMoves, bool forPresses, UIView** reached) {
    if (reached != nullptr)
        *reached = nullptr;
    auto holds = [point](UIView* view) { return view != nullptr && view->Contains(point); };
    auto findHit = [&](UILayer* skip, UILayer*& hitLayer) -> UIView* {
        hitLayer = nullptr;
        for (auto it = mLayers.rbegin(); it != mLayers.rend(); ++it) {
            UILayer* layer = *it;
            if (layer == skip || layer->view == nullptr || !layer->TakesPartInHitTests(mLayerMask))
                continue;
            UIView* found = ViewAt(point, layer->view->Frame().LeftTop(), layer->view, 0, nullptr, forMoves,
                                   forPresses, 0);
            if (found != nullptr || holds(layer->view)) {
                hitLayer = layer;
                return found;
            }
        }
        return nullptr;
    };
    UILayer* hit = nullptr;
    UIView* view = findHit(nullptr, hit);
    // A layer the mask hides (a pop-up left open over another main tab) is not there for the press: it
    // neither swallows it nor closes on it, and waits for its part of the window to show again. Nor is
    // one fading out on its way to closing (a pop-up whose action was chosen): the press is the next one.
    const auto present = [this](const UILayer* layer) {
        return layer->ShownUnder(mLayerMask) && layer->alphaChange >= 0;
    };
    UILayer* modal = nullptr;
    for (auto it = mLayers.rbegin(); it != mLayers.rend(); ++it) {
        if (((*it)->flags & UILayer::kFlagModal) && present(*it)) {
            modal = *it;
            break;
        }
    }
    bool applyLayerRules = hit != nullptr;
    // A modal panel still fading in takes no presses yet, but a press on it is not a press outside it.
    if (forPresses && modal != nullptr && modal != hit && modal->view != nullptr && modal->alphaChange > 0 &&
        modal->alpha < UILayer::kHitAlpha && !(modal->flags & UILayer::kFlagMouseTransparent) &&
        holds(modal->view))
        return nullptr;
    if (modal != nullptr && modal != hit) {
        const uint32 flags = modal->flags;
        if (forPresses && (flags & UILayer::kFlagCloseOnPressOutside) &&
            !(flags & UILayer::kFlagReachesBelow)) {
            RemoveLayer(modal, true);
            if (!(flags & UILayer::kFlagPressGoesOn))
                return nullptr;
            // As if the pop-up had not been there.
            view = findHit(nullptr, hit);
            applyLayerRules = hit != nullptr;
        } else if (hit == nullptr || !(hit->flags & UILayer::kFlagModal)) {
            if (forPresses) {
                if (flags & UILayer::kFlagCloseOnPressOutside) {
                    // The pop-up and the run of closing modal layers directly below it close together.
                    bool closed = false;
                    std::vector<UILayer*> closing;
                    for (auto it = mLayers.rbegin(); it != mLayers.rend(); ++it) {
                        UILayer* layer = *it;
                        if (!present(layer))
                            continue;
                        const bool isModal = (layer->flags & UILayer::kFlagModal) != 0;
                        if (!isModal) {
                            if (closed)
                                break;
                            continue;
                        }
                        if (layer->flags & UILayer::kFlagCloseOnPressOutside) {
                            closing.push_back(layer);
                            if (layer == modal)
                                closed = true;
                        }
                    }
                    for (UILayer* layer : closing)
                        RemoveLayer(layer, true);
                }
                if (!(flags & UILayer::kFlagPressGoesOn))
                    return nullptr;
                view = findHit(nullptr, hit);
                applyLayerRules = hit != nullptr;
            }
        }
    }
    if (!applyLayerRules) {
        if (view != nullptr)
            return view;
        if (reached != nullptr)
            *reached = mRootView;
        return mRootView != nullptr
                   ? ViewAt(point, CxPoint(0, 0), mRootView, 0, nullptr, forMoves, forPresses, 0)
                   : nullptr;
    }
    if (reached != nullptr)
        *reached = hit->view;
    if (!forPresses)
        return view;
    if (hit->flags & UILayer::kFlagRaisedOnPress) {
        // To the top of its own band: what the higher bands show (a row's tools, a message) stays above.
        const auto band = [](const UILayer* layer) {
            return (layer->flags & UILayer::kFlagTopBand)     ? 2
                   : (layer->flags & UILayer::kFlagUpperBand) ? 1
                                                              : 0;
        };
        const auto was = std::find(mLayers.begin(), mLayers.end(), hit);
        const size_t from = size_t(was - mLayers.begin());
        mLayers.erase(was);
        const auto above = std::find_if(mLayers.begin(), mLayers.end(),
                                        [&](const UILayer* layer) { return band(layer) > band(hit); });
        const size_t to = size_t(above - mLayers.begin());
        mLayers.insert(above, hit);
        if (to != from)
            Invalidate(hit->view->Frame(), 1);
    }
    if (hit->flags & UILayer::kFlagCloseOnPressInside) {
        if (reached != nullptr)
            *reached = nullptr;
        RemoveLayer(hit, true);
        return nullptr;
    }
    // The wheel (the one test asking where the point reached) drags no layer: over a panel's background
    // it scrolls the page there.
    if (view != nullptr || (hit->flags & UILayer::kFlagModal) ||
        !(hit->flags & (UILayer::kFlagDraggedByBackground | UILayer::kFlagResizedFromCorner)) ||
        reached != nullptr)
        return view;
    DragLayer(hit);
    return nullptr;
}

void UIWindow::DragLayer(UILayer* layer) {
    // The view lock is held throughout: the window thread's painting waits and the drag paints at once.
    CxPoint position;
    uint32 buttons = 0;
    GetMouse(&position, &buttons);
    const CxPoint origin = position;
    CxPoint last = position;
    UIView* view = layer->view;
    const float startWidth = view->Frame().Width();
    const float startHeight = view->Frame().Height();
    const CxRect frame = view->Frame();
    const bool resize = (layer->flags & UILayer::kFlagResizedFromCorner) && frame.right - 16 < position.x &&
                        position.x < frame.right && frame.bottom - 16 < position.y &&
                        position.y < frame.bottom;
    mTrackingCount.fetch_add(1);
    bool cursorChanged = false;
    bool moved = false;
    if (resize) {
        SetCursorShape(3);
        cursorChanged = true;
    }
    while ((buttons & kNativePrimaryButton) && mValid.load()) {
        if (position != last) {
            if (!cursorChanged) {
                SetCursorShape(resize ? 3 : 6);
                cursorChanged = true;
            }
            if (!moved)
                view->NoticeTree(UIView::kNoticeDrag);
            moved = true;
            if (resize) {
                const CxRect before = view->Frame();
                const float width = std::clamp(position.x - origin.x + startWidth, view->minWidth,
                                               std::max(view->minWidth, view->maxWidth));
                const float height = std::clamp(position.y - origin.y + startHeight, view->minHeight,
                                                std::max(view->minHeight, view->maxHeight));
                view->LayoutTo(width, height);
                Invalidate(before | view->Frame(), 1);
            } else {
                const CxPoint topLeft = view->Frame().LeftTop();
                MoveLayerTo(layer, CxPoint(topLeft.x + position.x - last.x, topLeft.y + position.y - last.y));
            }
            last = position;
        }
        SnoozeTracking(kLayerDragPoll);
        GetMouse(&position, &buttons);
    }
    if (cursorChanged) {
        SetCursorShape(0);
        if (Context* target = view->Target()) {
            CxMessage message(kLayerMovedMessage);
            message.AddPointer("layer", layer);
            target->PostMessage(&message, true, 0);
        }
    }
    mTrackingCount.fetch_sub(1);
}

void UIWindow::GetMouse(CxPoint* point, uint32* buttons) {
    int32_t x = mLastMouseX, y = mLastMouseY;
    uint32_t down = 0;
    {
        std::unique_lock viewGuard(mViewLock, kViewLockWait);
        if (!viewGuard.owns_lock()) {
            // A lock busy for long (a slow paint) is no release: the loop goes on with the pointer and the
            // buttons as last seen, and polls again.
            mSkippedLocks.fetch_add(1);
            if (mPolledX.load() != kNoPoll) {
                x = mPolledX.load();
                y = mPolledY.load();
            }
            down = mPolledButtons.load();
        } else if (mNative) {
            mNative->QueryPointer(&x, &y, &down);
            if (mNative->ButtonsSwapped()) {
                // The physical buttons: the user's swap makes the left one secondary.
                const uint32_t physical = down;
                down = (physical & kNativeMiddleButton) | ((physical & kNativePrimaryButton) ? 0x2 : 0) |
                       ((physical & kNativeSecondaryButton) ? 0x1 : 0);
            }
            mPolledX.store(x);
            mPolledY.store(y);
            mPolledButtons.store(down);
        }
    }
    if (point != nullptr)
        *point = CxPoint(static_cast<float>(x), static_cast<float>(y));
    if (buttons != nullptr)
        *buttons = down;
}

void UIWindow::TrackMouse(const std::function<void(CxPoint)>& function, bool onlyOnChange) {
    mTrackingCount.fetch_add(1);
    CxPoint previous;
    uint32 buttons = 0;
    GetMouse(&previous, &buttons);
    while (buttons != 0 && mValid.load()) {
        CxPoint now;
        GetMouse(&now, &buttons);
        if (buttons == 0)
            break;
        if (!onlyOnChange || now.x != previous.x || now.y != previous.y)
            function(now);
        previous = now;
        PumpPendingMessages();
        SnoozeTracking(kTrackPoll);
    }
    mTrackingCount.fetch_sub(1);
}

void UIWindow::TrackMouseRepeat(const std::function<int64(CxPoint)>& function) {
    mTrackingCount.fetch_add(1);
    CxPoint point;
    uint32 buttons = 0;
    GetMouse(&point, &buttons);
    while (buttons != 0 && mValid.load()) {
        const int64 delay = function(point);
        PumpPendingMessages();
        for (int64 step = 0; step < delay / kRepeatStep && buttons != 0 && mValid.load(); ++step) {
            SnoozeTracking(kRepeatStep);
            GetMouse(&point, &buttons);
        }
        GetMouse(&point, &buttons);
    }
    mTrackingCount.fetch_sub(1);
}

bool UIWindow::IsLongPress() {
    CxPoint start;
    uint32 buttons = 0;
    GetMouse(&start, &buttons);
    if (buttons == 0)
        return false;
    for (int32 poll = 0; poll < kLongPressPolls; ++poll) {
        SnoozeTracking(kHoldPoll);
        CxPoint now;
        GetMouse(&now, &buttons);
        if (buttons == 0 || now.x != start.x || now.y != start.y || !mValid.load())
            return false;
    }
    return true;
}

bool UIWindow::IsHeldOrDragged() {
    CxPoint start;
    uint32 buttons = 0;
    GetMouse(&start, &buttons);
    if (buttons == 0)
        return false;
    for (int32 poll = 0; poll < kHeldPolls; ++poll) {
        SnoozeTracking(kHoldPoll);
        CxPoint now;
        GetMouse(&now, &buttons);
        if (now.x != start.x || now.y != start.y)
            return true;
        if (buttons == 0 || !mValid.load())
            return false;
    }
    return true;
}

void UIWindow::PumpPendingMessages() {
    if (!OnWindowThreadNow() || !mNative)
        return;
    mNative->WaitAndDispatch(-1, 0);
}

void UIWindow::AddMoveWatcher(UIView* view) {
    std::lock_guard guard(mViewLock);
    if (view != nullptr && std::find(mMoveWatchers.begin(), mMoveWatchers.end(), view) == mMoveWatchers.end())
        mMoveWatchers.push_back(view);
}

void UIWindow::AddPressWatcher(UIView* view) {
    std::lock_guard guard(mViewLock);
    if (view != nullptr &&
        std::find(mPressWatchers.begin(), mPressWatchers.end(), view) == mPressWatchers.end())
        mPressWatchers.push_back(view);
}

void UIWindow::ForgetView(UIView* view) {
    std::lock_guard guard(mViewLock);
    mMoveWatchers.erase(std::remove(mMoveWatchers.begin(), mMoveWatchers.end(), view), mMoveWatchers.end());
    mPressWatchers.erase(std::remove(mPressWatchers.begin(), mPressWatchers.end(), view),
                         mPressWatchers.end());
}

void UIWindow::ForgetMouseViewsIn(UIView* subtree) {
    if (subtree == nullptr)
        return;
    std::lock_guard guard(mViewLock);
    if ((mCapturedView != nullptr && subtree->IsInSubtree(mCapturedView)) ||
        (mViewUnderMouse != nullptr && subtree->IsInSubtree(mViewUnderMouse))) {
        mCapturedView = nullptr;
        mViewUnderMouse = nullptr;
    }
    auto inSubtree = [subtree](UIView* view) { return subtree->IsInSubtree(view); };
    mMoveWatchers.erase(std::remove_if(mMoveWatchers.begin(), mMoveWatchers.end(), inSubtree),
                        mMoveWatchers.end());
    mPressWatchers.erase(std::remove_if(mPressWatchers.begin(), mPressWatchers.end(), inSubtree),
                         mPressWatchers.end());
}

UIView* UIWindow::CapturedView() {
    std::lock_guard guard(mViewLock);
    return mCapturedView;
}

UIView* UIWindow::ViewUnderMouse() {
    std::lock_guard guard(mViewLock);
    return mViewUnderMouse;
}

// ---- In-place text edit ----

bool UIWindow::RunsTextEditCallback(uint64 serial, bool onThisThread) const {
    const uint32 self = ThreadIdentity::Current();
    for (const auto& [callbackSerial, thread] : mEditCallbacks) {
        if (callbackSerial == serial && (thread == self) == onThisThread)
            return true;
    }
    return false;
}

void UIWindow::EndTextEditCallback(uint64 serial) {
    const uint32 self = ThreadIdentity::Current();
    auto found = std::find(mEditCallbacks.begin(), mEditCallbacks.end(), std::make_pair(serial, self));
    if (found != mEditCallbacks.end())
        mEditCallbacks.erase(found);
}

uint64 UIWindow::StartTextEdit(CxRect screenRect, const char* text, TextEditCompletion completion,
                               TextEditChange change, bool border, CxFont* font, bool centred) {
    const CxRect frame = Frame();
    const CxRect rect(screenRect.left - frame.left, screenRect.top - frame.top, screenRect.right - frame.left,
                      screenRect.bottom - frame.top);
    uint32 style = UIEditBox::kStyleSingleLine | UIEditBox::kStyleSelectAll;
    if (border)
        style |= UIEditBox::kStyleBorder;
    if (centred)
        style |= UIEditBox::kStyleCentred;
    auto box = std::make_shared<UIEditBox>(rect, text, UIEditBox::kWindowCapacity, style);
    box->SetFont(font);
    uint64 serial = 0;
    for (;;) {
        {
            std::unique_lock guard(mEditMutex);
            if (mEditState == kTextEditClosing && !RunsTextEditCallback(mEditSerial, true)) {
                // Another thread is ending the edit: its completion runs first.
                mEditSignal.wait(guard, [this] { return mEditState != kTextEditClosing; });
                continue;
            }
            if (mEditState == kTextEditOpen) {
                guard.unlock();
                FinishTextEdit(0, true);
                continue;
            }
        }
        // The box joins the window under the view lock, as a layer would.
        if (!LockViews())
            return 0;
        {
            std::lock_guard guard(mEditMutex);
            // Closing here means this thread runs that edit's completion, which may start the next edit.
            if (mEditState == kTextEditNone ||
                (mEditState == kTextEditClosing && RunsTextEditCallback(mEditSerial, true))) {
                serial = ++mLastEditSerial;
                mEditSerial = serial;
                mEditState = kTextEditOpen;
                mEditBox = box;
                mEditCompletion = std::move(completion);
                mEditChange = std::move(change);
            }
        }
        UnlockViews();
        if (serial != 0)
            break;
    }
    box->RestartBlink(SystemTime());
    StartCaretBlink(serial);
    // No help pops up over the box for the rest the pointer is in now.
    CancelPendingHelp();
    Invalidate(rect, 0);
    return serial;
}

void UIWindow::StartCaretBlink(uint64 serial) {
    // Runs on the window's animation thread until that edit is no longer open.
    AddAnimation(0, [this, serial](uint64) {
        std::shared_ptr<UIEditBox> box = TextEditBox();
        if (!box || OpenTextEditSerial() != serial)
            return false;
        if (box->StepBlink(SystemTime()))
            Invalidate(box->Rect(), 0);
        return true;
    });
}

void UIWindow::UpdateTextEditCursor(int32 x, int32 y) {
    std::shared_ptr<UIEditBox> box = TextEditBox();
    const bool inside = box && box->Rect().Contains(CxPoint(static_cast<float>(x), static_cast<float>(y)));
    if (inside == mEditCursorShown.load())
        return;
    mEditCursorShown.store(inside);
    if (inside)
        SetCursor(NativeCursor::kIBeam);
    else
        RestoreCursor();
}

void UIWindow::FinishTextEdit(uint64 serial, bool accepted) {
    std::shared_ptr<UIEditBox> box;
    TextEditCompletion completion;
    uint64 closing = 0;
    {
        std::lock_guard guard(mEditMutex);
        if (mEditState != kTextEditOpen || (serial != 0 && serial != mEditSerial))
            return;
        // Marked closing before anyone is told, so nothing can end this edit a second time.
        mEditState = kTextEditClosing;
        closing = mEditSerial;
        box = std::move(mEditBox);
        completion = std::move(mEditCompletion);
        mEditChange = nullptr;
        mEditCallbacks.emplace_back(closing, ThreadIdentity::Current());
        mCompletionsRunning.fetch_add(1);
    }
    const CxString text = box->Text();
    Invalidate(box->Rect(), 0);
    box.reset();
    if (mEditCursorShown.exchange(false))
        RestoreCursor();
    if (completion)
        completion(text, accepted);
    completion = nullptr;
    {
        std::lock_guard guard(mEditMutex);
        EndTextEditCallback(closing);
        // A completion that started the next edit has left it open.
        if (mEditState == kTextEditClosing && mEditSerial == closing) {
            mEditState = kTextEditNone;
            mEditSerial = 0;
        }
    }
    mEditSignal.notify_all();
    mCompletionsRunning.fetch_sub(1);
    // What the completion, or another thread meanwhile, took out of the window goes now. Refused once the
    // window has begun to quit: then it goes with the window.
    if (mViewsKept.load() && LockViews()) {
        DeleteKeptViewsLocked();
        UnlockViews();
    }
}

void UIWindow::EndTextEdit(bool accepted) {
    FinishTextEdit(0, accepted);
}

CxString UIWindow::GetEditText() {
    std::shared_ptr<UIEditBox> box = TextEditBox();
    return box ? box->Text() : CxString();
}

int32 UIWindow::TextEditState() {
    std::lock_guard guard(mEditMutex);
    return mEditState;
}

uint64 UIWindow::OpenTextEditSerial() {
    std::lock_guard guard(mEditMutex);
    return mEditState == kTextEditOpen ? mEditSerial : 0;
}

uint64 UIWindow::ChangingTextEditSerial() {
    std::lock_guard guard(mEditMutex);
    const uint32 self = ThreadIdentity::Current();
    for (const auto& [serial, thread] : mEditCallbacks) {
        if (thread == self && serial == mEditSerial && mEditState == kTextEditOpen)
            return serial;
    }
    return 0;
}

std::shared_ptr<UIEditBox> UIWindow::TextEditBox() {
    std::lock_guard guard(mEditMutex);
    return mEditState == kTextEditOpen ? mEditBox : nullptr;
}

void UIWindow::AbandonTextEdit(uint64 serial) {
    if (serial == 0)
        return;
    std::shared_ptr<UIEditBox> box;
    {
        std::unique_lock guard(mEditMutex);
        if (mEditState == kTextEditOpen && mEditSerial == serial) {
            box = std::move(mEditBox);
            mEditCompletion = nullptr;
            mEditChange = nullptr;
            mEditState = kTextEditNone;
            mEditSerial = 0;
        }
        // A callback of the edit on another thread may still use its owner.
        mEditSignal.wait(guard, [this, serial] { return !RunsTextEditCallback(serial, false); });
    }
    mEditSignal.notify_all();
    if (box)
        Invalidate(box->Rect(), 0);
}

void UIWindow::ReportTextEditChange(uint64 serial, const std::shared_ptr<UIEditBox>& box, uint8 character) {
    TextEditChange change;
    {
        std::lock_guard guard(mEditMutex);
        if (mEditState != kTextEditOpen || mEditSerial != serial || !mEditChange)
            return;
        change = mEditChange;
        mEditCallbacks.emplace_back(serial, ThreadIdentity::Current());
    }
    change(box->Text(), character);
    change = nullptr;
    {
        std::lock_guard guard(mEditMutex);
        EndTextEditCallback(serial);
    }
    mEditSignal.notify_all();
}

bool UIWindow::RouteKeyToTextEdit(uint32 keySym, uint32 modifiers, bool down, const std::string& text) {
    std::shared_ptr<UIEditBox> box;
    uint64 serial = 0;
    {
        std::lock_guard guard(mEditMutex);
        if (mEditState != kTextEditOpen)
            return false;
        box = mEditBox;
        serial = mEditSerial;
    }
    // Modifier changes still reach the looper; every other key belongs to the box.
    if (IsModifierKeySym(keySym))
        return false;
    if (!down)
        return true;
    const UIEditBox::KeyResult result = box->HandleKey(KeyCodeFromKeySym(keySym), modifiers, text);
    box->RestartBlink(SystemTime());
    Invalidate(box->Rect(), 0);
    switch (result.action) {
    case UIEditBox::KeyAction::kEnter:
        mEditEndedByEnter.store(true);
        FinishTextEdit(serial, true);
        mEditEndedByEnter.store(false);
        break;
    case UIEditBox::KeyAction::kEscape:
        FinishTextEdit(serial, false);
        break;
    case UIEditBox::KeyAction::kCharacter:
        ReportTextEditChange(serial, box, result.character);
        break;
    case UIEditBox::KeyAction::kNone:
        break;
    }
    return true;
}

bool UIWindow::RoutePressToTextEdit(const PressEvent& event) {
    std::shared_ptr<UIEditBox> box;
    uint64 serial = 0;
    {
        std::lock_guard guard(mEditMutex);
        if (mEditState != kTextEditOpen)
            return false;
        box = mEditBox;
        serial = mEditSerial;
    }
    const CxPoint point(static_cast<float>(event.x), static_cast<float>(event.y));
    if (!box->Rect().Contains(point)) {
        // A press elsewhere takes the focus from the box: the edit ends accepted before the press goes on
        // to its view, so a field pressed next starts from its own text.
        FinishTextEdit(serial, true);
        return false;
    }
    if (event.buttons & 0x4) {
        // The middle button pastes the primary selection where it is pressed.
        std::string pasted;
        if (UIClipboard::PasteText(Clipboard::Selection::kPrimary, &pasted)) {
            box->Press(point, 1, false);
            box->InsertText(pasted.data(), pasted.size());
            Invalidate(box->Rect(), 0);
            OnWindowThread([this, serial, box] { ReportTextEditChange(serial, box, 0); });
        }
        return true;
    }
    box->Press(point, event.clicks, (event.modifiers & kNativeShift) != 0);
    Invalidate(box->Rect(), 0);
    TrackMouse(
        [this, &box](CxPoint now) {
            box->DragTo(now);
            Invalidate(box->Rect(), 0);
        },
        true);
    const std::string selected = box->SelectedText();
    if (!selected.empty())
        UIClipboard::CopyText(Clipboard::Selection::kPrimary, selected);
    return true;
}

void UIWindow::DrawTextEdit(CxBufferWindow& target, CxRect area) {
    std::shared_ptr<UIEditBox> box = TextEditBox();
    if (box)
        box->Draw(target, area);
}

// ---- Menu windows ----

void UIWindow::GrabInput(bool grab) {
    OnWindowThread([this, grab] {
        if (mNative)
            mNative->GrabInput(grab);
    });
}

bool UIWindow::HoldsInputGrab() {
    std::unique_lock viewGuard(mViewLock, kViewLockWait);
    return viewGuard.owns_lock() && mNative && mNative->HoldsInputGrab();
}

// ---- Animations ----

UIAnimation* UIWindow::AddAnimation(uint32 duration, UIAnimation::Function function) {
    auto entry = std::make_unique<UIAnimation>();
    entry->function = std::move(function);
    return mAnimator.AddStartingNow(std::move(entry), duration);
}

UIAnimation* UIWindow::AddAnimationCall(UIAnimation::StepFunction step, uint32 duration, void* cookie) {
    auto entry = std::make_unique<UIAnimation>();
    entry->step = step;
    entry->cookie = cookie;
    return mAnimator.AddStartingNow(std::move(entry), duration);
}

UIAnimation* UIWindow::AddAnimationAt(UIAnimation::StepFunction step, uint64 start, uint64 duration,
                                      void* cookie) {
    auto entry = std::make_unique<UIAnimation>();
    entry->step = step;
    entry->cookie = cookie;
    return mAnimator.Add(std::move(entry), start, duration);
}

void UIWindow::RemoveAnimation(UIAnimation* entry) {
    mAnimator.Remove(entry);
}

void UIWindow::StepAnimations() {
    mAnimator.Step();
}

void UIWindow::StopAnimationThread() {
    mAnimator.Stop();
}

// ---- Relayout requests and size limits ----

void UIWindow::RequestRootRelayout(int32 mode, CxPoint size) {
    {
        std::lock_guard guard(mFrameMutex);
        // A request for a given size wins over one at the current size.
        if (!mRootRelayoutPending.load() || mode != 0) {
            mRootRelayoutMode = mode;
            mRootRelayoutSize = size;
        }
        mRootRelayoutPending.store(true);
    }
    std::lock_guard guard(mThreadMutex);
    if (mWindowQueue != nullptr && !OnWindowThreadNow())
        mWindowQueue->Wake();
}

void UIWindow::RequestLayerRelayout(UILayer* layer, UIView* view) {
    if (layer == nullptr || !LockViews())
        return;
    layer->relayoutRequested = true;
    layer->relayoutView = view;
    mLayerRelayoutPending.store(true);
    UnlockViews();
    std::lock_guard guard(mThreadMutex);
    if (mWindowQueue != nullptr && !OnWindowThreadNow())
        mWindowQueue->Wake();
}

void UIWindow::DoPendingLayout() {
    if (!RelayoutPending() || !LockViews())
        return;
    if (mLayerRelayoutPending.exchange(false)) {
        for (UILayer* layer : mLayers) {
            if (!layer->relayoutRequested || layer->view == nullptr)
                continue;
            layer->relayoutRequested = false;
            const CxRect before = layer->view->Frame();
            layer->view->LayoutTo(before.Width(), before.Height());
            const CxRect after = layer->view->Frame();
            Invalidate(before | after, 0);
        }
    }
    if (!mRootRelayoutPending.load()) {
        UnlockViews();
        return;
    }
    int32 mode = 0;
    CxPoint size;
    {
        std::lock_guard guard(mFrameMutex);
        mode = mRootRelayoutMode;
        size = mRootRelayoutSize;
        mRootRelayoutPending.store(false);
    }
    if (mRootView != nullptr) {
        const CxRect bounds = Bounds();
        if (mode == 2)
            mRootView->LayoutTo(size.x, size.y);
        else
            mRootView->LayoutTo(bounds.Width(), bounds.Height());
        Invalidate(bounds, 0);
    }
    UnlockViews();
}

void UIWindow::GetSizeLimits(float* minWidth, float* maxWidth, float* minHeight, float* maxHeight) const {
    std::lock_guard guard(mFrameMutex);
    if (minWidth != nullptr)
        *minWidth = mLimits[0];
    if (maxWidth != nullptr)
        *maxWidth = mLimits[1];
    if (minHeight != nullptr)
        *minHeight = mLimits[2];
    if (maxHeight != nullptr)
        *maxHeight = mLimits[3];
}

void UIWindow::SnoozeTracking(int64 microseconds) {
    ::SnoozeTracking(microseconds);
}

// ---- Pop-up help ----

void UIWindow::RequestHelp() {
    std::lock_guard guard(mThreadMutex);
    // Queued only: the help timer calls this while the active window is held for it.
    if (mWindowQueue == nullptr)
        return;
    mCalls.push_back([this] { HandleHelpRequest(); });
    mWindowQueue->Post({kWindowCallsItem, 0, 0});
}
