// The window's pop-up help: the help timer's request handled on the window thread, the help label and
// the help pop-up, and the movements, presses and wheel turns that take the help away.
#include "Duolith/HelpTimer.h"
#include "Duolith/Views/UIView.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/HelpPopup.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIWindow.h"

namespace {

constexpr uint32 kModeLabel = 1;
constexpr uint32 kModePopup = 2;
constexpr float kPopupOffset = 16;

} // namespace

void UIWindow::SetHelpMode(uint32 mode, void* parameter, UITextView* label) {
    std::lock_guard guard(mViewLock);
    mHelpMode = mode;
    mHelpParameter = parameter;
    mHelpLabel = label;
}

void UIWindow::EnableHelp(bool enable) {
    if (enable) {
        mHelpEnableCount.fetch_add(1);
        return;
    }
    if (mHelpEnableCount.fetch_sub(1) - 1 < 0 && mHelpShowing.load())
        HideHelp(false);
}

void UIWindow::ShowHelp(const char* text, CxPoint point) {
    if (mHelpEnableCount.load() < 0 || !LockViews())
        return;
    if (mHelpMode == kModeLabel) {
        if (mHelpLabel != nullptr)
            mHelpLabel->SetText(text, true);
    } else if (mHelpMode == kModePopup && mHelpPopup == nullptr) {
        mHelpPoint = point;
        mHelpPopup = new HelpPopup(this, CxPoint(point.x + kPopupOffset, point.y + kPopupOffset), text);
    }
    mHelpShowing.store(true);
    UnlockViews();
}

void UIWindow::HideHelp(bool immediately) {
    if (!mHelpShowing.load() || !LockViewsForClosing())
        return;
    if (mHelpShowing.load()) {
        if (mHelpPopup != nullptr) {
            HelpPopup* popup = mHelpPopup;
            mHelpPopup = nullptr;
            popup->Close(immediately);
            delete popup;
        }
        mHelpShowing.store(false);
    }
    UnlockViews();
}

void UIWindow::ForgetHelpPopup() {
    std::lock_guard guard(mViewLock);
    delete mHelpPopup;
    mHelpPopup = nullptr;
    mHelpShowing.store(false);
}

UIView* UIWindow::HelpViewAt(CxPoint point) {
    bool inside = false;
    int32 layer = -1, modal = -1;
    if (UIView* found = HelpViewInLayers(point, &inside, &layer, &modal))
        return found;
    if (inside || layer >= 0)
        return nullptr;
    // A modal layer keeps the help of what lies below unless it lets the pointer reach it.
    if (UILayer* blocking = LayerAt(modal)) {
        const bool reaches = (blocking->flags & UILayer::kFlagReachesBelow) != 0;
        if (!reaches || (blocking->view != nullptr && blocking->view->Contains(point)))
            return nullptr;
    }
    UIView* found = nullptr;
    int32 depth = -1;
    if (mRootView != nullptr && !mRootView->IsHidden())
        DeepestHelpView(mRootView, point, 0, found, depth);
    return found;
}

const UIView* UIWindow::LastHelpView() {
    std::lock_guard guard(mViewLock);
    return mLastHelpView;
}

void UIWindow::ForgetHelpView(const UIView* view) {
    std::lock_guard guard(mViewLock);
    if (mLastHelpView == view)
        mLastHelpView = nullptr;
}

void UIWindow::HandleHelpRequest() {
    CxPoint point;
    GetMouse(&point, nullptr);
    // Help would cover the text being typed; the edit state is read before the view lock is taken.
    if (ActiveWindow() != this || TextEditState() != kTextEditNone || !LockViews())
        return;
    UIView* view = HelpViewAt(point);
    if (view != nullptr && (view->Flags() & UIView::kFlagHasHelp) && !view->IsHidden() &&
        view != mLastHelpView) {
        // The view counts as asked even when it then has nothing to say.
        mLastHelpView = view;
        view->HelpRequested(point);
        const char* text = view->HelpText();
        if (text != nullptr && text[0] != 0)
            ShowHelp(text, point);
    }
    UnlockViews();
}

void UIWindow::NoteMoveForHelp(int32 x, int32 y) {
    NoteHelpMouseMovement();
    if (!mHelpShowing.load())
        return;
    bool away = false;
    {
        std::lock_guard guard(mViewLock);
        away = float(x) != mHelpPoint.x || float(y) != mHelpPoint.y;
    }
    if (away)
        HideHelp(false);
}
