#pragma once
// The node of every window's view tree: a frame in window coordinates, a name, flag bits, children (owned:
// a view deletes its children), the window it is attached to, and the layout data from which sizes are
// computed bottom-up. A view is an Object, so it can register archivable members.
//
// Size computation covers the arrangements kinds 0 (none), 1 (row) and 2 (column); kinds 3 and 4 are
// sized like a column and a row until the form and column-stop layouts exist.

#include "CORVEX/ApplicationKit/Object.h"
#include "CORVEX/UtilityKit/CxOwningList.h"
#include "CORVEX/UtilityKit/CxPoint.h"
#include "CORVEX/UtilityKit/CxRect.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <atomic>
#include <functional>

class Context;
class CxBufferWindow;
class CxMessage;
class DataItem;
class UIWindow;

class UIView : public Object {
public:
    // View flag bits read by the size computation.
    static constexpr uint32 kFlagNotInLayout = 0x1;
    // Set by installing a mouse hook.
    static constexpr uint32 kFlagMouseHook = 0x8;
    static constexpr uint32 kFlagHasHelp = 0x10;
    static constexpr uint32 kFlagDrawsItself = 0x40;
    static constexpr uint32 kFlagPreferMaximum = 0x10000;
    static constexpr uint32 kFlagKeepFrameSize = 0x20000;
    static constexpr uint32 kFlagColumnNarrowestMaximum = 0x1000000;
    static constexpr uint32 kFlagRowLowestMaximum = 0x2000000;

    // Arrangements of children.
    static constexpr int32 kKindNone = 0;
    static constexpr int32 kKindRow = 1;
    static constexpr int32 kKindColumn = 2;
    static constexpr int32 kKindForm = 3;
    static constexpr int32 kKindColumnStops = 4;

    // Weight -2: the view keeps its preferred size and its limits are made equal to it.
    static constexpr float kWeightFixed = -2.0f;
    // SetSizeLimits stores a weight only from this value up.
    static constexpr float kLowestWeight = -3.0f;
    static constexpr float kDefaultSpacing = 8.0f;
    static constexpr int32 kNameSize = 32;
    static constexpr int32 kSizeRules = 8;

    // Transits of MouseMoved.
    static constexpr int32 kTransitInside = 1;
    static constexpr int32 kTransitEntered = 2;
    static constexpr int32 kTransitExited = 3;

    // Hooks that see the mouse before the view does; true ends the dispatch.
    using MouseDownHook = bool (*)(UIView* view, CxPoint point, uint32 buttons, int32 clicks,
                                   uint32 modifiers, void* userData);
    using MouseUpHook = bool (*)(UIView* view, CxPoint point, void* userData);
    using MouseMovedHook = bool (*)(UIView* view, CxPoint point, int32 transit, const CxMessage* drag,
                                    void* userData);

    // Size-rule codes: bits 0-3 operation, 4-7 source, 8-13 targets.
    static constexpr uint16 kRuleWidthToPreferred = 0x0C10;
    static constexpr uint16 kRuleHeightToPreferred = 0x3020;
    static constexpr uint16 kRuleFixedWidth = 0x0D00;
    static constexpr uint16 kRuleFixedHeight = 0x3200;

    UIView(const CxRect& frame, const char* name, uint32 flags, float minWidth, float maxWidth,
           float minHeight, float maxHeight, float weight, float alignment);
    // A view placed by a layout: frame (0, 0, 1, 1), flags 0, limits 1 to 6000 both ways.
    UIView(int32 kind, const char* name, float weight, float alignment);
    UIView(const UIView&) = delete;
    UIView& operator=(const UIView&) = delete;
    // Deletes the children. A view that still has a parent must be removed from it first.
    ~UIView() override;

    // Tree. AddChild appends for an index of -1 or out of range, else inserts before the index; null when
    // the child is null, is this view or one of its ancestors, or already has a parent. relayout asks for
    // the child's sizes to be recomputed.
    UIView* AddChild(UIView* child, int32 index = -1, int32 relayout = 1);
    // Appends each non-null view in order; returns this view.
    template <typename... TViews> UIView* AddChildren(TViews*... views) {
        static_assert(sizeof...(views) <= 20, "at most 20 children at once");
        (AddIfNotNull(views), ...);
        return this;
    }
    // 0, or -1 when the view is not a child of this one. The child is not deleted; the window forgets it
    // (and its subtree) as the pressed view and the view under the mouse, and the subtree hears 'Remo'
    // (a list closes its row pop-up). An owner deleting it later does so through UIWindow::DeleteRemoved.
    int32 RemoveChild(UIView* child);
    // Puts the new view in the old one's place, at its index and with its frame; the old view leaves the
    // tree as RemoveChild takes it out (not deleted) and the new subtree gets the window. The new view's
    // hidden count, insets and preferred size stay as they are. relayout asks for the root's layout when
    // the window is shown. 0, or -1 (nothing changed) when either is null, old is not a child, new already
    // has a parent, or the window's views cannot be locked.
    int32 ReplaceChild(UIView* oldChild, UIView* newChild, bool relayout);
    UIView* ChildAt(int32 index) const { return static_cast<UIView*>(mChildren.ItemAt(index)); }
    int32 CountChildren() const { return mChildren.CountItems(); }
    int32 IndexOfChild(const UIView* child) const { return mChildren.IndexOf(child); }
    UIView* Parent() const { return mParent; }
    UIWindow* Window() const { return mWindow; }
    // The first direct child of that name, else the first match in each child's subtree in order.
    UIView* FindChild(const char* childName) const;
    // Gives the whole subtree the window; AttachedToWindow runs each time a view comes into one.
    void AttachToWindow(UIWindow* newWindow);
    virtual void AttachedToWindow(UIWindow*) {}

    // Attributes; setters return the view so that calls chain.
    const char* Name() const { return name; }
    UIView* SetName(const char* text);
    uint32 Flags() const { return flags; }
    UIView* SetFlags(uint32 newFlags);
    // Null means empty; a non-empty text sets kFlagHasHelp (an empty one leaves the flag as it is).
    UIView* SetHelpText(const char* text);
    UIView* SetHelpTextString(const CxString& text);
    // Null when there is no help text.
    const char* HelpText() const;
    // Called right before the help text is read for pop-up help, so a view may set it then; the default
    // does nothing.
    virtual void HelpRequested(CxPoint) {}
    CxRect Frame() const { return mFrame; }
    CxRect Bounds() const { return mFrame; }

    // Visibility: every Hide needs its Show; a hidden view and its subtree are neither drawn nor hit.
    virtual void Hide();
    virtual void Show();
    bool IsHidden() const { return mHiddenCount > 0; }
    // Neither it nor any view above it is hidden.
    bool IsShownThroughParents() const {
        for (const UIView* each = this; each != nullptr; each = each->mParent)
            if (each->IsHidden())
                return false;
        return true;
    }
    int32 HiddenCount() const { return mHiddenCount; }
    // Disabled views get no mouse events.
    virtual void SetEnabled(bool enabled);
    bool IsEnabled() const { return mEnabled.load(std::memory_order_relaxed); }
    // left <= x < right, top <= y < bottom.
    virtual bool Contains(CxPoint point) const;

    // Mouse input, called by the window: presses and releases on its mouse worker, moves and the wheel
    // on its window thread. The defaults do nothing (but the wheel's).
    virtual void MouseDown(CxPoint point, uint32 buttons, int32 clicks, uint32 modifiers);
    virtual bool MouseUp(CxPoint point);
    virtual void MouseMoved(CxPoint point, int32 transit, const CxMessage* drag);
    // 50 units per wheel step, positive away from the user. The default hands it to the nearest scroll
    // view around that shows a bar.
    virtual void MouseWheel(CxPoint point, float delta, uint32 modifiers);
    // For views in the window's move-watch and press-watch lists.
    virtual void WindowMouseMoved(CxPoint point);
    virtual void WindowMouseDown(CxPoint point, uint32 buttons, int32 clicks, uint32 modifiers);

    // The hook when set (true ends it), else the view's own slot (MouseDown only while attached).
    void DispatchMouseDown(CxPoint point, uint32 buttons, int32 clicks, uint32 modifiers);
    bool DispatchMouseUp(CxPoint point);
    void DispatchMouseMoved(CxPoint point, int32 transit, const CxMessage* drag);
    void DispatchMouseWheel(CxPoint point, float delta, uint32 modifiers);
    UIView* SetMouseDownHook(MouseDownHook hook, void* userData);
    UIView* SetMouseUpHook(MouseUpHook hook, void* userData);
    UIView* SetMouseMovedHook(MouseMovedHook hook, void* userData);
    // The deepest visible view under the point in this subtree (later siblings over earlier ones), or
    // null when the point is outside.
    UIView* ViewAt(CxPoint point);
    // True when the view is this one or lies in its subtree; the view itself is never read, so a stale
    // pointer may be asked about.
    bool IsInSubtree(const UIView* view) const;

    // Geometry. The point and size are rounded to whole pixels; children move with the view.
    virtual void MoveTo(CxPoint point, bool redraw);
    // A negative length keeps that edge.
    virtual void ResizeTo(float width, float height, bool redraw);

    // Layout data. A negative limit leaves that limit unchanged; limits are stored as effective and base
    // limits; the weight only when it is -3 or greater; the alignment always.
    UIView* SetSizeLimits(float minW, float maxW, float minH, float maxH, float newWeight,
                          float newAlignment);
    void GetSizeLimits(float* minW, float* maxW, float* minH, float* maxH, float* outWeight,
                       float* outAlignment) const;
    UIView* SetKind(int32 newKind);
    int32 Kind() const { return kind; }
    UIView* SetSpacing(float gap);
    float Spacing() const { return mSpacing; }
    UIView* SetInsets(float left, float top, float right, float bottom);
    UIView* SetPreferredSize(float width, float height);
    void GetPreferredSize(float* width, float* height) const;

    // Size rules run after the limits are trimmed; a ninth rule is dropped.
    UIView* AddSizeRule(uint16 code, float value);
    UIView* ClearSizeRules();
    UIView* FixSizeToPreferred();
    UIView* FixWidthToPreferred();
    UIView* FixHeightToPreferred();
    UIView* SetFixedWidth(float value);
    UIView* SetFixedHeight(float value);
    void ApplySizeRules();

    // A leaf's preferred size from its limits (or its frame, or its maxima, by flag), then the rules.
    virtual void UpdatePreferredSize();
    // Sizes from the leaves up: limits and preferred size of this view from its children.
    virtual void CalcSizes();
    // Marks the preferred size for recomputation.
    void RequestRelayout() { preferredWidth = preferredHeight = -1.0f; }

    // Places the children inside a frame of that size (rows for kind 1, columns for kinds 2 and 3, rows
    // for kind 4 until column stops exist). True when a nested layout reported a change.
    virtual bool Layout(float width, float height);
    // Recomputes the sizes when needed, lays the view out at the size clamped into its limits, resizes it
    // and collects its frame for the next repaint.
    void LayoutTo(float width, float height);
    // Children that take part in a layout (flag 0x1 clear).
    int32 CountLayoutChildren() const;

    // Paints the view's own pixels into the target; the target's clip is the part being redrawn, in
    // window coordinates. The base draws nothing.
    virtual void Draw(CxBufferWindow& target, CxRect area);
    // The view, then its children over it, each clipped to its frame and the area.
    void DrawTree(CxBufferWindow& target, CxRect area);
    // A rectangle in window coordinates that a parent gives a child placed over its own painting (a
    // panel on a scrolling row must not paint over rows that stay fixed): the view and its descendants
    // draw only inside it, and presses outside it miss them. An empty or inverted rectangle hides the
    // view whole; by default nothing is clipped beyond the frame.
    void SetClipRect(const CxRect& clip) {
        mClipRect = clip;
        mHasClip = true;
    }
    void ClearClipRect() { mHasClip = false; }
    bool HasClipRect() const { return mHasClip; }
    CxRect ClipRect() const { return mClipRect; }
    // True when the point is inside the clip rectangle, or no clip rectangle is set.
    bool InsideClip(CxPoint point) const {
        return !mHasClip || (point.x >= mClipRect.left && point.x < mClipRect.right &&
                             point.y >= mClipRect.top && point.y < mClipRect.bottom);
    }
    // Collects the view's frame in its window for the next repaint (mode 0 or below) or paints it now.
    void Invalidate(int32 mode = 0);
    // Hands the rectangle (window coordinates) and the mode to the window's Invalidate; now then has the
    // window thread paint it and waits for that, so it is asked only without the view lock.
    void InvalidateRect(const CxRect& rect, bool now, int32 mode);

    // ---- Scrolling, relayout requests and further tree operations ----
    // Views hidden by a Hide of their own take no room in their parent's layout; their Show asks for a
    // relayout.
    static constexpr uint32 kFlagHiddenTakesNoRoom = 0x4000000;
    // The data rectangle: the scrollable content in data units, (0, 0, -1, -1) when not scrollable; the
    // scales are pixels per data unit.
    CxRect DataRect(float* scaleX = nullptr, float* scaleY = nullptr) const;
    // Stores both and clamps the scroll offset; repaints the view and the linked bars whose axis changed.
    void SetDataRect(const CxRect& rect, float scaleX, float scaleY);
    CxPoint ScrollOffset() const { return mScrollOffset.load(std::memory_order_relaxed); }
    // Rounds the point, stores and clamps it; the linked bars are repainted when the offset changed.
    virtual void ScrollTo(CxPoint point);
    // The visible part of the data, clamping the stored offset on the way; the data rectangle itself when
    // it is invalid.
    CxRect VisibleDataRect();
    // Frame scroll mode, for a target moved under a smaller viewport: each offset coordinate is lowered
    // to the frame length minus the data length (at least 0) when above it.
    void SetFrameModeDataRect(const CxRect& rect, float scaleX, float scaleY);
    // Frame mode: stores the offset unrounded with the same lowering; repaints nothing.
    void SetScrollOffset(CxPoint point);
    // Scroll bars told of every change of the offset or the data rectangle; not owned.
    UIView* SetScrollBars(UIView* horizontal, UIView* vertical);
    UIView* ScrollBar(bool vertical) const { return vertical ? mVerticalBar : mHorizontalBar; }
    // Marks the preferred size for recomputation and, when attached, records a relayout of the root in
    // the window: mode 0 at its current size, 2 at the size the point gives.
    void RequestRelayout(int32 mode, CxPoint point);
    // RemoveChild, then deletes the child (through UIWindow::DeleteRemoved, so a press being handed to it
    // ends first); -1 when it is not a child (nothing is deleted). Owners use it instead of RemoveChild and
    // delete.
    int32 DeleteChild(UIView* child);
    // Empties the child list without touching the children.
    void ForgetChildren();
    // Takes every child out at once under the view lock (nothing when it cannot be taken): the window
    // forgets them as pressed, hovered and watching views, and deleteChildren deletes them (as
    // DeleteChild does, so a press being handed to one ends first). No 'Remo' notices. relayout asks for a
    // relayout and repaints the view while the window is shown.
    void RemoveAllChildren(bool relayout, bool deleteChildren);
    // Hidden by a Hide of its own: a hidden count above the other view's (null: the parent's).
    bool IsHiddenSelf(const UIView* other = nullptr) const;
    // Free for the owner.
    uint32 Tag = 0;
    // The owner's object kept with the view (not owned).
    UIView* SetUserData(void* data) {
        mUserData = data;
        return this;
    }
    void* UserData() const { return mUserData; }
    // Registers a named data member (owned by the view from then on), found again through
    // Object::FindMemberCollection.
    UIView* RegisterMember(DataItem* member) {
        AddCollection(member);
        return this;
    }

    // ---- Targets, drops, notices and the hit test's flags ----
    // Takes mouse moves (enter, inside, exit).
    static constexpr uint32 kFlagTakesMoves = 0x2;
    // Clips its children to the window's clip override while they draw.
    static constexpr uint32 kFlagClipChildren = 0x80;
    // A hit in this child ends the search of its siblings.
    static constexpr uint32 kFlagEndsHitSearch = 0x20;
    // A miss in this child lets the search go on to its next sibling.
    static constexpr uint32 kFlagHitSearchGoesOn = 0x4000;
    // This view, or a descendant of it, takes any drop at once.
    static constexpr uint32 kFlagTakesAllDrops = 0x8000000;
    static constexpr int32 kAcceptedCodes = 4;
    static constexpr uint32 kNoticeHide = FourCC("Hide");
    static constexpr uint32 kNoticeShow = FourCC("Show");
    static constexpr uint32 kNoticeRemoved = FourCC("Remo");
    static constexpr uint32 kNoticeDrag = FourCC("Drag");
    using DropCallback = std::function<void(UIView* view, CxMessage* message)>;

    // Not owned. Null inherits.
    UIView* SetTarget(Context* target);
    // The first target on the chain view, parent, grandparent ...; else the window's default target;
    // null without a window.
    Context* Target() const;
    UIView* SetDropCallback(DropCallback callback);
    bool HasDropCallback() const { return static_cast<bool>(mDropCallback); }
    // A drop on the view; the default hands it to the drop callback when one is set.
    virtual void MessageDropped(CxPoint point, CxMessage* message);
    // The code takes the first free one of four slots; a fifth code, or 0, is dropped.
    UIView* AddAcceptedCode(uint32 code);
    uint32 AcceptedCode(int32 index) const;
    bool AcceptsCode(uint32 code) const;
    // 'Hide', 'Show', 'Remo' and 'Drag'. The default does nothing.
    virtual void Notice(uint32 code);
    // The notice to the view, then to every descendant, each view before its children.
    void NoticeTree(uint32 code);
    // True when an ancestor (not the view itself) has one of the bits.
    bool HasAncestorFlag(uint32 mask) const;

    // Effective size limits, which the layouts read and some builders set directly.
    float minWidth = 1.0f;
    float maxWidth = 6000.0f;
    float minHeight = 1.0f;
    float maxHeight = 6000.0f;
    // -1 = to be computed.
    float preferredWidth = -1.0f;
    float preferredHeight = -1.0f;
    float weight = 0.0f;
    float alignment = 0.0f;
    // The limits as set by the owner.
    float baseMinWidth = 1.0f;
    float baseMaxWidth = 6000.0f;
    float baseMinHeight = 1.0f;
    float baseMaxHeight = 6000.0f;
    float insetLeft = 0.0f;
    float insetTop = 0.0f;
    float insetRight = 0.0f;
    float insetBottom = 0.0f;

protected:
    CxRect mFrame;
    CxRect mClipRect;
    bool mHasClip = false;

private:
    void AddIfNotNull(UIView* view) {
        if (view != nullptr)
            AddChild(view, -1);
    }
    // A child's sizes refreshed and trimmed by its base limits, before this view aggregates them.
    void RefreshChild(UIView* child, bool force);
    void AggregateChildren();
    void ShiftDescendantsHidden(int32 delta);
    void LayoutRow(float availW, float availH, bool& changed);
    void LayoutColumn(float availW, float availH, bool& changed);
    bool PlaceChild(UIView* child, const CxRect& rect, float width, float height);
    float SizeValue(int32 source, float value) const;
    void SetSizeValue(int32 target, float value);

    // Written under the view lock; read from any thread (a library's report posts to the view's window).
    std::atomic<UIWindow*> mWindow{nullptr};
    UIView* mParent = nullptr;
    uint32 flags = 0;
    char name[kNameSize] = {};
    CxString mHelpText;
    bool mAttached = false;
    // Read by hit tests and presses outside the view lock as well as by drawing.
    std::atomic<bool> mEnabled{true};
    int32 mHiddenCount = 0;
    MouseDownHook mMouseDownHook = nullptr;
    MouseUpHook mMouseUpHook = nullptr;
    MouseMovedHook mMouseMovedHook = nullptr;
    void* mMouseDownData = nullptr;
    void* mMouseUpData = nullptr;
    void* mMouseMovedData = nullptr;
    int32 kind = kKindNone;
    float mSpacing = kDefaultSpacing;
    uint16 mRuleCodes[kSizeRules] = {};
    float mRuleValues[kSizeRules] = {};
    // Owns its items: a view deletes its children; RemoveChild hands the child back to the caller.
    CxOwningList<UIView> mChildren;

    // Scrolling, and children left out of the column layouts.
    bool LeftOutOfLayout(const UIView* child) const;
    void ClampScrollOffset(CxRect* visible);
    CxRect mDataRect = CxRect(0, 0, -1, -1);
    // The data rectangle is a moved target's viewport in window coordinates, not a range of data.
    bool mFrameModeData = false;
    // Atomic: the mouse worker reads it while the window thread clamps it to a new size or data rect.
    std::atomic<CxPoint> mScrollOffset{CxPoint()};
    float mScaleX = 1.0f;
    float mScaleY = 1.0f;
    UIView* mHorizontalBar = nullptr;
    UIView* mVerticalBar = nullptr;

    // Targets, drops and notices.
    void NoticeDescendants(uint32 code);
    Context* mTarget = nullptr;
    void* mUserData = nullptr;
    DropCallback mDropCallback;
    uint32 mAcceptedCodes[kAcceptedCodes] = {};
};
