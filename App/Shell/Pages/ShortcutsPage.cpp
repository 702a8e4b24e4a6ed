#include "App/Shell/Pages/ShortcutsPage.h"

#include "App/Inspectors/UIInspector.h"
#include "App/MusicControls/UIUniversalController.h"
#include "App/Shell/Commands/KeyboardCommands.h"
#include "App/Shell/Services/ShellServices.h"
#include "App/Shell/Services/ShortcutRegistry.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxRect.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Views/UIPanelView.h"
#include "Duolith/Views/ViewConstruct.h"
#include "Duolith/Widgets/UIListItem.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UIScrollBar.h"
#include "Duolith/Widgets/UIScrollView.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UIWindow.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>

namespace {

constexpr uint32 kPageColor = 0xF00000;
constexpr uint32 kNormalText = 0xF30000;
constexpr uint32 kUnassign = FourCC("unas");
constexpr uint32 kCaptureEnded = kShortcutCaptureEnded;
constexpr uint32 kAlertAccent = 0xFFEE6688;
// The longest built-in name and one letter more: every key button starts at the same place.
constexpr const char* kNameColumnSample = "Transpose Selection Down By A Semitone (Phrase And Note Editing)X";
constexpr const char* kUnassignedSample = "<<<Unassigned>>>";

float TextWidth(const char* text) {
    int32 width = 0;
    CxFontEngine::Instance()->StringWidth(text, &width, nullptr, nullptr);
    return float(width);
}

float UnassignedWidth() {
    static const float width = TextWidth(kUnassignedSample);
    return width;
}

// What a capture works on. The key hook runs on the window's thread and the panel's messages on the
// panel's own looper, so the hook holds this, never the panel, which may be gone by then.
struct CaptureState {
    ShellServices* editor = nullptr;
    // Cleared (under the window's view lock) when a refresh of the list deletes the button.
    UIControl* button = nullptr;
    ShortcutEntry* entry = nullptr;
    UIInspector* panel = nullptr;
    std::atomic<bool> closing{false};

    // Asks the panel to close, once; it closes on its own looper.
    void Close() {
        if (!closing.exchange(true) && panel != nullptr)
            panel->PostWhat(UIInspector::kClose, true, 0);
    }
    void Relabel() {
        UIWindow* window = editor != nullptr ? editor->GetWindow() : nullptr;
        if (window == nullptr || !window->LockViews())
            return;
        if (button != nullptr && entry != nullptr)
            button->SetLabel(ShortcutRegistry::Get().GetShortcutText(*entry).Text(), true);
        window->UnlockViews();
    }
};

// The open capture: at most one, since the window has one key hook.
std::mutex gCaptureLock;
std::shared_ptr<CaptureState> gOpenCapture;

std::shared_ptr<CaptureState> OpenCapture() {
    std::lock_guard guard(gCaptureLock);
    return gOpenCapture;
}

class ShortcutCapturePanel : public UIInspector {
public:
    ShortcutCapturePanel(Context* parent, std::shared_ptr<CaptureState> state)
        : UIInspector(parent, "shortcutpanel", -1), state(std::move(state)) {}
    std::shared_ptr<CaptureState> state;
};

void CaptureKey(const std::shared_ptr<CaptureState>& state, int32 key, int32 modifiers) {
    state->Close();
    ShortcutEntry* entry = state->entry;
    if (entry == nullptr)
        return;
    ShortcutRegistry& registry = ShortcutRegistry::Get();
    const uint32 bits = uint32(modifiers) & kShortcutModifierMask;
    const CxString clash = registry.CheckConflict(entry->focusGroup, uint32(key), bits);
    if (clash.Length() > 0 && state->editor != nullptr)
        state->editor->ShowMessagePanel(kAlertAccent, 8, 10, clash.Text(), 24, 0xFF000000, nullptr, 0, 0,
                                        true);
    // A clash is named, not refused: both shortcuts then carry the key.
    entry->key = uint32(key);
    entry->modifiers = bits;
    state->Relabel();
}

int32 CapturePanelMessageReceived(Context* context, CxMessage* message) {
    auto* panel = static_cast<ShortcutCapturePanel*>(context);
    switch (message->what) {
    case UIInspector::kClosed: {
        // The hook is the window thread's: it lets go of it there.
        if (UIWindow* window = panel->state->editor != nullptr ? panel->state->editor->GetWindow() : nullptr)
            window->PostWhat(kCaptureEnded);
        panel->state->panel = nullptr;
        delete panel;
        return 1;
    }
    case kUnassign: {
        CaptureState& state = *panel->state;
        if (state.entry != nullptr) {
            state.entry->key = 0;
            state.entry->modifiers = 0;
            state.entry->midiNote = 0;
        }
        state.Relabel();
        state.Close();
        return 1;
    }
    default:
        return 0;
    }
}

UIView* ShortcutRow(ShortcutRegistry& registry, ShortcutEntry* entry, ShellServices* editor,
                    float nameWidth) {
    auto* row = new UIView(UIView::kKindRow, nullptr, 0, 0);
    row->SetSpacing(0);
    auto* name = new UITextView(entry->name, CxFontEngine::Instance()->DefaultFont(), kNormalText, false);
    name->SetSizeLimits(nameWidth, nameWidth, 1, 128, -2, 0.5f);
    auto* key = new UIControl(registry.GetShortcutText(*entry).Text(), UIControl::Function());
    key->SetCallback([editor, entry](UIControl* button) { ShowShortcutCapturePanel(editor, button, entry); });
    key->SetSizeLimits(UnassignedWidth(), 1024, 1, 128, -2, 0.5f);
    key->SetHelpText("Click to assign a shortcut");
    auto* global =
        new UIUniversalController(UIUniversalController::kKindBitFlags, UIUniversalController::kRowOneLine);
    global->AddChoice("Global", 1);
    global->LinkValue(&entry->global);
    global->SetHelpText("Global keyboard shortcuts are valid everywhere, regardless which area is in focus.");
    row->AddChildren(name, key, global);
    return row;
}

UIView* ImportExportField(float divider) {
    auto* menu = new UIMenu();
    const struct {
        const char* label;
        uint32 code;
    } items[] = {{"Import...", FourCC("ShCI")},
                 {"Export...", FourCC("ShCE")},
                 {"Export HTML...", FourCC("ShCH")},
                 {"Open HTML In Browser (1 Column)", FourCC("ShCB")},
                 {"Open HTML In Browser (2 Columns)", FourCC("ShC2")}};
    for (const auto& item : items)
        menu->AddItem(new UIMenuItem(item.label, item.code, 0, 0));
    auto* field = new UIPopupField(CxRect(0, 0, 100, 20), "shcutfile", "Shortcuts:", "Select... ", divider,
                                   menu, 0, nullptr);
    field->SetSizeLimits(10, 6000, 10, 50, -2, 0);
    field->SetHelpText("Import or export keyboard shortcuts.");
    return field;
}

} // namespace

void FillShortcutList(UIListView* list, ShortcutRegistry& registry, ShellServices* editor) {
    if (list == nullptr)
        return;
    const float nameWidth = TextWidth(kNameColumnSample);
    for (const uint32 group : kShortcutPageGroups) {
        UIListItem* heading = list->AddTextItem(registry.GetFocusGroupName(group), -1, nullptr,
                                                CxFontEngine::Instance()->DefaultBoldFont());
        heading->SetSelectable(false);
        for (int32 i = 0; i < registry.CountShortcuts(); ++i) {
            ShortcutEntry* entry = registry.ShortcutAt(i);
            if (entry->focusGroup == group)
                list->AddViewItem(ShortcutRow(registry, entry, editor, nameWidth), -1, heading);
        }
    }
}

UIView* BuildShortcutsPage(ShellServices* editor) {
    auto* root = new UIPanelView(CxRect(0, 0, 100, 100), "uiroot", kPageColor, 0);
    root->SetKind(UIView::kKindRow);
    auto* column = new UIView(UIView::kKindColumn, nullptr, 0, 0);
    auto* list = new UIListView(CxRect(0, 0, 100, 100), "shcutlist", 3, nullptr);
    list->SetSizeLimits(400, 6000, 140, 6000, 1.0f, 0);
    auto* scroller = new UIScrollView(2, "prefscroller", 0, 2, list, nullptr);
    scroller->SetSizeLimits(400, 6000, 140, 6000, 1.0f, 0);
    scroller->ScrollBar(1)->SetSteps(23, 0, 0);
    UIListItem* heading =
        list->AddTextItem("Shortcuts", -1, nullptr, CxFontEngine::Instance()->DefaultBoldFont());
    heading->SetSelectable(false);
    list->AddViewItem(ImportExportField(TextWidth(kNameColumnSample)), -1, heading);
    FillShortcutList(list, ShortcutRegistry::Get(), editor);
    column->AddChildren(FixedSpacer(1, 16, UIView::kWeightFixed), scroller,
                        FixedSpacer(1, 16, UIView::kWeightFixed));
    root->AddChildren(FixedSpacer(8, 1, 0), column, FixedSpacer(8, 1, 0));
    return root;
}

void RefreshShortcutList(UIWindow* window, ShortcutRegistry& registry, ShellServices* editor) {
    if (window == nullptr || !window->LockViews())
        return;
    if (auto* list = dynamic_cast<UIListView*>(window->FindView("shcutlist"))) {
        // The rows go: an open capture keeps its entry but no longer has a button to relabel.
        if (const std::shared_ptr<CaptureState> open = OpenCapture())
            open->button = nullptr;
        list->SetAutoUpdate(false);
        while (list->CountItems() > 2)
            list->RemoveItem(list->ItemAt(2), true);
        FillShortcutList(list, registry, editor);
        list->SetAutoUpdate(true);
        window->InvalidateAll();
    }
    window->UnlockViews();
}

UIInspector* ShowShortcutCapturePanel(ShellServices* editor, UIControl* keyButton, ShortcutEntry* entry) {
    UIWindow* host = editor != nullptr ? editor->GetWindow() : nullptr;
    if (host == nullptr || entry == nullptr || OpenCapture() != nullptr)
        return nullptr;
    auto state = std::make_shared<CaptureState>();
    state->editor = editor;
    state->button = keyButton;
    state->entry = entry;
    Context* root = editor->ApplicationContext() != nullptr ? editor->ApplicationContext()->Root() : nullptr;
    auto* panel = new ShortcutCapturePanel(root, state);
    state->panel = panel;
    panel->skipPreferences = true;
    panel->SetTitle("Press a key (+modifier)");
    panel->SetCloseButton(false);
    panel->SetResizeGrip(false);
    panel->SetDockedOnly(true);
    panel->handler = CapturePanelMessageReceived;

    auto* content = new UIView(UIView::kKindColumn, nullptr, 0, 0);
    content->SetSizeLimits(200, 600, 15, 150, 0, 0);
    auto* unassign = new UIControl("Set <Unassigned>", kUnassign, nullptr);
    unassign->SetName("unas");
    unassign->SetTarget(nullptr, panel);
    float width = 0, height = 0;
    unassign->GetPreferredSize(&width, &height);
    unassign->SetSizeLimits(1, 600, height, height, 0, 0.5f);
    content->AddChild(unassign);
    panel->AddTab(nullptr, UIInspector::kKindActions, content);

    {
        std::lock_guard guard(gCaptureLock);
        gOpenCapture = state;
    }
    KeyboardCommands::SetKeyCapture(
        [state](int32 key, int32 modifiers, int32) { CaptureKey(state, key, modifiers); });
    const CxRect bounds = host->Bounds();
    const CxPoint point(std::floor(bounds.Width() * 0.5f) - 100, std::floor(bounds.Height() * 0.5f) - 70);
    OpenInspector(panel->Link(), host, point, 0);
    return panel;
}

bool EndShortcutCapture(CxMessage* message) {
    if (message == nullptr || message->what != kCaptureEnded)
        return false;
    KeyboardCommands::SetKeyCapture(nullptr);
    std::lock_guard guard(gCaptureLock);
    gOpenCapture.reset();
    return true;
}
