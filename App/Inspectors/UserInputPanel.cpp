/*
 * Builds a small docked panel around the caller's content and runs it through its message hook.
 * The callback is parked in the panel's own collection, where the hook finds it when a button
 * message arrives, removes it, calls it and asks the panel to close. Deletion waits for the closed
 * message that follows, so a caller must not keep the returned pointer past that point.
 */
#include "App/Inspectors/UserInputPanel.h"

#include "App/Inspectors/UIInspector.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/ApplicationKit/DataItem.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Views/UIView.h"
#include "Duolith/Widgets/UIBackgroundView.h"
#include "Duolith/Widgets/UITextControlWin32.h"
#include "Duolith/Windows/UIWindow.h"

#include <cmath>

namespace {

constexpr const char* kCallbackItem = "callback";

// The press goes to the inspector itself, so it arrives in UserInputMessageHook, with "which"
// telling the buttons apart.
UIControl* PanelButton(UIInspector* inspector, const char* label, int32 which) {
    CxMessage press(UserInput::kButton);
    press.AddInt32("which", which);
    auto* button = new UIControl(label, &press, nullptr);
    button->SetName(label);
    button->SetSizeLimits(60, 60, 1, 30, -2, 0.5f);
    button->SetTarget(nullptr, inspector);
    return button;
}

} // namespace

UIInspector* ShowUserInputPanel(Context* parent, UIWindow* host, const char* title, int32 buttons,
                                UIView* content, CxPoint point, std::function<void(int32 which)> callback) {
    if (content == nullptr)
        return nullptr;
    Context* root = parent != nullptr ? parent->Root() : nullptr;
    // Another thread looking for "userinput" finds the panel only once it is whole.
    Context::HiddenUntilPublished hidden;
    auto* inspector = new UIInspector(root, "userinput", -1);
    // A panel per request: its frame and tab are nothing to remember.
    inspector->skipPreferences = true;
    inspector->SetTitle(title);
    inspector->SetCustomBorder(UserInput::kBorderColor, UserInput::kBorderWidth);
    inspector->SetCloseButton(false);
    inspector->SetResizeGrip(false);
    inspector->SetDockedOnly(true);
    inspector->handler = UserInputMessageHook;

    // The content becomes a column so that the button row, added last, stands below what the
    // caller put in it.
    content->SetKind(UIView::kKindColumn);
    content->SetSizeLimits(200, 600, 15, 1150, 0, 0);
    if (buttons > 0) {
        auto* row = new UIView(UIView::kKindRow, "buttons", 0, 0);
        auto* stretch = new UIView(CxRect(0, 0, 1, 1), nullptr, 0, 1, 2000, 1, 1, 0, 0);
        row->AddChild(stretch);
        if ((buttons & UserInput::kCancel) != 0)
            row->AddChild(PanelButton(inspector, "Cancel", UserInput::kCancelButton));
        if ((buttons & UserInput::kOk) != 0)
            row->AddChild(PanelButton(inspector, "OK", UserInput::kOkButton));
        content->AddChild(row);
    }
    inspector->AddCollection(new DataItem(DataItem::Function(std::move(callback)), kCallbackItem));
    inspector->AddTab(nullptr, UIInspector::kKindActions, content);
    hidden.Publish();

    // One negative coordinate alone is taken as given. For a host of 1000 by 801 the point becomes
    // 500 - 200 = 300 and round(400.5) - 70 = 331.
    if (host != nullptr && point.x < 0 && point.y < 0) {
        const CxRect bounds = host->Bounds();
        point = CxPoint(std::round(bounds.Width() * 0.5f) - 200, std::round(bounds.Height() * 0.5f) - 70);
    }
    if (host != nullptr)
        OpenInspector(inspector->Link(), host, point, 0);
    return inspector;
}

int32 DeletePanelOnClose(Context* panel, CxMessage* message) {
    if (message == nullptr || message->what != UIInspector::kClosed)
        return 0;
    // The cast needs the context to be an inspector; after a return of 1 the pointer is dead.
    delete static_cast<UIInspector*>(panel);
    return 1;
}

int32 UserInputMessageHook(Context* context, CxMessage* message) {
    auto* inspector = static_cast<UIInspector*>(context);
    switch (message->what) {
    case UIInspector::kClosed:
        return DeletePanelOnClose(context, message);
    case UserInput::kButton: {
        if (DataItem* item = inspector->FindMemberCollection(kCallbackItem)) {
            int32 which = 0;
            message->FindInt32("which", &which, 0);
            // Answered once: a second press (Enter, then a click on "OK") finds no callback.
            DataItem::Function callback = item->GetFunction();
            // Removed before the call, so a callback that leads to another button message here
            // finds nothing to run; the local copy keeps the function alive meanwhile.
            inspector->RemoveCollection(kCallbackItem);
            // A panel opened without a callback only closes.
            if (callback)
                callback(which);
        }
        inspector->ClosePanel();
        return 1;
    }
    case UIInspector::kOpened: {
        Snooze(inspector->FadeInTime());
        UIInspector::PanelLink& link = inspector->Link();
        UIWindow* host = link.hostWindow;
        // The lock is tried last, so an early return never leaves the host's views locked.
        if (host == nullptr || link.panelView == nullptr || !host->LockViews())
            return 0;
        // A missing field or one of another type gives null here, and nothing is laid out.
        if (auto* field = dynamic_cast<UITextControlWin32*>(link.panelView->FindChild("labl")))
            field->LayoutTextArea();
        host->UnlockViews();
        return 0;
    }
    default:
        return 0;
    }
}
