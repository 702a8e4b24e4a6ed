// The mouse and keyboard help of the song editor, a panel of two columns laid out line by line.

#include "App/SongEditor/KeyboardHelpPanel.h"

#include "App/SongEditor/TopBarPopUps.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "Duolith/Widgets/UIBackgroundView.h"
#include "Duolith/Widgets/UIScrollBar.h"
#include "Duolith/Widgets/UIScrollView.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIWindow.h"

namespace KeyboardHelp {

namespace {

// Builds the help as a view tree from one fixed table and shows it as a named layer of the window.
// Each table entry becomes one label in the left column and one in the right, so the nth child of
// one column belongs to the nth child of the other. No pointer to an open panel is kept: it is
// found again by its name. Toggle first tries to close it and, when nothing was closed, builds,
// measures and adds a new one with the views locked.
constexpr uint32 kTop = 0xFFAADEFF;
constexpr uint32 kBottom = 0xFF54BDFF;
constexpr uint32 kText = 0xFF000000;
constexpr uint32 kHeadingRight = 0xFF101010;
constexpr uint32 kShadow = 0xAAFFFFFF;
constexpr uint32 kShadowStyle = 1;
constexpr uint32 kEntryFlags = 0xC3000;
constexpr uint32 kLayerFlags = 0x584;
constexpr float kMinimumWidth = 120;

// Empty text still makes a label, so a heading's missing gesture and a blank line keep their place
// in both columns. The font is used for headings alone; other cells pass none.
UITextView* Label(const Line& line, bool left, CxFont* font) {
    const char* text = left ? line.action : line.gesture;
    UITextView* label = line.heading ? new UITextView(text, font, left ? kText : kHeadingRight, true)
                                     : new UITextView(text, kText, left ? kShadowStyle : 0,
                                                      left ? kShadow : 0, nullptr, 0, kEntryFlags);
    // The actions keep their own width, so that the gestures line up beside the widest of them.
    if (left)
        label->SetSizeLimits(1, 6000, 1, 6000, UIView::kWeightFixed, 1.0f);
    return label;
}

} // namespace

// The table is built on the first call and lives until the program ends, so the reference and the
// literals it points to can be kept. A heading has no gesture, and a blank line has neither text.
const std::vector<Line>& Lines() {
    static const std::vector<Line> lines = {
        {"General", "", true},
        {"Open inspector (for tracks, phrases, etc.)", "Right-click", false},
        {"", "", false},
        {"Timeline", "", true},
        {"Select Range", "Drag horizontally on the 'Bars' ruler", false},
        {"Modify Selected Range", "Drag the beginning/inside/end of selection", false},
        {"Zoom In/Out", "Ctrl-drag horizontally or Hold+drag", false},
        {"Smooth Scroll Left/Right", "Alt-drag horizontally", false},
        {"Select a 'line'", "Click on the top 'Structure' area", false},
        {"Edit one 'line' only/Return to previous view", "Doubleclick on the top 'Structure' area", false},
        {"", "", false},
        {"Phrase Editing Mode", "", true},
        {"Select phrase", "click inside phrase", false},
        {"Toggle phrase selection", "Ctrl+click inside phrase", false},
        {"Multiple phrase selection", "Shift+click inside phrase", false},
        {"Deselect all phrases/Mute phrase preview", "click on workspace", false},
        {"Add phrase from browser", "double-click on workspace", false},
        {"Copy phrase", "Ctrl+drag phrase", false},
        {"Ghost copy phrase", "Ctrl+Shift+drag phrase", false},
        {"Transpose+Move phrase", "drag phrase", false},
        {"Drag rhythm with variations", "Alt+drag phrase", false},
        {"Drag original phrase rhythm", "Alt+Shift+drag phrase", false},
        {"Replace rhythm (gen.) or 'Apply Rhythm'", "Drop rhythm on phrase", false},
        {"Add 'Apply Rhythm'", "Ctrl+Drop rhythm on phrase", false},
        {"Draw line phrase", "Ctrl+drag on workspace", false},
        {"Draw freehand phrase", "Alt+drag on workspace", false},
        {"", "", false},
        {"Note Editing Mode", "", true},
        {"Select active phrase", "click on a phrase note", false},
        {"Add new note", "[select phrase to add to] doubleclick", false},
        {"Add 6 chord notes", "[select phrase to add to] Ctrl+Alt+drag", false},
        {"Duplicate selected notes", "Ctrl+drag notes", false},
        {"Draw line phrase", "Ctrl+drag on workspace", false},
        {"Draw freehand phrase", "Alt+drag on workspace", false},
        {"[Rhythm] Add/remove event/toggle accent", "Ctrl+click or right click", false},
    };
    return lines;
}

// The caller owns the returned tree until a layer takes it. The scroll view has to stay the root's
// first child, because Toggle looks for it at index 0.
UIView* Build() {
    auto* root = new UIBackgroundView(CxRect(0, 0, 300, 200), kPanelName, kTop, kBottom, true);
    root->cornerRadius = 8;
    root->borderStyle = PanelLook::kBorderBevel;
    root->SetKind(UIView::kKindColumn);
    // Only the minimum width, 120, gets a value of its own here; the root's present weight and
    // alignment are passed back in so that the call leaves them as they were.
    root->SetSizeLimits(kMinimumWidth, -1, -1, -1, root->weight, root->alignment);
    auto* row = new UIView(UIView::kKindRow, nullptr, 0, 0);
    row->SetInsets(20, 10, 20, 10);
    auto* actions = new UIView(UIView::kKindColumn, "keyhelp-actions", 0, 0);
    auto* gestures = new UIView(UIView::kKindColumn, "keyhelp-gestures", 0, 0);
    actions->SetSpacing(1);
    gestures->SetSpacing(1);
    // One font serves the headings of both columns and may be null, in which case there is nothing
    // to release below.
    CxFont* font = CxFontEngine::Instance()->GetFont("systembold", 1, -22, 0);
    for (const Line& line : Lines()) {
        actions->AddChild(Label(line, true, font));
        gestures->AddChild(Label(line, false, font));
    }
    // Given back only after the loop, since each heading label is constructed from this pointer.
    if (font != nullptr)
        font->Release();
    row->AddChild(actions);
    row->AddChild(gestures);
    // In a window lower than the lines they scroll: the panel never runs past the window's edge.
    root->AddChild(UIScrollView::Fitted(kScrollerName, row));
    return root;
}

UIView* OpenPanel(UIWindow* window) {
    return window != nullptr ? window->FindViewInLayers(kPanelName) : nullptr;
}

bool Close(UIWindow* window) {
    return TopBarPopUps::CloseNamed(window, kPanelName);
}

// False has several meanings: the open panel was closed, there was no window, the views could not
// be locked, or the layer was not added.
bool Toggle(UIWindow* window, CxPoint anchor) {
    if (Close(window))
        return false;
    // Between this lock and UnlockViews there is no early return; one added there would have to
    // unlock first.
    if (window == nullptr || !window->LockViews())
        return false;
    UIView* panel = Build();
    // The sizes are worked out before the preferred size is asked for, as the panel has only just
    // been built.
    panel->CalcSizes();
    float width = 0, height = 0;
    panel->GetPreferredSize(&width, &height);
    // Taller than the window: the window's height, with room beside the lines for their bar.
    const float room = window->Bounds().Height();
    // A panel preferring 400 by 900 in a window 700 high becomes 700 high and 400 plus the bar's
    // thickness wide; one preferring 400 by 600 keeps its size.
    if (height > room) {
        height = room;
        if (auto* scroller = dynamic_cast<UIScrollView*>(panel->ChildAt(0)))
            width += scroller->ScrollBar(1)->EffectiveThickness();
    }
    panel->ResizeTo(width, height, true);
    UILayer* layer = window->AddLayer(panel, anchor, 1.0f, kLayerFlags, 0, false);
    window->UnlockViews();
    // Without a layer nothing else took the panel, so it is deleted here; after success it is not
    // touched again.
    if (layer == nullptr) {
        delete panel;
        return false;
    }
    return true;
}

} // namespace KeyboardHelp
