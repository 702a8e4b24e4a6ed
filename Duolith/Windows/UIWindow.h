#pragma once
// A window: a looper named after the window that holds a view tree. Until the window system exists no
// native window stands behind it; the window keeps its frame, visibility and activation in memory, and
// tests watch windows appear through the show hook.

#include "CORVEX/ApplicationKit/CxLooper.h"
#include "CORVEX/UtilityKit/CxPoint.h"
#include "CORVEX/UtilityKit/CxRect.h"
#include "CORVEX/UtilityKit/CxString.h"

#include <atomic>
#include <functional>

class UIView;

class UIWindow : public CxLooper {
public:
    // Called on the showing thread each time a window is shown, before Show returns.
    using ShowHook = std::function<void(UIWindow*)>;

    // The frame is the client area in screen coordinates. With window flags 0 a close request reaches the
    // window's '_QRQ' handlers unchanged.
    UIWindow(const CxRect& frame, const char* name, const char* title, uint32 windowKind, uint32 windowFlags,
             uint64 value);
    // Deletes the view tree.
    ~UIWindow() override;

    // Hides the window, then ends the looper, which deletes the window. Called once per window.
    void Quit() override;
    // Runs the looper when it is not running yet and shows the window.
    virtual void Show();
    virtual void Hide();

    // Replaces (and deletes) the root view, places the new one at (0, 0), attaches the tree, computes
    // its sizes and gives window and root the root's preferred size. The further arguments are kept for
    // callers that pass them (0, 1, 0).
    void SetRootView(UIView* root, int32 reserved1 = 0, int32 reserved2 = 1, int32 reserved3 = 0);
    UIView* RootView() const { return mRootView; }
    // Moves the client area's top-left corner to the screen point.
    void MoveTo(const CxPoint& point);
    // Brings the window to the foreground.
    void Activate();

    CxRect Frame() const;
    const char* Title() const { return mTitle.Text(); }
    uint32 WindowKind() const { return mWindowKind; }
    uint32 WindowFlags() const { return mWindowFlags; }
    bool IsHidden() const { return !mShown.load(); }
    // How often the window was brought to the foreground.
    int32 ActivationCount() const { return mActivations.load(); }

    // Installs the hook (an empty function removes it); returns the previous one.
    static ShowHook SetShowHook(ShowHook hook);

private:
    mutable std::mutex mFrameMutex;
    CxRect mFrame;
    CxString mTitle;
    uint32 mWindowKind;
    uint32 mWindowFlags;
    uint64 mValue;
    UIView* mRootView = nullptr;
    std::atomic<bool> mShown{false};
    std::atomic<int32> mActivations{0};
};
