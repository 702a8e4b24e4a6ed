#pragma once
// A list view of the objects of a list it does not own, one text item per object in list order. Adding
// and removing through the view keeps the bound list in step with the rows; freeing the objects stays
// with the list's owner.

#include "CORVEX/UtilityKit/CxString.h"
#include "Duolith/Widgets/UIListView.h"

#include <functional>

class CxList;

class UIObjectListView : public UIListView {
public:
    // An object's text, returned or filled in.
    using TextFunction = std::function<const char*(void* object)>;
    using LabelFunction = std::function<void(void* object, CxString& text)>;

    UIObjectListView(const CxRect& frame, const char* name, CxList* items, uint32 listFlags,
                     LabelFunction label, NotifyFunction notify);
    UIObjectListView(const CxRect& frame, const char* name, CxList* items, uint32 listFlags,
                     TextFunction text, NotifyFunction notify);
    ~UIObjectListView() override;

    CxList* BoundList() const { return mItems; }
    // Appends the object to the bound list and its row to the view; the new row.
    UIListItem* AddObject(void* object);
    // Takes out the row at the index and the object at the same index of the bound list; the object, now
    // the caller's (null when the index names no row).
    void* RemoveObjectAt(int32 index);
    CxString TextOf(void* object) const;

private:
    void AddRows();

    CxList* mItems;
    // The label function goes first when the view is destroyed, then the text function.
    TextFunction mText;
    LabelFunction mLabel;
};
