// The list's receiving side of drag and drop: the marker that follows a drag, the drop, and moving rows.
#include "CORVEX/UtilityKit/CxList.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Widgets/UIListItem.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Windows/UIWindow.h"

#include <vector>

namespace {

constexpr int32 kInside = 1;
constexpr int32 kEntered = 2;
// MouseMoved tries again this far below and above a point that lies between rows. The value
// exceeds the default row gap of 2, so one step crosses such a gap.
constexpr float kGapProbe = 4;
constexpr float kFarAway = 1000000;

// Frames hold their left and top edges, not their right and bottom ones.
bool Holds(const CxRect& frame, CxPoint point) {
    // Of two frames that touch at y = 20, only the lower one holds that line, so a point on the
    // border gives one row and not two.
    return point.x >= frame.left && point.x < frame.right && point.y >= frame.top && point.y < frame.bottom;
}

} // namespace

// A row that holds the point wins at once. The nearest row is gathered only for a filtered search,
// so an unfiltered one gives -1 between rows. Point, list frame and row frames are compared
// directly and must share one coordinate space.
int32 UIListView::IndexAtPoint(CxPoint point, const UIListItem* parentFilter, bool filtered) const {
    if (!Holds(mFrame, point))
        return -1;
    // Hidden rows keep their last frames: only shown rows count, so the marker and the drop agree.
    int32 nearest = -1;
    float best = kFarAway;
    for (int32 i = 0; i < CountItems(); ++i) {
        UIListItem* item = ItemAt(i);
        // With the filter on, a null parent is a real value: it selects the top-level rows.
        if (!item->IsVisible() || (filtered && item->Parent() != parentFilter))
            continue;
        const CxRect frame = item->RowView()->Frame();
        if (Holds(frame, point))
            return i;
        // A view item can be hit directly but never serves as the nearest row.
        if (!filtered || item->ContentView() != nullptr)
            continue;
        // Only the vertical distance counts. At y = 21, a row ending at 20 and one starting at 22
        // are both 1 away; the strict comparison below keeps the earlier one.
        const float distance = frame.top > point.y ? frame.top - point.y : point.y - frame.bottom;
        if (distance < best) {
            best = distance;
            nearest = i;
        }
    }
    return nearest;
}

int32 UIListView::IndexAtPoint(CxPoint point) const {
    return IndexAtPoint(point, nullptr, false);
}

// Files need both drop flags, rows only kAcceptsItemDrops; a message with another code never moves
// the marker.
bool UIListView::DragQualifies(const CxMessage* drag) const {
    if (drag == nullptr)
        return false;
    if (drag->what == kItemDragMessage)
        return (mListFlags & kAcceptsItemDrops) != 0;
    if (drag->what == kFileDropMessage)
        return (mListFlags & kAcceptsItemDrops) && (mListFlags & kAcceptsFileDrops);
    return false;
}

// The pointer is compared with the held entries and not dereferenced, so it may come from another
// list or name an item that is already deleted. Both give null.
UIListItem* UIListView::OwnItem(const void* pointer) const {
    return pointer != nullptr && mItems.IndexOf(pointer) >= 0
               ? static_cast<UIListItem*>(const_cast<void*>(pointer))
               : nullptr;
}

void UIListView::MouseMoved(CxPoint point, int32 transit, const CxMessage* drag) {
    UIWindow* window = Window();
    const bool locked = window != nullptr && window->LockViews();
    const bool moving = drag != nullptr && (transit == kInside || transit == kEntered);
    // The marker goes when the drag ends, leaves or does not qualify. mLastDropIndex is written
    // further down only while a marker is set, so that DropLocked can still use the last place.
    if (mDropIndex >= 0 && !(moving && DragQualifies(drag)))
        SetDropMarker(-1, mDropAfter);
    if (moving && DragQualifies(drag)) {
        void* filter = nullptr;
        // The mere presence of the field switches the filter on, even when the pointer it carries
        // is null.
        const bool filtered = drag->FindPointer("under_parent", &filter) == kCxOk;
        int32 index = IndexAtPoint(point, static_cast<const UIListItem*>(filter), filtered);
        // The fallbacks ignore the parent filter: first the row just below the point, then the one
        // just above, and finally the last item, so a drag over empty space still gets a place.
        if (index < 0)
            index = IndexAtPoint(CxPoint(point.x, point.y + kGapProbe));
        if (index < 0)
            index = IndexAtPoint(CxPoint(point.x, point.y - kGapProbe));
        if (index < 0)
            index = CountItems() - 1;
        bool after = false;
        if (index >= 0) {
            const CxRect frame = ItemAt(index)->RowView()->Frame();
            // The lower half of a row means after it: with top 40 and height 20, y = 50 is the
            // first such position.
            after = point.y >= frame.top + frame.Height() * 0.5f;
        } else {
            // An empty list has no row to measure. Index 0 still counts as a set marker, where -1
            // would mean none.
            index = 0;
        }
        if (index != mDropIndex || after != mDropAfter)
            SetDropMarker(index, after);
    }
    if (mDropIndex >= 0)
        mLastDropIndex = mDropIndex;
    if (locked)
        window->UnlockViews();
}

void UIListView::MessageDropped(CxPoint point, CxMessage* message) {
    UIWindow* window = Window();
    const bool locked = window != nullptr && window->LockViews();
    // The work sits in its own method so that each of its early returns still passes the unlock
    // below.
    DropLocked(point, message);
    if (locked)
        window->UnlockViews();
}

void UIListView::DropLocked(CxPoint point, CxMessage* message) {
    if (IsHidden() || message == nullptr)
        return;
    // A drop callback that accepts the code takes the whole drop; neither the move nor the foreign
    // drop hook runs then.
    if (HasDropCallback() && AcceptsCode(message->what)) {
        UIView::MessageDropped(point, message);
        return;
    }
    const bool rows = message->what == kItemDragMessage;
    if (!rows && !(message->what == kFileDropMessage && DragQualifies(message)))
        return;
    CxPoint at;
    // The place is read from the message, not from the point argument; a drop without that field
    // or outside the list is ignored.
    if (message->FindPoint("drop_point", &at) != kCxOk || !Holds(mFrame, at))
        return;
    std::vector<void*> pointers;
    void* pointer = nullptr;
    for (int32 i = 0; message->FindPointer("itemptr", &pointer, i) == kCxOk; ++i)
        pointers.push_back(pointer);
    // The first pointer decides: if this list holds it, the drop is a move within the list,
    // otherwise the items count as foreign.
    if (rows && !pointers.empty() && OwnItem(pointers[0]) != nullptr) {
        if (mLastDropIndex < 0)
            return;
        // A loader may have refilled the list meanwhile: only rows it still holds move.
        CxList items;
        for (void* each : pointers)
            if (UIListItem* item = OwnItem(each))
                items.AddItem(item);
        // The flat index becomes a position among the visible rows and then an index again, which
        // steps over hidden children. With A, its two hidden children and B, a drop after A has
        // ordinal 0, plus 1, and so targets B at index 3.
        int32 ordinal = 0;
        for (int32 i = 0; i < mLastDropIndex && i < CountItems(); ++i)
            if (ItemAt(i)->IsVisible())
                ++ordinal;
        const int32 target = IndexOfVisible(ordinal + (mDropAfter ? 1 : 0));
        MoveItems(items, target, true);
        mDropIndex = -1;
        return;
    }
    if (rows && pointers.empty())
        return;
    // The marker may have been cleared before the drop arrives; it is restored so that the hook
    // can read the place from DropIndex.
    if (mDropIndex < 0)
        mDropIndex = mLastDropIndex;
    if (mForeignDropHook != nullptr) {
        CxList items;
        for (void* each : pointers)
            items.AddItem(each);
        mForeignDropHook(this, at, &items, message);
    }
    mDropIndex = -1;
    Invalidate(0);
}

// Descendants follow their parent directly and have a higher level, so the run ends at the first
// item that does not. Levels 0, 1, 2, 1, 0 give 4 from the first item. The start must be a valid
// index.
int32 UIListView::RunLength(int32 start, bool withDescendants) const {
    int32 length = 1;
    if (!withDescendants)
        return length;
    const uint32 level = ItemAt(start)->OutlineLevel();
    while (start + length < CountItems() && ItemAt(start + length)->OutlineLevel() > level)
        ++length;
    return length;
}

// Changes only the order in mItems, not parents or levels. The target is passed by pointer because
// it moves on with each run, which keeps the runs of one drop in sequence.
bool UIListView::MoveRun(UIListItem* item, int32* target, bool withDescendants, bool askHook) {
    const int32 start = IndexOf(item);
    if (start < 0)
        return false;
    const int32 length = RunLength(start, withDescendants);
    int32& to = *target;
    // A row that keeps its group slides down to the next item of that group, or to the end if
    // there is none.
    if (askHook && (item->DragFlags() & UIListItem::kDragKeepGroup) && to >= 0) {
        while (to < CountItems() && ItemAt(to)->Group() != item->Group())
            ++to;
        if (to >= CountItems())
            to = -1;
    }
    if (to >= start && to < start + length) {
        to += length;
        return false;
    }
    // If the hook returns false, the list leaves the run where it is but advances the target as
    // its own upward move would.
    if (askHook && mMoveHook != nullptr && !mMoveHook(this, item, to)) {
        if (to >= 0 && to < start)
            to += length;
        return true;
    }
    if (to < 0) {
        // Each removal brings the next item of the run to the same index, so the run keeps its
        // order at the end.
        for (int32 n = 0; n < length; ++n)
            mItems.AddItem(mItems.RemoveItem(start));
    } else if (to < start) {
        // Each insertion above fills the hole of the removal, so the next item sits one further
        // on. In A B C D, moving C D to 0 gives C A B D, then C D A B, and the target becomes 2.
        for (int32 k = 0; k < length; ++k)
            mItems.AddItem(mItems.RemoveItem(start + k), to + k);
        to += length;
    } else {
        // The removal shifts the target item up by one, hence the minus 1. In A B C D, moving A B
        // to 3 gives B C A D, then C A B D; D is at 3 again and the target stays.
        for (int32 n = 0; n < length; ++n)
            mItems.AddItem(mItems.RemoveItem(start), to - 1);
    }
    return true;
}

int32 UIListView::MoveItem(UIListItem* item, int32 targetIndex, bool withDescendants) {
    int32 target = targetIndex;
    const int32 start = IndexOf(item);
    if (start < 0)
        return -1;
    // Tested before the move so that the caller can be told; a negative target passes, as it means
    // the end.
    if (target >= start && target < start + RunLength(start, withDescendants))
        return -1;
    MoveRun(item, &target, withDescendants, false);
    RelayoutItems(false);
    return 0;
}

int32 UIListView::MoveItems(const CxList& items, int32 targetIndex, bool withDescendants) {
    int32 target = targetIndex;
    // Ownership is checked again for each item, since the move hook runs between the moves. One
    // layout follows them all.
    for (int32 i = 0; i < items.CountItems(); ++i)
        if (UIListItem* item = OwnItem(items.ItemAt(i)))
            MoveRun(item, &target, withDescendants, true);
    RelayoutItems(false);
    return 0;
}
