#include "Duolith/Windows/UIWindow.h"

#include "Duolith/Views/UIView.h"

#include <mutex>

namespace {

std::mutex gShowHookMutex;
UIWindow::ShowHook gShowHook;

} // namespace

UIWindow::UIWindow(const CxRect& frame, const char* name, const char* title, uint32 windowKind,
                   uint32 windowFlags, uint64 value)
    : CxLooper(name), mFrame(frame), mTitle(title), mWindowKind(windowKind), mWindowFlags(windowFlags),
      mValue(value) {}

UIWindow::~UIWindow() {
    // No delivery may run while the view tree goes away.
    StopThread();
    delete mRootView;
}

void UIWindow::Quit() {
    Hide();
    CxLooper::Quit();
}

void UIWindow::Show() {
    if (!IsStarted())
        Run();
    mShown.store(true);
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
}

void UIWindow::SetRootView(UIView* root, int32, int32, int32) {
    if (root == mRootView)
        return;
    delete mRootView;
    mRootView = root;
    if (root == nullptr)
        return;
    root->MoveTo(CxPoint(0, 0), false);
    root->AttachToWindow(this);
    root->CalcSizes();
    float width = 0, height = 0;
    root->GetPreferredSize(&width, &height);
    root->ResizeTo(width, height, false);
    std::lock_guard guard(mFrameMutex);
    mFrame.right = mFrame.left + width;
    mFrame.bottom = mFrame.top + height;
}

void UIWindow::MoveTo(const CxPoint& point) {
    std::lock_guard guard(mFrameMutex);
    mFrame.OffsetTo(point);
}

void UIWindow::Activate() {
    mActivations.fetch_add(1);
}

CxRect UIWindow::Frame() const {
    std::lock_guard guard(mFrameMutex);
    return mFrame;
}

UIWindow::ShowHook UIWindow::SetShowHook(ShowHook hook) {
    std::lock_guard guard(gShowHookMutex);
    ShowHook previous = std::move(gShowHook);
    gShowHook = std::move(hook);
    return previous;
}
