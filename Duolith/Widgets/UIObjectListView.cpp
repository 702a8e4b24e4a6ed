/*
 * Fills a list view from a bound CxList, turning each object into a row through whichever text
 * function the constructor stored. One index names both a row and its object, so additions and
 * removals change the two together.
 */
#include "Duolith/Widgets/UIObjectListView.h"

#include "CORVEX/UtilityKit/CxList.h"

#include <utility>

UIObjectListView::UIObjectListView(const CxRect& frame, const char* name, CxList* items, uint32 listFlags,
                                   LabelFunction label, NotifyFunction notify)
    : UIListView(frame, name, listFlags, notify), mItems(items), mLabel(std::move(label)) {
    AddRows();
}

UIObjectListView::UIObjectListView(const CxRect& frame, const char* name, CxList* items, uint32 listFlags,
                                   TextFunction text, NotifyFunction notify)
    : UIListView(frame, name, listFlags, notify), mItems(items), mText(std::move(text)) {
    AddRows();
}

UIObjectListView::~UIObjectListView() = default;

void UIObjectListView::AddRows() {
    for (int32 i = 0; mItems != nullptr && i < mItems->CountItems(); ++i)
        AddTextItem(TextOf(mItems->ItemAt(i)).Text(), -1, nullptr, nullptr);
}

CxString UIObjectListView::TextOf(void* object) const {
    // A stored mText wins; mLabel starts from an empty string, which stays the row's text if
    // neither function is set.
    if (mText) {
        const char* text = mText(object);
        return CxString(text);
    }
    CxString text;
    if (mLabel)
        mLabel(object, text);
    return text;
}

UIListItem* UIObjectListView::AddObject(void* object) {
    if (mItems == nullptr)
        return nullptr;
    mItems->AddItem(object);
    return AddTextItem(TextOf(object).Text(), -1, nullptr, nullptr);
}

void* UIObjectListView::RemoveObjectAt(int32 index) {
    // A missing row or an unbound list ends the call before either side has changed.
    UIListItem* row = ItemAt(index);
    if (row == nullptr || mItems == nullptr)
        return nullptr;
    RemoveItem(row, true);
    return mItems->RemoveItem(index);
}
