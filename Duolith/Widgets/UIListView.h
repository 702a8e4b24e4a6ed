#pragma once
// The list and tree widget: a column of rows (UIListItem) that the user selects and expands. The items
// are kept flat in display order, each parent before its descendants; a row view (the item itself, or
// the content view of a view item) is a child of the list, so rows paint, hide and take the mouse as
// views do. The list draws its background and the drop marker, stacks the visible rows, keeps its data
// rectangle in step with them and runs the selection rules.
//
// Events reach the notification function given at construction (list, code, index) and the listeners
// of the list, each under its mask (kEvent... and kMask...). Application threads that change the list
// hold the window's view lock, as for any view change.

#include "CORVEX/ApplicationKit/CxListenerList.h"
#include "CORVEX/UtilityKit/CxColor.h"
#include "CORVEX/UtilityKit/CxList.h"
#include "Duolith/Views/UIView.h"

#include <vector>

class CxMessage;
class CxTextLayout;
class CxFont;
class UIListItem;

class UIListView : public UIView, public CxListenerList {
public:
    // List flags, fixed at construction.
    static constexpr uint32 kSingleSelection = 0x001;
    static constexpr uint32 kEmptyPressDeselects = 0x002;
    static constexpr uint32 kRowsDraggable = 0x004;
    static constexpr uint32 kAcceptsItemDrops = 0x008;
    static constexpr uint32 kDragsSelection = 0x020;
    static constexpr uint32 kAcceptsFileDrops = 0x040;
    static constexpr uint32 kReportDeselections = 0x080;
    static constexpr uint32 kContextPressSelects = 0x200;
    static constexpr uint32 kContextDoubleIsSingle = 0x400;

    // Event codes of the notification function.
    static constexpr int32 kEventInvoked = 1;
    static constexpr int32 kEventSelected = 2;
    static constexpr int32 kEventDeselected = 3;
    static constexpr int32 kEventContextPress = 4;
    static constexpr int32 kEventReselected = 5;
    static constexpr int32 kEventExpansion = 6;
    static constexpr int32 kEventEmptyPress = 7;
    // Listener masks; collapse-all reaches the listeners only.
    static constexpr uint32 kMaskCollapseAll = 0x40;
    static constexpr uint32 kMaskEmptyPress = 0x80;

    static constexpr int32 kViewKind = 5;
    static constexpr uint32 kItemDragMessage = FourCC("UIli");
    static constexpr uint32 kFileDropMessage = FourCC("_DRP");

    using NotifyFunction = void (*)(UIListView* list, int32 event, int32 index);
    using DragImageHook = void (*)(UIListView* list, UIListItem* item, CxBufferWindow** bitmap, bool* owned,
                                   CxPoint* hotPoint, CxPoint pressPoint);
    using DragMessageHook = void (*)(UIListView* list, UIListItem* item, CxMessage* message);
    using ForeignDropHook = void (*)(UIListView* list, CxPoint point, CxList* items, CxMessage* message);
    using MoveHook = bool (*)(UIListView* list, UIListItem* item, int32 targetIndex);
    using PopupOpenHook = void* (*)(UIListView* list, UIListItem* item);
    using PopupCloseHook = void (*)(UIListView* list, void* handle);

    UIListView(const CxRect& frame, const char* name, uint32 listFlags, NotifyFunction notify);
    // For classes derived from the list: frame (0, 0, 1, 1), no name, no notification, indents 12.
    explicit UIListView(uint32 listFlags);
    ~UIListView() override;

    uint32 ListFlags() const { return mListFlags; }

    // ---- Items ----
    // A negative index appends (under the parent: after its last child and that child's descendants);
    // index n places the item before the n-th top-level item, or under a parent after its n-th child.
    UIListItem* AddItem(UIListItem* item, int32 index, UIListItem* parent);
    // AddItem appending, for lists built top to bottom: when the parent is the last item or one of its
    // ancestors (or null), the new item goes to the end without searching the list; otherwise as AddItem.
    UIListItem* AppendItem(UIListItem* item, UIListItem* parent);
    UIListItem* AddViewItem(UIView* content, int32 index, UIListItem* parent);
    UIListItem* AddTextItem(const char* text, int32 index, UIListItem* parent, CxFont* font);
    // Deletes the item (and with descendants, every item below it); without, its children keep their
    // level and lose their parent.
    void RemoveItem(UIListItem* item, bool withDescendants);
    void RemoveViewItem(UIView* content);
    // Deletes every row and item; no notification, no layout.
    void RemoveAllItems();
    // Takes every item out of the list and the view tree without deleting it, last first, into out (the
    // caller owns them): each is as a new item again, without list, parent or children, so AddItem or
    // AppendItem can bring it back (or UIWindow::DeleteRemoved delete it). No notification, no layout.
    void DetachAllItems(std::vector<UIListItem*>* out);
    // The comparison receives pointers to two item pointers.
    void SortItems(int (*compare)(const void*, const void*));
    int32 CountItems() const { return mItems.CountItems(); }
    UIListItem* ItemAt(int32 index) const;
    int32 IndexOf(const UIListItem* item) const { return mItems.IndexOf(item); }
    UIListItem* VisibleItemAt(int32 n) const;
    int32 IndexOfVisible(int32 n) const;
    int32 IndexOfData(const void* data) const;
    UIListItem* FirstChild(const UIListItem* item) const;

    // ---- Selection ----
    // A press's selection: the selection kind of the item decides what else is cleared. Without
    // notifyNow the event stays pending until FlushNotification.
    void SelectItem(UIListItem* item, bool toggle, bool notifyNow, bool allowPopup);
    // Extends the selection from the nearest selected item to this one (a Shift press).
    void SelectRange(UIListItem* item, bool notifyNow);
    void SelectIndex(int32 index);
    void SelectAll();
    void DeselectAll();
    void DeselectAllExcept(int32 index);
    int32 CurrentSelection(int32 n) const;
    UIListItem* SelectedItem(int32 n) const;
    void InvokeItem(UIListItem* item);
    // Delivers the pending event again (it stays pending).
    void FlushNotification();
    // Event 4 for a secondary or middle press on the item's row.
    void ReportContextPress(UIListItem* item);

    // ---- Outline ----
    void Expand(int32 index);
    void Collapse(int32 index);
    void SetExpanded(UIListItem* item, bool expanded);
    void ExpandAll();
    void CollapseAll();
    // Off around bulk changes: they only edit the list until it is switched on again, which recomputes
    // the visible flags and lays the rows out.
    void SetAutoUpdate(bool on);
    bool AutoUpdate() const { return mAutoUpdate; }

    // ---- Layout and scrolling ----
    void RelayoutItems(bool force);
    void GetMetrics(float* indentBase, float* indentStep, float* gap) const;
    // A negative value leaves its field unchanged.
    void SetMetrics(float indentBase, float indentStep, float gap);
    void ScrollToItem(UIListItem* item);
    void ScrollItemToTop(UIListItem* item);
    // Scrolls as every view does (the data rectangle is the stacked rows), then moves the rows along.
    void ScrollTo(CxPoint offset) override;

    // ---- Hooks ----
    void SetDragImageHook(DragImageHook hook) { mDragImageHook = hook; }
    void SetDragMessageHook(DragMessageHook hook) { mDragMessageHook = hook; }
    void SetForeignDropHook(ForeignDropHook hook) { mForeignDropHook = hook; }
    void SetMoveHook(MoveHook hook) { mMoveHook = hook; }
    void SetItemPopupHooks(PopupOpenHook open, PopupCloseHook close);
    DragImageHook GetDragImageHook() const { return mDragImageHook; }
    DragMessageHook GetDragMessageHook() const { return mDragMessageHook; }
    void* PopupHandle() const { return mPopupHandle; }
    // 'Drag', 'Hide' and 'Remo' close the open item pop-up.
    void Notice(uint32 code) override;

    // ---- Drag and drop (UIListViewDrops.cpp) ----
    // The shown row under the point (-1 outside the list or between rows). Filtered: only the children
    // of the parent count, and between them the nearest drawn row answers.
    int32 IndexAtPoint(CxPoint point) const;
    int32 IndexAtPoint(CxPoint point, const UIListItem* parentFilter, bool filtered) const;
    // Moves the item (with its descendants) before the index (-1: to the end): 0, or -1 when the index
    // lies inside the moved run. Asks no hook.
    int32 MoveItem(UIListItem* item, int32 targetIndex, bool withDescendants);
    // Moves the items in order as a drop does, asking the move hook for each; items the list does not
    // hold are skipped. 0.
    int32 MoveItems(const CxList& items, int32 targetIndex, bool withDescendants);
    void MouseMoved(CxPoint point, int32 transit, const CxMessage* drag) override;
    void MessageDropped(CxPoint point, CxMessage* message) override;
    int32 LastDropIndex() const { return mLastDropIndex; }

    // The drop marker (kept by the list's drag-and-drop handling).
    int32 DropIndex() const { return mDropIndex; }
    bool DropAfter() const { return mDropAfter; }
    void SetDropMarker(int32 index, bool after);
    // 0xFFFFD800 on a dark list background, else black.
    CxColor MarkerColor() const;
    // The band the drop marker covers, across the list: below the row for an after marker, above it
    // otherwise (the first row's from its top down as well, where the row draws it); the list's top edge
    // when no row has the index.
    CxRect DropBand() const;

    // ---- View slots ----
    void Draw(CxBufferWindow& target, CxRect area) override;
    void MouseDown(CxPoint point, uint32 buttons, int32 clicks, uint32 modifiers) override;
    void MouseWheel(CxPoint point, float delta, uint32 modifiers) override;
    bool Layout(float width, float height) override;
    void CalcSizes() override;

private:
    friend class UIListItem;

    void InitFields(uint32 listFlags, float indent);
    bool DragQualifies(const CxMessage* drag) const;
    void DropLocked(CxPoint point, CxMessage* message);
    UIListItem* OwnItem(const void* pointer) const;
    int32 RunLength(int32 start, bool withDescendants) const;
    // One run of a move; false when nothing moved (the target then lay inside the run).
    bool MoveRun(UIListItem* item, int32* target, bool withDescendants, bool askHook);
    void Insert(UIListItem* item, int32 index, UIListItem* parent);
    // The item's row at that index of the items (negative: the end), sized and added to the views.
    void Place(UIListItem* item, int32 at);
    void RemoveOne(UIListItem* item, bool withDescendants);
    void RecomputeVisible();
    // Places the visible rows for the offset; returns the y after the last row (gap included).
    float PlaceRows(float sx, float sy, bool movesOnly, bool* placedAny);
    void Deliver(int32 code, int32 index);
    void Report(int32 code, int32 index, bool notifyNow);
    void NotifyFunctionOnly(int32 code, int32 index);
    void OpenPopup(UIListItem* item, bool checkLayer);
    void ClosePopup();
    void ChangeExpansion(UIListItem* item, bool expanded);
    void ScrollItem(UIListItem* item, bool toMiddle);
    // Alpha of the layer that shows the list; 1.0 for the window's own tree and outside a window.
    float LayerAlpha() const;
    // The frame moved by (dx, dy) without touching the rows, to draw a row into a drag image.
    void ShiftFrame(float dx, float dy) { mFrame.OffsetBy(dx, dy); }

    uint32 mListFlags = 0;
    bool mAutoUpdate = true;
    NotifyFunction mNotify = nullptr;
    // Display order; drawing items are deleted through the view tree, view item records by the list.
    CxList mItems;
    uint32 mBackgroundColor = 0xF60000;
    float mInitialWidth = 0;
    float mInitialHeight = 0;
    float mIndentBase = 12;
    float mIndentStep = 12;
    float mGap = 2;
    int32 mDropIndex = -1;
    int32 mLastDropIndex = -1;
    bool mDropAfter = false;
    DragImageHook mDragImageHook = nullptr;
    DragMessageHook mDragMessageHook = nullptr;
    ForeignDropHook mForeignDropHook = nullptr;
    MoveHook mMoveHook = nullptr;
    int32 mPendingCode = -1;
    int32 mPendingIndex = 0;
    PopupOpenHook mPopupOpen = nullptr;
    PopupCloseHook mPopupClose = nullptr;
    void* mPopupHandle = nullptr;
    CxPoint mPopupScroll;
    UIListItem* mPopupItem = nullptr;
    CxPoint mPopupItemTopLeft;
    int32 mLaidOutCount = -1;
    // The size and place of the last size-driven layout.
    float mLaidOutWidth = -1;
    float mLaidOutHeight = -1;
    CxPoint mLaidOutAt;
};
