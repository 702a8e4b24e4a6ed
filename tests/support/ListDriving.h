#pragma once
// Clicks on list rows as a person would: the expander of a group row, and the rows below groups that
// must be opened first.
#include "Duolith/Widgets/UIListItem.h"
#include "Duolith/Widgets/UIListView.h"
#include "support/UIDriver.h"

// Clicks the row's expander (the triangle left of its text), unless the row is open already.
inline bool OpenRow(UIWindow* window, UIListItem* row) {
    if (row == nullptr || row->IsExpanded())
        return row != nullptr;
    UIListView* list = row->ListView();
    float step = 0;
    list->GetMetrics(nullptr, &step, nullptr);
    CxRect expander = row->ExpanderRect();
    expander.OffsetBy(list->Frame().left + float(row->OutlineLevel()) * step, row->Frame().top);
    return UIDriver::Click(
        window, CxPoint(expander.left + expander.Width() / 2, expander.top + expander.Height() / 2));
}

// Opens every closed ancestor of the row, outermost first.
inline bool RevealRow(UIWindow* window, UIListItem* row) {
    std::vector<UIListItem*> closed;
    for (UIListItem* parent = row->Parent(); parent != nullptr; parent = parent->Parent())
        closed.insert(closed.begin(), parent);
    for (UIListItem* parent : closed) {
        if (!OpenRow(window, parent) || !UIDriver::WaitUntil([&] { return parent->IsExpanded(); }))
            return false;
    }
    return true;
}
