/*
 * Builds label-sized buttons, reads list selections, runs long work on a thread and shows hints as
 * pop-up notes. A hint starts in ToggleSettingsHints, which closes an open link of its name or
 * else reads the button's frame under the view lock. ShowNoteBeside then measures a tree from
 * NoteRoot, rebuilds it wrapped when room is short and hands it to the link. Links are found again
 * by name, and DeleteSettingsHints knows just the names in kHintNames. PageWorker stands apart,
 * its Start and Join taking turns on one mutex.
 */
#include "App/Shell/Services/SettingsPageParts.h"

#include "App/Browsers/PanelLink.h"
#include "App/Shell/Services/ShellServices.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/UtilityKit/BlendColor.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxRect.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UIBackgroundView.h"
#include "Duolith/Widgets/UIListItem.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/CxAlert.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <utility>

float SettingsTextWidth(const char* text) {
    int32 width = 0;
    int32 height = 0;
    if (CxFontEngine* fonts = CxFontEngine::Instance())
        fonts->StringWidth(text, &width, &height, nullptr);
    return float(width);
}

UIControl* SettingsButton(const char* name, const char* label, uint32 code, const char* help) {
    auto* button = new UIControl(name, label, code, nullptr);
    const float width = SettingsTextWidth(label) + 30;
    button->SetSizeLimits(width, width, 10, 60, UIView::kWeightFixed, 0);
    if (help != nullptr)
        button->SetHelpText(help);
    return button;
}

std::vector<std::string> SelectedListPaths(UIWindow* window, const char* listName) {
    std::vector<std::string> chosen;
    // A failed lock returns without unlocking; past this line the lock is held until UnlockViews.
    // The texts are copied meanwhile, so the result does not depend on the items afterwards.
    if (window == nullptr || !window->LockViews())
        return chosen;
    if (auto* list = dynamic_cast<UIListView*>(window->FindView(listName)))
        for (int32 i = 0; i < list->CountItems(); ++i)
            if (UIListItem* item = list->ItemAt(i); item != nullptr && item->IsSelected() && item->Data())
                chosen.emplace_back(static_cast<const char*>(item->Data()));
    window->UnlockViews();
    return chosen;
}

bool PageWorker::Start(std::function<void()> work, UIWindow* window, uint32 doneCode) {
    std::lock_guard guard(mLock);
    if (mRunning.load())
        return false;
    // Work that has ended leaves its thread joinable, and assigning over a joinable std::thread
    // ends the program. The flag is already down, so the join waits at most for the closing post.
    if (mWorker.joinable())
        mWorker.join();
    mRunning = true;
    mWorker = std::thread([this, work = std::move(work), window, doneCode] {
        work();
        // Lowered before the post, so a window that starts new work on receiving doneCode is not
        // turned away.
        mRunning = false;
        if (window != nullptr)
            window->PostWhat(doneCode);
    });
    return true;
}

// Holds mLock for as long as the work runs, so the work itself must call neither Start nor Join on
// its worker.
void PageWorker::Join() {
    std::lock_guard guard(mLock);
    if (mWorker.joinable())
        mWorker.join();
}

namespace {

// The pop-up help's colours, which the hints share.
constexpr uint32 kHintBackgroundRole = 0xFD0000;
constexpr uint32 kHintTextRole = 0xFE0000;
constexpr float kNoteMinWidth = 120.0f;
constexpr float kNoteInsetLeft = 20.0f;
constexpr float kNoteInsetRight = 20.0f;
constexpr const char* kHintNames[] = {"audiohints", "midihints", "sf2hints"};

} // namespace

UIView* NoteRoot(const std::string& text, uint32 background, uint32 textColor, float* width, float* height) {
    const CxColor bottom = PanelLook::ResolvePanelColor(background);
    const uint32 top = uint32(BlendColor(bottom, CxColor(0x80FFFFFF)));
    auto* root = new UIBackgroundView(CxRect(0, 0, 300, 200), "root", top, uint32(bottom), true);
    root->cornerRadius = 8;
    root->borderColor = 0x80FFFFFF;
    root->borderStyle = PanelLook::kBorderBevel;
    root->SetKind(UIView::kKindColumn);
    root->SetSizeLimits(kNoteMinWidth, 6000, 1, 6000, 0, 0.5f);
    auto* column = new UIView(UIView::kKindColumn, "notetext", 0, 0);
    column->SetInsets(kNoteInsetLeft, 10, kNoteInsetRight, 10);
    column->SetSpacing(4);
    auto* label = new UITextView(text.c_str(), nullptr, textColor, true);
    label->SetSizeLimits(1, 6000, 1, 6000, -2, 0.5f);
    column->AddChild(label);
    root->AddChild(column);
    root->CalcSizes();
    root->GetPreferredSize(width, height);
    return root;
}

void ShowNoteBeside(PanelLink* link, UIWindow* window, CxRect button, const std::string& text,
                    uint32 background, uint32 textColor) {
    // Beside the button, over nothing of the page: where the window's right edge is nearer than the
    // note is wide, its text is wrapped to the room left there; only when not even the note's least
    // width fits does it open left of the button.
    const float bounds = window->Bounds().Width();
    float width = 0, height = 0;
    UIView* root = NoteRoot(text, background, textColor, &width, &height);
    float left = button.right;
    if (button.right + width > bounds) {
        // In a window 800 wide, a button ending at 600 and a note of 300 leave a room of 200, and
        // the text is wrapped to 160, the room less both insets. A button ending at 720 leaves 80,
        // under the minimum of 120, so the note goes to the left, held at 0 if it would start
        // before the window.
        const float room = bounds - button.right;
        if (room >= kNoteMinWidth) {
            // No link has this first tree yet, so it has to be deleted by hand before root is
            // replaced.
            delete root;
            root = NoteRoot(CxAlert::WrapText(text.c_str(), room - kNoteInsetLeft - kNoteInsetRight),
                            background, textColor, &width, &height);
        } else {
            left = std::max(0.0f, button.left - width);
        }
    }
    // A note: the window keeps its colours and its buttons, and a press elsewhere, its own button's
    // too, puts it away.
    link->flags = PanelLink::kNoteOverPanel;
    link->SetView(root);
    link->Show(window, CxPoint(left, button.top), 0, 1.0f, window->LayerMask());
}

void ToggleSettingsHints(ShellServices* editor, const char* name, const char* text, CxMessage* message,
                         const char* buttonName) {
    void* button = nullptr;
    // The view found is put into the message, where the lookup below reads it as if the sender had
    // supplied it.
    if (editor != nullptr && buttonName != nullptr && message->FindPointer("button", &button, 0) != kCxOk)
        if (UIWindow* window = editor->GetWindow())
            if (UIView* found = window->FindView(buttonName))
                message->AddPointer("button", found);
    if (editor == nullptr || message->FindPointer("button", &button, 0) != kCxOk || button == nullptr)
        return;
    Context* app = editor->ApplicationContext();
    UIWindow* window = editor->GetWindow();
    if (app == nullptr || window == nullptr)
        return;
    if (PanelLink* open = PanelLink::FindOpen(app, name)) {
        open->PostWhat(PanelLink::kClose, true, 0);
        return;
    }
    // The button may have gone with its page between the press and now.
    auto* pressed = static_cast<UIView*>(button);
    if (!window->LockViews())
        return;
    const bool present = window->ContainsView(pressed);
    // Frame() is reached only when the window still has the view, and under the same lock as that
    // check. The copy is what gets used after unlocking.
    const CxRect frame = present ? pressed->Frame() : CxRect();
    window->UnlockViews();
    if (present)
        ShowNoteBeside(new PanelLink(app, name), window, frame, text, kHintBackgroundRole, kHintTextRole);
}

void DeleteSettingsHints(ShellServices* editor) {
    Context* app = editor != nullptr ? editor->ApplicationContext() : nullptr;
    if (app == nullptr)
        return;
    // Looks again after each deletion, so several links open under one name would all go.
    for (const char* name : kHintNames)
        while (PanelLink* open = PanelLink::FindOpen(app, name))
            delete open;
    PanelLink::DeleteFinished();
}
