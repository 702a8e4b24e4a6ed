/*
 * Builds the tab as a column of spacer, content row and spacer, where the row puts the scrolling
 * list beside a column of buttons made from a table. The views are tied together through AddChild,
 * and the pointers a caller needs later are returned in a HistoryPage. No state stays behind here,
 * so each call gives a separate set of views.
 */
#include "App/Settings/HistoryPage.h"

#include "Duolith/Views/UIControl.h"
#include "Duolith/Views/UIPanelView.h"
#include "Duolith/Views/ViewConstruct.h"
#include "Duolith/Widgets/UIScrollBar.h"
#include "Duolith/Widgets/UIScrollView.h"

namespace {

constexpr uint32 kPageColor = 0xF00000;
constexpr uint32 kListFlags = 3;
constexpr float kLineStep = 23;

struct ButtonSpec {
    const char* label;
    uint32 code;
    const char* help;
};

// In the order of HistoryPage::Button, because the loop below stores the control made from entry i
// in buttons[i]. Swapping two entries here alone would make buttons[kUndo] point to another
// action's control.
constexpr ButtonSpec kButtons[HistoryPage::kButtonCount] = {
    {"Undo", FourCC("HUnd"), "This will undo your last change which\nmeans a step back in the history tree."},
    {"Redo", FourCC("HRed"),
     "This will redo your last change which\nmeans a step forward in the history tree."},
    {"Revert", FourCC("HJum"),
     "Revert to the selected time.\nIf you go back to a point of time and make\na modification that will "
     "automatically create\na new branch in the tree."},
    {"Remove", FourCC("HRem"),
     "Remove the selected revision from the tree.\nThis will remove any files associated with that "
     "revision."},
    {"Remove All Earlier Versions", FourCC("HReE"),
     "If you do not need older versions,\nyou can free some space by removing the\nfiles associated with "
     "those old versions."},
    {"Remove All Later Versions", FourCC("HReL"),
     "You can remove newer versions than the selected one.\nThe current revision should be before the "
     "selection."},
};

} // namespace

HistoryPage BuildHistoryPage(UIListView::NotifyFunction notify) {
    HistoryPage page;
    auto* root = new UIPanelView(CxRect(0, 0, 100, 100), "proot", kPageColor, 0);
    root->SetKind(UIView::kKindColumn)->SetSpacing(0);
    root->SetSizeLimits(1, 6000, 1, 6000, 1.0f, 0.5f);
    root->AddChild(FixedSpacer(16, 1, UIView::kWeightFixed), -1, 1);
    auto* row = new UIView(UIView::kKindRow, "historyrow", 1.0f, 0);
    row->AddChild(FixedSpacer(1, 16, UIView::kWeightFixed), -1, 1);
    page.list = new UIListView(CxRect(0, 0, 260, 440), "historylist", kListFlags, notify);
    // The list is at least 260 wide and 440 high and may grow to 6000 either way.
    page.list->SetSizeLimits(260, 6000, 440, 6000, 1.0f, 0);
    auto* scroller = new UIScrollView(0, "vstscroller", UIScrollView::kBarHidden,
                                      UIScrollView::kBarBottomOrRight, page.list, nullptr);
    // The scroller may return no bar, and then the step is left alone.
    if (UIScrollBar* bar = scroller->ScrollBar(1))
        bar->SetSteps(kLineStep, 0, 0);
    row->AddChild(scroller, -1, 1);
    auto* column = new UIView(UIView::kKindColumn, "historybuttons", UIView::kWeightFixed, 0);
    for (int32 i = 0; i < HistoryPage::kButtonCount; ++i) {
        const ButtonSpec& spec = kButtons[i];
        // The label is passed twice, so a button's name changes along with its visible text.
        auto* button = new UIControl(spec.label, spec.label, spec.code, nullptr);
        button->SetSizeLimits(10, 300, 10, 50, UIView::kWeightFixed, 0);
        button->SetHelpText(spec.help);
        button->SetEnabled(false);
        column->AddChild(button, -1, 1);
        page.buttons[i] = button;
    }
    row->AddChild(column, -1, 1);
    row->AddChild(FixedSpacer(1, 20, UIView::kWeightFixed), -1, 1);
    root->AddChild(row, -1, 1);
    root->AddChild(FixedSpacer(16, 1, UIView::kWeightFixed), -1, 1);
    // Nothing here deletes the views: the caller receives the root with the whole tree under it,
    // and list and buttons point into that tree.
    page.root = root;
    return page;
}
