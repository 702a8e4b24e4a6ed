#include "App/Shell/Services/SettingsPageParts.h"

#include "App/Inspectors/UIInspector.h"
#include "App/Shell/Services/ShellServices.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxRect.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Views/UIPanelView.h"
#include "Duolith/Widgets/UIListItem.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIWindow.h"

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
    if (mWorker.joinable())
        mWorker.join();
    mRunning = true;
    mWorker = std::thread([this, work = std::move(work), window, doneCode] {
        work();
        mRunning = false;
        if (window != nullptr)
            window->PostWhat(doneCode);
    });
    return true;
}

void PageWorker::Join() {
    std::lock_guard guard(mLock);
    if (mWorker.joinable())
        mWorker.join();
}

namespace {

constexpr uint32 kHintPageColor = 0xF00000;

// The hint panels of the settings pages: an inspector-like panel with one text, docked over the window,
// shown and closed again by the same button.
class HintPanel : public UIInspector {
public:
    HintPanel(Context* parent, const char* name, const char* text) : UIInspector(parent, name, 11) {
        auto* page = new UIPanelView(CxRect(0, 0, 300, 200), "root", kHintPageColor, 0);
        page->SetKind(UIView::kKindColumn)->SetSpacing(4)->SetInsets(20, 10, 20, 10);
        page->AddChild(new UITextView(text, nullptr, 0xF30000, true));
        AddTab(nullptr, kKindProperties, page);
    }
};

} // namespace

void ToggleSettingsHints(ShellServices* editor, const char* name, const char* text, CxMessage* message,
                         const char* buttonName) {
    void* button = nullptr;
    if (editor != nullptr && buttonName != nullptr && message->FindPointer("button", &button, 0) != kCxOk)
        if (UIWindow* window = editor->GetWindow())
            if (UIView* found = window->FindView(buttonName))
                message->AddPointer("button", found);
    if (editor == nullptr || message->FindPointer("button", &button, 0) != kCxOk || button == nullptr)
        return;
    Context* parent = editor->ApplicationContext();
    UIWindow* window = editor->GetWindow();
    if (parent == nullptr || window == nullptr)
        return;
    Context* found = nullptr;
    if (parent->FindDescendant(name, &found) && found != nullptr) {
        auto* panel = dynamic_cast<HintPanel*>(found);
        if (panel != nullptr && PanelLinkIsShown(panel->Link())) {
            // Taken away at once rather than faded: the panel stays the hint's own, so it can go with
            // the page while the window is still there.
            UIInspector::PanelLink& link = panel->Link();
            if (link.hostWindow != nullptr && link.hostWindow.load()->HasLayer(link.layer))
                link.hostWindow.load()->RemoveLayer(link.layer, false);
            link.layer = nullptr;
            return;
        }
    }
    HintPanel* panel = nullptr;
    if (found != nullptr) {
        panel = dynamic_cast<HintPanel*>(found);
    } else {
        // The page's other threads look the panel up by name: they find it once it is built.
        Context::HiddenUntilPublished hidden;
        panel = new HintPanel(parent, name, text);
    }
    if (panel == nullptr)
        return;
    const CxRect frame = static_cast<UIView*>(button)->Frame();
    OpenInspector(panel->Link(), window, CxPoint(frame.right, frame.top), 0);
}

void DeleteSettingsHints(ShellServices* editor) {
    Context* parent = editor != nullptr ? editor->ApplicationContext() : nullptr;
    Context* found = nullptr;
    for (const char* name : {"audiohints", "midihints", "sf2hints"})
        if (parent != nullptr && parent->FindDescendant(name, &found) &&
            dynamic_cast<HintPanel*>(found) != nullptr)
            delete found;
}
