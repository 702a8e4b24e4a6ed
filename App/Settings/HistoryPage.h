#pragma once
// The "History" tab: the list "historylist" of the composition's stored versions and six buttons that
// move through and prune them. The page only builds the views; the main window fills the list, sets
// the buttons' states and answers their codes.

#include "Duolith/Widgets/UIListView.h"

class UIControl;
class UIView;

struct HistoryPage {
    // The buttons in their column's order.
    enum Button { kUndo, kRedo, kRevert, kRemove, kRemoveEarlier, kRemoveLater, kButtonCount };

    UIView* root = nullptr;
    UIListView* list = nullptr;
    UIControl* buttons[kButtonCount] = {};
};

// Builds the page "proot" with every button disabled; the list notifies notify.
HistoryPage BuildHistoryPage(UIListView::NotifyFunction notify);
