#include "Duolith/Windows/UIWindow.h"

#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "Duolith/Views/UIView.h"
#include "Platform/ThreadIdentity.h"
#include "Platform/ThreadQueue.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

std::mutex gShowHookMutex;
UIWindow::ShowHook gShowHook;
std::atomic<int32> gRunningWindowThreads{0};

// Items of a window thread's queue, above the framework's own codes.
constexpr uint32 kWindowCallsItem = 0x8001;
constexpr uint32 kWindowPaintItem = 0x8002;

// How long drawing waits for the view lock before it gives up (and counts the skip).
constexpr auto kViewLockWait = std::chrono::milliseconds(250);
// How long UpdateNow waits for the window thread.
constexpr auto kUpdateWait = std::chrono::seconds(10);

constexpr const char* kAllocationFailedText =
    "Window bitmap allocation failed.\nProgram will quit.\nPlease contact us about this problem.";

int32 Whole(float value) {
    return static_cast<int32>(std::floor(value));
}

} // namespace

UIWindow::UIWindow(const CxRect& frame, const char* name, const char* title, uint32 windowKind,
                   uint32 windowFlags, uint64 value)
    : CxLooper(name), mFrame(frame), mTitle(title), mWindowKind(windowKind), mWindowFlags(windowFlags),
      mValue(value) {}

UIWindow::~UIWindow() {
    StopWindowThread();
    // No delivery may run while the view tree goes away.
    StopThread();
    delete mRootView;
}

void UIWindow::Quit() {
    Hide();
    StopWindowThread();
    CxLooper::Quit();
}

void UIWindow::Show() {
    if (!IsStarted())
        Run();
    StartWindowThread();
    mShown.store(true);
    OnWindowThread([this] {
        if (mNative)
            mNative->Show(true);
    });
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
    float width = 0, height = 0;
    {
        std::lock_guard viewGuard(mViewLock);
        if (root == mRootView)
            return;
        delete mRootView;
        mRootView = root;
        if (root == nullptr)
            return;
        root->MoveTo(CxPoint(0, 0), false);
        root->AttachToWindow(this);
        root->CalcSizes();
        root->GetPreferredSize(&width, &height);
        root->ResizeTo(width, height, false);
        root->Layout(width, height);
        std::lock_guard guard(mFrameMutex);
        mFrame.right = mFrame.left + width;
        mFrame.bottom = mFrame.top + height;
    }
    OnWindowThread([this, width, height] {
        if (mNative)
            mNative->Resize(Whole(width), Whole(height));
    });
    InvalidateAll();
}

void UIWindow::MoveTo(const CxPoint& point) {
    {
        std::lock_guard guard(mFrameMutex);
        mFrame.OffsetTo(point);
    }
    OnWindowThread([this, point] {
        if (mNative)
            mNative->Move(Whole(point.x), Whole(point.y));
    });
}

void UIWindow::ResizeTo(float width, float height) {
    OnWindowThread([this, width, height] {
        if (mNative)
            mNative->Resize(Whole(width), Whole(height));
        else
            NativeSizeChanged(Whole(width), Whole(height));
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

const char* UIWindow::Title() const {
    std::lock_guard guard(mFrameMutex);
    return mTitle.Text();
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

void UIWindow::StartWindowThread() {
    if (CurrentWindowSystem() == WindowSystemKind::kNone)
        return;
    std::unique_lock guard(mThreadMutex);
    if (mWindowThread.joinable())
        return;
    mThreadReady = false;
    mWindowThread = std::thread([this] { WindowThreadMain(); });
    // The window exists (or failed to) before Show goes on, so requests find it.
    mThreadChanged.wait(guard, [this] { return mThreadReady; });
}

void UIWindow::StopWindowThread() {
    std::thread ending;
    {
        std::lock_guard guard(mThreadMutex);
        if (!mWindowThread.joinable())
            return;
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
        if (mWindowQueue != nullptr) {
            mCalls.push_back(std::move(call));
            mWindowQueue->Post({kWindowCallsItem, 0, 0});
            return;
        }
    }
    call();
}

void UIWindow::WindowThreadMain() {
    gRunningWindowThreads.fetch_add(1);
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
    }
    const bool opened = native != nullptr && native->Open(spec, this);
    {
        std::lock_guard viewGuard(mViewLock);
        if (opened) {
            mNative = std::move(native);
            GrowBackBuffer(spec.frame.width, spec.frame.height);
        }
    }
    {
        std::lock_guard guard(mThreadMutex);
        mWindowQueue = opened ? &queue : nullptr;
        mThreadReady = true;
    }
    mThreadChanged.notify_all();

    bool running = opened;
    while (running) {
        mNative->WaitAndDispatch(queue.WaitDescriptor(), -1);
        ThreadQueueItem item;
        while (running && queue.Get(item, 0)) {
            if (item.message == ThreadQueue::kQuit) {
                running = false;
            } else if (item.message == kWindowCallsItem) {
                std::deque<std::function<void()>> calls;
                {
                    std::lock_guard guard(mThreadMutex);
                    calls.swap(mCalls);
                }
                for (auto& call : calls)
                    call();
            } else if (item.message == kWindowPaintItem) {
                PaintPending();
                {
                    std::lock_guard guard(mThreadMutex);
                    mPaintsDone = std::max(mPaintsDone, item.wParam);
                }
                mThreadChanged.notify_all();
            }
        }
        if (running)
            PaintPending();
    }

    {
        std::lock_guard guard(mThreadMutex);
        mWindowQueue = nullptr;
        mCalls.clear();
        mPaintsDone = mPaintRequests;
    }
    mThreadChanged.notify_all();
    {
        std::lock_guard viewGuard(mViewLock);
        mBackBuffer.reset();
        mAllocatedWidth.store(0);
        mAllocatedHeight.store(0);
        if (mNative)
            mNative->Close();
        mNative.reset();
    }
    mWindowThreadId.store(0);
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
    if (mode > 0 && OnWindowThreadNow() && mNative && mBackBuffer) {
        RenderArea(rect);
        mNative->Present(
            NativeRect{Whole(rect.left), Whole(rect.top), Whole(rect.Width()), Whole(rect.Height())});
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
    std::unique_lock guard(mThreadMutex);
    if (mWindowQueue == nullptr)
        return false;
    const uint64 request = ++mPaintRequests;
    mWindowQueue->Post({kWindowPaintItem, request, 0});
    return mThreadChanged.wait_for(guard, kUpdateWait, [&] { return mPaintsDone >= request; });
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
    mDrawingCounter.fetch_add(1);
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
    mBackBuffer->clip = saved;
}

void UIWindow::PaintPending() {
    if (!mNative || mDrawingCounter.load() < 0)
        return;
    std::unique_lock viewGuard(mViewLock, kViewLockWait);
    if (!viewGuard.owns_lock()) {
        mSkippedDrawings.fetch_add(1);
        return;
    }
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
    {
        std::lock_guard viewGuard(mViewLock);
        {
            std::lock_guard guard(mFrameMutex);
            mFrame.right = mFrame.left + static_cast<float>(width);
            mFrame.bottom = mFrame.top + static_cast<float>(height);
        }
        if (mNative)
            GrowBackBuffer(width, height);
        if (mRootView != nullptr) {
            EnableDrawing(false);
            mRootView->LayoutTo(static_cast<float>(width), static_cast<float>(height));
            EnableDrawingQuietly();
        }
    }
    InvalidateAll();
}

void UIWindow::NativeMoved(int32_t x, int32_t y) {
    std::lock_guard guard(mFrameMutex);
    mFrame.OffsetTo(CxPoint(static_cast<float>(x), static_cast<float>(y)));
}

void UIWindow::NativeActivated(bool) {}

void UIWindow::NativeCloseRequested() {
    PostWhat(kQuitRequested);
}
