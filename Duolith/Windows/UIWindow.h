#pragma once
// A window: a looper named after the window that holds a view tree, and, once shown, a window thread of
// its own that owns the native window (on the X display, or in memory for the headless system), its
// back-buffer and the drawing target over it. The view tree is drawn into the back-buffer and the dirty
// rectangles are presented. Without any window system the window keeps its frame, visibility and
// activation in memory only.
//
// The view tree is guarded by the view lock: the looper's handlers, the window thread's layout and
// painting take it. Drawing that cannot get the lock in time is skipped and counted.

#include "CORVEX/ApplicationKit/CxLooper.h"
#include "CORVEX/UtilityKit/CxPoint.h"
#include "CORVEX/UtilityKit/CxRect.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "Platform/NativeWindow.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class CxBufferWindow;
class ThreadQueue;
class UIView;

class UIWindow : public CxLooper, private NativeWindowEvents {
public:
    // Called on the showing thread each time a window is shown, before Show returns.
    using ShowHook = std::function<void(UIWindow*)>;

    // Menus, dialogs and panels of our own: the back-buffer only covers the client area plus a margin.
    static constexpr uint32 kFlagSmallBackBuffer = 0x100000;
    // Unless small, a back-buffer covers at least this much, so that most resizes need no new one.
    static constexpr int32 kBackBufferMinimumWidth = 1920;
    static constexpr int32 kBackBufferMinimumHeight = 1408;
    static constexpr int32 kBackBufferMargin = 128;

    // The frame is the client area in screen coordinates. With window flags 0 a close request reaches the
    // window's '_QRQ' handlers unchanged.
    UIWindow(const CxRect& frame, const char* name, const char* title, uint32 windowKind, uint32 windowFlags,
             uint64 value);
    // Ends the window thread and deletes the view tree.
    ~UIWindow() override;

    // Hides the window, ends its window thread, then ends the looper, which deletes the window. Called
    // once per window.
    void Quit() override;
    // Runs the looper when it is not running yet, opens the native window on its own thread when a window
    // system exists, and shows the window.
    virtual void Show();
    virtual void Hide();

    // Replaces (and deletes) the root view, places the new one at (0, 0), attaches the tree, computes
    // its sizes and gives window and root the root's preferred size. The further arguments are kept for
    // callers that pass them (0, 1, 0).
    void SetRootView(UIView* root, int32 reserved1 = 0, int32 reserved2 = 1, int32 reserved3 = 0);
    UIView* RootView() const { return mRootView; }

    // Window operations; any thread may call them.
    // Moves the client area's top-left corner to the screen point.
    void MoveTo(const CxPoint& point);
    // Gives the client area that size; the root view is laid out again.
    void ResizeTo(float width, float height);
    void SetTitle(const char* title);
    void SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight);
    // Brings the window to the foreground.
    void Activate();

    // Painting. Mode 0 or below collects the area for the next paint; above 0 paints it now when called
    // on the window thread (elsewhere it is collected like mode 0).
    void Invalidate(CxRect rect, int32 mode);
    void InvalidateAll();
    // Has the window thread paint what is pending and waits for it (at most a few seconds). False without
    // a window thread or when the paint did not happen in time.
    bool UpdateNow();
    // Drawing happens only while the drawing counter is 0 or more; false lowers it, true raises it and
    // repaints everything, EnableDrawingQuietly raises it without a repaint.
    void EnableDrawing(bool enable);
    void EnableDrawingQuietly();
    // Draws the pending area joined with rect into the back-buffer; the caller holds the view lock.
    void RenderArea(CxRect rect);

    CxRect Frame() const;
    // The client area in client coordinates: (0, 0, width, height).
    CxRect Bounds() const;
    const char* Title() const;
    uint32 WindowKind() const { return mWindowKind; }
    uint32 WindowFlags() const { return mWindowFlags; }
    bool IsHidden() const { return !mShown.load(); }
    // How often the window was brought to the foreground.
    int32 ActivationCount() const { return mActivations.load(); }

    // The back-buffer's allocated size (0 before the window thread made one).
    int32 AllocatedWidth() const { return mAllocatedWidth.load(); }
    int32 AllocatedHeight() const { return mAllocatedHeight.load(); }
    // The drawing target over the back-buffer; read it under the view lock or after UpdateNow.
    const CxBufferWindow* BackBuffer() const { return mBackBuffer.get(); }
    // The native window while the window thread runs (tests look at the headless one through it).
    NativeWindow* Native() const { return mNative.get(); }
    // Drawing skipped because the view lock could not be had in time.
    int32 SkippedDrawings() const { return mSkippedDrawings.load(); }
    // The view lock, for code that changes the tree from outside the looper.
    std::recursive_timed_mutex& ViewLock() { return mViewLock; }

    // Installs the hook (an empty function removes it); returns the previous one.
    static ShowHook SetShowHook(ShowHook hook);
    // Window threads running in the process.
    static int32 RunningWindowThreads();

private:
    void StartWindowThread();
    void StopWindowThread();
    void WindowThreadMain();
    // Runs the call on the window thread (at once when there is none or this is it).
    void OnWindowThread(std::function<void()> call);
    void GrowBackBuffer(int32 width, int32 height);
    void PaintPending();
    bool OnWindowThreadNow() const;

    void NativePaint(const NativeRect& area) override;
    void NativeSizeChanged(int32_t width, int32_t height) override;
    void NativeMoved(int32_t x, int32_t y) override;
    void NativeActivated(bool active) override;
    void NativeCloseRequested() override;

    mutable std::mutex mFrameMutex;
    CxRect mFrame;
    CxString mTitle;
    float mLimits[4] = {1, 16384, 1, 16384};
    uint32 mWindowKind;
    uint32 mWindowFlags;
    uint64 mValue;
    UIView* mRootView = nullptr;
    std::atomic<bool> mShown{false};
    std::atomic<int32> mActivations{0};

    std::recursive_timed_mutex mViewLock;
    std::unique_ptr<NativeWindow> mNative;
    std::unique_ptr<CxBufferWindow> mBackBuffer;
    std::atomic<int32> mAllocatedWidth{0};
    std::atomic<int32> mAllocatedHeight{0};
    CxRect mDirtyArea = CxRect(0, 0, -1, -1);
    bool mRepaintPending = false;
    std::atomic<int32> mDrawingCounter{0};
    std::atomic<int32> mSkippedDrawings{0};

    std::thread mWindowThread;
    std::atomic<uint32> mWindowThreadId{0};
    std::mutex mThreadMutex;
    std::condition_variable mThreadChanged;
    ThreadQueue* mWindowQueue = nullptr; // guarded by mThreadMutex
    bool mThreadReady = false;
    std::deque<std::function<void()>> mCalls; // guarded by mThreadMutex
    uint64 mPaintRequests = 0;                // guarded by mThreadMutex
    uint64 mPaintsDone = 0;                   // guarded by mThreadMutex
};
