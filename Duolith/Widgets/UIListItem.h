#pragma once
// One row of a UIListView. A drawing item is itself the row view and draws the row in a subclass; a view
// item is a record holding a content view the application supplied, which is the row view instead (the
// record never enters the view tree, so presses on such a row reach the content view).
//
// The item knows its place in the tree (parent, outline level, child count, expanded and visible flags),
// its selection rules (selection kind, group number) and its drag behaviour; the list keeps these up to
// date. Presses on a drawing item run here on the window's mouse worker: the expander toggles, a double
// click invokes, a press selects and, on a draggable list, a move or a half-second hold starts a drag.

#include "Duolith/Views/UIView.h"

#include <atomic>

class CxTextLayout;
class UIListView;

class UIListItem : public UIView {
public:
    // Drag flags: the low two bits, then bit 0x4.
    static constexpr uint32 kDragNever = 1;
    static constexpr uint32 kDragAmongSiblings = 2;
    static constexpr uint32 kDragKeepGroup = 0x4;

    // A drawing item; subclasses pass a null list, which insertion replaces.
    explicit UIListItem(UIListView* list);
    // A view item around the content view (not owned by the record: it is a child of the list).
    UIListItem(UIListView* list, UIView* content);
    ~UIListItem() override;

    // Selection, for items that are selectable and of a kind other than -1; each repaints the row.
    void Select();
    void Deselect();
    bool IsSelected() const { return mSelected; }
    void SetSelectable(bool selectable) { mSelectable = selectable; }
    bool IsSelectable() const { return mSelectable; }
    // The row's own enabled state; the view's stays as it is.
    void SetEnabled(bool enabled) override;
    bool IsItemEnabled() const { return mItemEnabled; }

    UIListItem* SetData(void* data) {
        mData = data;
        return this;
    }
    void* Data() const { return mData; }
    // An application block; an owned one is freed with free() when the item goes.
    void SetAttachment(void* attachment, bool owned);
    void* Attachment() const { return mAttachment; }

    UIView* ContentView() const { return mContent; }
    // The view that stands for the row in the list: the content view of a view item, else the item.
    UIView* RowView() { return mContent != nullptr ? mContent : this; }
    UIListItem* Parent() const { return mParent; }
    UIListView* ListView() const { return mList; }
    uint32 OutlineLevel() const { return mLevel; }
    int32 ChildCount() const { return mChildCount; }
    bool IsExpanded() const { return mExpanded; }
    bool IsVisible() const { return mVisible; }

    // Set by the application on the items it creates.
    int32 Group() const { return mGroup; }
    void SetGroup(int32 group) { mGroup = group; }
    uint32 DragFlags() const { return mDragFlags; }
    void SetDragFlags(uint32 dragFlags) { mDragFlags = dragFlags; }
    // -2 to 7 (the list's selection table); -1 never selects.
    int32 SelectionKind() const { return mSelectionKind; }
    void SetSelectionKind(int32 kind) { mSelectionKind = kind; }
    // 0: the expander is a triangle; otherwise a box with a minus or a plus.
    void SetBoxStyle(uint32 boxStyle) { mBoxStyle = boxStyle; }

    // Raw setters: no layout, no notification. Expansion goes through the list; SetExpandedFlag serves
    // building a tree with the list's auto-update off.
    void SetExpandedFlag(bool expanded) { mExpanded = expanded; }
    void SetVisible(bool visible) { mVisible = visible; }

    // The expander's box relative to the row's top-left corner.
    CxRect ExpanderRect() const { return mExpander; }
    void SetExpanderLeft(float x);
    void SetAccessory(UIView* view, CxPoint offset);
    UIView* Accessory() const { return mAccessory; }
    CxPoint AccessoryOffset() const { return mAccessoryOffset; }

    // The item's frame within the list's frame; false when nothing of it is inside.
    bool VisibleRect(CxRect* rect) const;
    // Repaints the part of the row inside the list at the next paint.
    void RepaintRow();

    void MouseDown(CxPoint point, uint32 buttons, int32 clicks, uint32 modifiers) override;
    void MouseWheel(CxPoint point, float delta, uint32 modifiers) override;
    // Drags over the row and drops on it are the list's.
    void MouseMoved(CxPoint point, int32 transit, const CxMessage* drag) override;
    void MessageDropped(CxPoint point, CxMessage* message) override;

    // Draws the expander of an item with children (moving row->left in by the indentation) and the
    // in-row drop marker. Drawing subclasses call it with their row.
    virtual void DrawDecorations(CxBufferWindow& target, CxRect* row);
    // May give the drag image: a bitmap (owned when *owned is set) and its hot point. The default gives
    // none, which leaves the row drawn on white.
    virtual void GetDragImage(CxBufferWindow** bitmap, bool* owned, CxPoint* hotPoint, CxPoint pressPoint);

    // The line height of the font engine's default font (ascent + descent + leading), whole pixels.
    static int32 DefaultLineHeight();

private:
    friend class UIListView;

    void PrimaryPress(CxPoint point, uint32 modifiers);
    // The drag after a press that moved or held; it ends the press itself, while the item is known to be
    // there.
    void RunDrag(CxPoint point);
    CxRect RowRect() const;

    UIView* mAccessory = nullptr;
    CxPoint mAccessoryOffset;
    UIView* mContent = nullptr;
    UIListItem* mParent = nullptr;
    UIListView* mList = nullptr;
    uint32 mLevel = 0;
    bool mSelected = false;
    bool mItemEnabled = true;
    bool mExpanded = true;
    bool mVisible = true;
    bool mSelectable = true;
    uint32 mDragFlags = 0;
    int32 mSelectionKind = 0;
    int32 mChildCount = 0;
    void* mData = nullptr;
    void* mAttachment = nullptr;
    bool mOwnsAttachment = false;
    CxRect mExpander;
    uint32 mBoxStyle = 0;
    int32 mGroup = 0;
    std::atomic<bool> mHandlingPress{false};
};

// The expander triangle in the "List Collapse Triangle" colour: pointing down when expanded, else right.
void DrawDisclosureTriangle(CxBufferWindow& target, CxRect rect, bool expanded);

// Shortens the text with "..." at its end (or start) to the width in the layout's font, cutting between
// characters; out receives at most outSize bytes, terminated. Returns 1.
int32 FitTextToWidth(CxTextLayout* layout, const char* text, char* out, int32 outSize, int32 maxWidth,
                     bool cutAtStart);
