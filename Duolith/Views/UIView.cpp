/*
 * Keeps a tree of views, computes their sizes, places and draws them, and passes mouse input to
 * them. Sizing goes in two passes: CalcSizes gathers limits from the leaves upward, Layout shares
 * out the real room from the top down, and LayoutTo repeats the pair while a layout reports a
 * change. Frames of all levels share one coordinate system, so moving a view moves its descendants
 * too. Adding, removing and replacing children in a window happens under the window's view lock
 * and is refused when the lock cannot be had. A view's hidden count includes the hides of its
 * ancestors, so whoever changes it must shift the whole subtree.
 */
#include "Duolith/Views/UIView.h"

#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "Duolith/Widgets/UIScrollView.h"
#include "Duolith/Windows/UIViewLock.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The start of a running minimum, well above the 6000 that views get as their usual maximum.
constexpr float kSmallestMaximumStart = 100000.0f;

// Sources and targets of the size rules.
enum SizeValueIndex : int32 {
    // The numbers serve twice: as the source in a rule code, and, less one, as the bit number in
    // its target mask. A source outside 1 to 6 stands for the rule's own value.
    kPreferredWidth = 1,
    kPreferredHeight = 2,
    kMinimumWidth = 3,
    kMaximumWidth = 4,
    kMinimumHeight = 5,
    kMaximumHeight = 6,
};

// Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2.
inline float RoundPixel(float v) {
    return std::floor(v + 0.5f);
}

} // namespace

// The limits are stored twice. The base copies keep what the owner asked for, while the plain ones
// are recomputed by each size pass and held against the base.
UIView::UIView(const CxRect& frame, const char* name, uint32 flags, float minWidth, float maxWidth,
               float minHeight, float maxHeight, float weight, float alignment)
    : minWidth(minWidth), maxWidth(maxWidth), minHeight(minHeight), maxHeight(maxHeight), weight(weight),
      alignment(alignment), baseMinWidth(minWidth), baseMaxWidth(maxWidth), baseMinHeight(minHeight),
      baseMaxHeight(maxHeight), mFrame(frame), flags(flags) {
    // The list owns the children: they are deleted with this view unless they are taken out first.
    mChildren.ownsItems = true;
    SetName(name);
}

UIView::UIView(int32 kind, const char* name, float weight, float alignment)
    : UIView(CxRect(0, 0, 1, 1), name, 0, 1, 6000, 1, 6000, weight, alignment) {
    this->kind = kind;
}

// The children go first, while this view is still whole.
UIView::~UIView() {
    // A layer's view deleted by its owner takes the layer along: the window's animator may be stepping it.
    // A window already going is not in the list Hold looks in, and frees its layers itself.
    if (mWindow != nullptr && mParent == nullptr) {
        const UIWindow::Hold held(mWindow);
        if (held.Window() != nullptr)
            held.Window()->ForgetDeletedView(this);
    }
    mChildren.MakeEmpty();
}

// Returns this view, or null when the child is refused: it is null, has a parent already, is this
// view or one of its ancestors, or the lock was not granted. A refused child stays with the
// caller.
UIView* UIView::AddChild(UIView* child, int32 index, int32 relayout) {
    if (child == nullptr || child->mParent != nullptr)
        return nullptr;
    // Adding a view below itself would make the tree a cycle.
    for (const UIView* up = this; up != nullptr; up = up->mParent) {
        if (up == child)
            return nullptr;
    }
    // A windowed tree changes only under its view lock; refused, nothing changes.
    UIWindow* lockedWindow = mWindow;
    if (lockedWindow != nullptr && !lockedWindow->LockViews())
        return nullptr;
    mChildren.AddItem(child, index);
    // The child takes the parent's visibility; its subtree moves by the same amount.
    const int32 delta = mHiddenCount - child->mHiddenCount;
    // The count is overwritten, so a Hide made before the adding does not last. With a child at 1,
    // its own child at 2 and a visible parent, the shift is -1 and they end at 0 and 1.
    child->mHiddenCount = mHiddenCount;
    child->ShiftDescendantsHidden(delta);
    // AttachedToWindow runs inside this call, before mParent is set, so a handler cannot yet climb
    // from the child to this view.
    if (mWindow != nullptr)
        child->AttachToWindow(mWindow);
    child->mParent = this;
    if (relayout != 0)
        child->RequestRelayout();
    if (lockedWindow != nullptr) {
        lockedWindow->UnlockViews();
        child->Invalidate(0);
    }
    return this;
}

// Takes the child out without deleting it: on 0 the caller owns it, on -1 nothing has changed.
int32 UIView::RemoveChild(UIView* child) {
    if (child == nullptr || child->mParent != this)
        return -1;
    UIWindow* lockedWindow = mWindow;
    if (lockedWindow != nullptr && !lockedWindow->LockViews())
        return -1;
    // The window has to drop its mouse references into the subtree while it is still attached, or
    // later mouse events could go to views that have left.
    if (mWindow != nullptr)
        Window()->ForgetMouseViewsIn(child);
    // Lists take their rows off last first: the last child is found without a search.
    const int32 last = mChildren.CountItems() - 1;
    const bool removed = last >= 0 && mChildren.ItemAt(last) == child ? mChildren.RemoveItem(last) != nullptr
                                                                      : mChildren.RemoveItem(child);
    if (removed) {
        child->mParent = nullptr;
        child->mWindow = nullptr;
        // The notice goes out after the links are cut, so a handler finds the child without parent
        // or window. Only the top of the subtree has its window pointer cleared; AttachToWindow
        // allows for that.
        child->NoticeTree(kNoticeRemoved);
    }
    if (lockedWindow != nullptr) {
        // The child keeps its frame after the removal, which tells the window what area to paint
        // again.
        if (removed)
            lockedWindow->Invalidate(child->Frame(), 0);
        lockedWindow->UnlockViews();
    }
    return removed ? 0 : -1;
}

// Puts the new child in the old one's place in the list, so the drawing order stays. The old child
// is not deleted and passes to the caller; -1 means that nothing was changed.
int32 UIView::ReplaceChild(UIView* oldChild, UIView* newChild, bool relayout) {
    if (oldChild == nullptr || newChild == nullptr || oldChild->mParent != this ||
        newChild->mParent != nullptr)
        return -1;
    for (const UIView* up = this; up != nullptr; up = up->mParent) {
        if (up == newChild)
            return -1;
    }
    UIWindow* lockedWindow = mWindow;
    if (lockedWindow != nullptr && !lockedWindow->LockViews())
        return -1;
    if (mWindow != nullptr)
        Window()->ForgetMouseViewsIn(oldChild);
    mChildren.ReplaceItem(mChildren.IndexOf(oldChild), newChild);
    // With the old frame the new child covers the same area even when no relayout is asked for.
    newChild->mFrame = oldChild->mFrame;
    oldChild->mParent = nullptr;
    oldChild->mWindow = nullptr;
    newChild->mParent = this;
    oldChild->NoticeTree(kNoticeRemoved);
    if (mWindow != nullptr)
        newChild->AttachToWindow(mWindow);
    if (lockedWindow != nullptr) {
        if (relayout && !lockedWindow->IsHidden())
            lockedWindow->RequestRootRelayout(0, CxPoint());
        lockedWindow->Invalidate(newChild->Frame(), 0);
        lockedWindow->UnlockViews();
    }
    return 0;
}

// All direct children are compared before any of them is searched, so a direct child wins over a
// deeper view of the same name.
UIView* UIView::FindChild(const char* childName) const {
    if (childName == nullptr)
        return nullptr;
    for (int32 i = 0; i < CountChildren(); ++i) {
        // Stored names are cut to kNameSize - 1 characters, so only that many are compared; a
        // longer name still finds the view that was given it.
        if (std::strncmp(ChildAt(i)->name, childName, kNameSize - 1) == 0)
            return ChildAt(i);
    }
    for (int32 i = 0; i < CountChildren(); ++i) {
        if (UIView* found = ChildAt(i)->FindChild(childName))
            return found;
    }
    return nullptr;
}

void UIView::AttachToWindow(UIWindow* newWindow) {
    // A view put back, in its window or another, hears it again, so that it catches up on what it
    // missed while out (a library's change). A removed subtree's views below its top still name the
    // window they left: coming in with their top, they come in too.
    const auto attach = [newWindow](const auto& self, UIView* view, bool came) -> void {
        // A view already attached to this same window only has its pointer stored again. Once one
        // view counts as coming in, everything below it does too.
        const bool comes = newWindow != nullptr && (came || !view->mAttached || view->mWindow != newWindow);
        view->mWindow = newWindow;
        view->mAttached = newWindow != nullptr;
        // A parent hears of the window before its children do.
        if (comes)
            view->AttachedToWindow(newWindow);
        for (int32 i = 0; i < view->CountChildren(); ++i)
            self(self, view->ChildAt(i), comes);
    };
    // The lambda is passed to itself because it has no name inside its own body. The top starts
    // with false and is judged by its own state alone.
    attach(attach, this, false);
}

UIView* UIView::SetName(const char* text) {
    // Clearing the buffer first guarantees a terminating zero, since strncpy adds none when the
    // text fills all it may copy. A null text leaves an empty name.
    std::memset(name, 0, sizeof name);
    if (text != nullptr)
        std::strncpy(name, text, kNameSize - 1);
    return this;
}

UIView* UIView::SetFlags(uint32 newFlags) {
    flags = newFlags;
    return this;
}

UIView* UIView::SetHelpText(const char* text) {
    mHelpText.SetTo(text);
    if (mHelpText.Length() > 0)
        flags |= kFlagHasHelp;
    return this;
}

UIView* UIView::SetHelpTextString(const CxString& text) {
    return SetHelpText(text.Text());
}

const char* UIView::HelpText() const {
    return mHelpText.Length() > 0 ? mHelpText.Text() : nullptr;
}

// Takes a position in the coordinates of the frame, not relative to the parent, and shifts all
// descendants by the same distance.
void UIView::MoveTo(CxPoint point, bool redraw) {
    if (point.x == mFrame.left && point.y == mFrame.top)
        return;
    // The target is rounded before the distance is taken, so a frame on whole pixels stays on
    // them. A move of less than a pixel may come to nothing and returns below.
    const float dx = RoundPixel(point.x) - mFrame.left;
    const float dy = RoundPixel(point.y) - mFrame.top;
    if (dx == 0 && dy == 0)
        return;
    CxRect before = mFrame;
    mFrame.OffsetBy(dx, dy);
    CxRect after = mFrame;
    for (int32 i = 0; i < CountChildren(); ++i) {
        UIView* child = ChildAt(i);
        CxRect left = child->mFrame;
        child->MoveTo(CxPoint(child->mFrame.left + dx, child->mFrame.top + dy), redraw);
        // Children may reach outside this frame, so the old and new areas grow to hold them.
        before = before | left;
        after = after | child->mFrame;
    }
    // What the view left shows what lies below it again; where it went it draws itself.
    if (!redraw || mWindow == nullptr || (flags & kFlagDrawsItself) == 0)
        return;
    const CxRect both = before | after;
    // One rectangle is used when it is smaller than two. A view of 100 by 20 moved right by 10
    // needs 2200 pixels instead of 4000; moved by 300, the union would be 8000 and the areas are
    // sent apart.
    if (both.Width() * both.Height() < before.Width() * before.Height() + after.Width() * after.Height()) {
        Window()->Invalidate(both, 0);
    } else {
        Window()->Invalidate(before, 0);
        Window()->Invalidate(after, 0);
    }
}

// A negative width or height leaves that side as it is. The top left corner stays, and children
// are not touched: arranging them is the work of Layout.
void UIView::ResizeTo(float width, float height, bool redraw) {
    if (width == mFrame.Width() && height == mFrame.Height())
        return;
    const CxRect before = mFrame;
    if (width >= 0)
        mFrame.right = mFrame.left + RoundPixel(width);
    if (height >= 0)
        mFrame.bottom = mFrame.top + RoundPixel(height);
    // A new size may show more of the data: the offset is clamped again, by the rule of its mode (a moved
    // target's viewport lies in window coordinates, and clamped as data its offset took the viewport's top).
    if (mDataRect.IsValid() && mFrameModeData)
        SetScrollOffset(ScrollOffset());
    else if (mDataRect.IsValid())
        ScrollTo(ScrollOffset());
    if (redraw && mWindow != nullptr && (flags & kFlagDrawsItself) != 0)
        Window()->Invalidate(before | mFrame, 0);
}

// A negative limit, or a weight below kLowestWeight, keeps the present value; the alignment is
// stored in any case. Limits go into the base copies too, or the next ApplySizeRules would bring
// the old ones back.
UIView* UIView::SetSizeLimits(float minW, float maxW, float minH, float maxH, float newWeight,
                              float newAlignment) {
    if (minW >= 0)
        minWidth = baseMinWidth = minW;
    if (maxW >= 0)
        maxWidth = baseMaxWidth = maxW;
    if (minH >= 0)
        minHeight = baseMinHeight = minH;
    if (maxH >= 0)
        maxHeight = baseMaxHeight = maxH;
    if (newWeight >= kLowestWeight)
        weight = newWeight;
    alignment = newAlignment;
    return this;
}

void UIView::GetSizeLimits(float* minW, float* maxW, float* minH, float* maxH, float* outWeight,
                           float* outAlignment) const {
    if (minW)
        *minW = minWidth;
    if (maxW)
        *maxW = maxWidth;
    if (minH)
        *minH = minHeight;
    if (maxH)
        *maxH = maxHeight;
    if (outWeight)
        *outWeight = weight;
    if (outAlignment)
        *outAlignment = alignment;
}

UIView* UIView::SetKind(int32 newKind) {
    kind = newKind;
    return this;
}

UIView* UIView::SetSpacing(float gap) {
    mSpacing = gap;
    return this;
}

UIView* UIView::SetInsets(float left, float top, float right, float bottom) {
    insetLeft = left;
    insetTop = top;
    insetRight = right;
    insetBottom = bottom;
    return this;
}

// A negative width marks the sizes as not computed: the next CalcSizes then makes leaf children
// work out their preferred sizes anew.
UIView* UIView::SetPreferredSize(float width, float height) {
    preferredWidth = width;
    preferredHeight = height;
    return this;
}

void UIView::GetPreferredSize(float* width, float* height) const {
    if (width)
        *width = preferredWidth;
    if (height)
        *height = preferredHeight;
}

// Rules take the first free slot and are applied in slot order, so a later rule sees the results
// of earlier ones. Code 0 marks a free slot, and with all slots taken a further rule is not
// stored.
UIView* UIView::AddSizeRule(uint16 code, float value) {
    for (int32 i = 0; i < kSizeRules; ++i) {
        if (mRuleCodes[i] == 0) {
            mRuleCodes[i] = code;
            mRuleValues[i] = value;
            break;
        }
    }
    return this;
}

UIView* UIView::ClearSizeRules() {
    // Clearing the codes is enough, because a value is read only together with a nonzero code.
    std::fill(std::begin(mRuleCodes), std::end(mRuleCodes), uint16(0));
    return this;
}

UIView* UIView::FixSizeToPreferred() {
    return AddSizeRule(kRuleWidthToPreferred, 0)->AddSizeRule(kRuleHeightToPreferred, 0);
}
UIView* UIView::FixWidthToPreferred() {
    return AddSizeRule(kRuleWidthToPreferred, 0);
}
UIView* UIView::FixHeightToPreferred() {
    return AddSizeRule(kRuleHeightToPreferred, 0);
}
UIView* UIView::SetFixedWidth(float value) {
    return AddSizeRule(kRuleFixedWidth, value);
}
UIView* UIView::SetFixedHeight(float value) {
    return AddSizeRule(kRuleFixedHeight, value);
}

float UIView::SizeValue(int32 source, float value) const {
    switch (source) {
    case kPreferredWidth:
        return preferredWidth;
    case kPreferredHeight:
        return preferredHeight;
    case kMinimumWidth:
        return minWidth;
    case kMaximumWidth:
        return maxWidth;
    case kMinimumHeight:
        return minHeight;
    case kMaximumHeight:
        return maxHeight;
    default:
        return value;
    }
}

void UIView::SetSizeValue(int32 target, float value) {
    switch (target) {
    case kPreferredWidth:
        preferredWidth = value;
        break;
    case kPreferredHeight:
        preferredHeight = value;
        break;
    case kMinimumWidth:
        minWidth = value;
        break;
    case kMaximumWidth:
        maxWidth = value;
        break;
    case kMinimumHeight:
        minHeight = value;
        break;
    case kMaximumHeight:
        maxHeight = value;
        break;
    default:
        break;
    }
}

// Brings the sizes within the base limits, then runs the size rules. The rules come last and their
// results are not clamped here, so a rule can set a size beyond those limits.
void UIView::ApplySizeRules() {
    float minW = minWidth, maxW = maxWidth, minH = minHeight, maxH = maxHeight;
    // A fixed view has one size, so both limits collapse to the preferred one before they are held
    // to the base range.
    if (weight == kWeightFixed) {
        minW = maxW = preferredWidth;
        minH = maxH = preferredHeight;
    }
    // With base limits of 50..200, a computed range of 20..300 becomes 50..200, and one of 80..120
    // stays.
    minWidth = std::min(baseMaxWidth, std::max(baseMinWidth, minW));
    maxWidth = std::max(baseMinWidth, std::min(baseMaxWidth, maxW));
    minHeight = std::min(baseMaxHeight, std::max(baseMinHeight, minH));
    maxHeight = std::max(baseMinHeight, std::min(baseMaxHeight, maxH));
    // This must follow the limits, since it uses their new values.
    preferredWidth = std::min(maxWidth, std::max(minWidth, preferredWidth));
    preferredHeight = std::min(maxHeight, std::max(minHeight, preferredHeight));

    for (int32 i = 0; i < kSizeRules && mRuleCodes[i] != 0; ++i) {
        const uint16 code = mRuleCodes[i];
        // The low four bits are the operation, the next four the source, and the six from bit 8
        // the targets. Code 0x312 with value 10 reads as operation 2, source 1, targets 0 and 1: a
        // preferred width of 40 makes both preferred sizes 50.
        const int32 operation = code & 0xF;
        const int32 source = (code >> 4) & 0xF;
        const int32 targets = (code >> 8) & 0x3F;
        const float value = mRuleValues[i];
        const float s = SizeValue(source, value);
        float x;
        switch (operation) {
        case 0:
            x = s;
            break;
        case 1:
            x = value;
            break;
        case 2:
            x = s + value;
            break;
        case 3:
            x = std::floor(s * value);
            break;
        case 4:
            x = std::min(s, value);
            break;
        case 5:
            x = std::max(s, value);
            break;
        case 6:
        case 7:
            // These two make sizes equal: the source and all targets are compared, and each target
            // then gets the smallest (6) or largest (7). Preferred sizes of 40 and 25 both become
            // 25 or 40.
            x = s;
            for (int32 t = 0; t < 6; ++t) {
                if (targets & (1 << t))
                    x = operation == 6 ? std::min(x, SizeValue(t + 1, value))
                                       : std::max(x, SizeValue(t + 1, value));
            }
            break;
        default:
            // An unknown operation skips this rule alone; the loop goes on with the next.
            continue;
        }
        // The result is complete before the first target is written, so a target that is also the
        // source cannot alter what the others receive.
        for (int32 t = 0; t < 6; ++t) {
            if (targets & (1 << t))
                SetSizeValue(t + 1, x);
        }
    }
}

// The size of a leaf comes from its frame, its maximum or its minimum, in that order of precedence
// among the flags.
void UIView::UpdatePreferredSize() {
    if (flags & kFlagKeepFrameSize) {
        preferredWidth = mFrame.Width();
        preferredHeight = mFrame.Height();
    } else if (flags & kFlagPreferMaximum) {
        preferredWidth = maxWidth;
        preferredHeight = maxHeight;
    } else {
        preferredWidth = minWidth;
        preferredHeight = minHeight;
    }
    ApplySizeRules();
}

// Updates one child for its parent's size pass. A container is computed each time; a leaf keeps a
// positive preferred width unless forced, so a size set by its owner survives.
void UIView::RefreshChild(UIView* child, bool force) {
    if (child->kind == kKindNone) {
        if (force) {
            child->UpdatePreferredSize();
        } else if (child->preferredWidth <= 0) {
            child->UpdatePreferredSize();
            if (child->preferredWidth < 0)
                child->UpdatePreferredSize();
        }
    } else {
        child->CalcSizes();
    }
    // The child's own computation or its rules may have left the base limits, so they are enforced
    // again before the parent reads them. Should the minimum exceed the maximum, the preferred
    // size follows the maximum.
    child->minWidth = std::max(child->minWidth, child->baseMinWidth);
    child->maxWidth = std::min(child->maxWidth, child->baseMaxWidth);
    child->minHeight = std::max(child->minHeight, child->baseMinHeight);
    child->maxHeight = std::min(child->maxHeight, child->baseMaxHeight);
    child->preferredWidth = std::min(child->maxWidth, std::max(child->minWidth, child->preferredWidth));
    child->preferredHeight = std::min(child->maxHeight, std::max(child->minHeight, child->preferredHeight));
}

void UIView::CalcSizes() {
    // Read first, because the calls below overwrite preferredWidth.
    const bool force = preferredWidth < 0;
    if (kind == kKindNone) {
        UpdatePreferredSize();
        // The children of a plain view are refreshed but do not affect its size.
        for (int32 i = 0; i < CountChildren(); ++i)
            RefreshChild(ChildAt(i), force);
        return;
    }
    for (int32 i = 0; i < CountChildren(); ++i)
        RefreshChild(ChildAt(i), force);
    // Needs the children's fresh sizes, so it follows the loop.
    AggregateChildren();
    ApplySizeRules();
}

// Along the container's direction sizes are added, across it the largest counts. A column with
// children preferring 50 by 20 and 80 by 30, a spacing of 4 and insets of 2 on each side prefers
// 84 by 58.
void UIView::AggregateChildren() {
    struct Sizes {
        float minW, maxW, minH, maxH, prefW, prefH;
    };
    Sizes largest{0, 0, 0, 0, 0, 0};
    Sizes sum{0, 0, 0, 0, 0, 0};
    float smallestMaxW = kSmallestMaximumStart, smallestMaxH = kSmallestMaximumStart;
    int32 n = 0;
    for (int32 i = 0; i < CountChildren(); ++i) {
        const UIView* child = ChildAt(i);
        if (LeftOutOfLayout(child))
            continue;
        Sizes c{child->minWidth,  child->maxWidth,       child->minHeight,
                child->maxHeight, child->preferredWidth, child->preferredHeight};
        // A fixed child is never stretched or squeezed by its container, so it counts with its
        // preferred size as both limits.
        if (child->weight == kWeightFixed) {
            c.minW = c.maxW = c.prefW;
            c.minH = c.maxH = c.prefH;
        }
        largest = {std::max(largest.minW, c.minW),   std::max(largest.maxW, c.maxW),
                   std::max(largest.minH, c.minH),   std::max(largest.maxH, c.maxH),
                   std::max(largest.prefW, c.prefW), std::max(largest.prefH, c.prefH)};
        sum = {sum.minW + c.minW, sum.maxW + c.maxW,   sum.minH + c.minH,
               sum.maxH + c.maxH, sum.prefW + c.prefW, sum.prefH + c.prefH};
        smallestMaxW = std::min(smallestMaxW, c.maxW);
        smallestMaxH = std::min(smallestMaxH, c.maxH);
        ++n;
    }
    // With no child taking part, the view's own values stand in for the content; otherwise the
    // zeros and the large start value would become its limits.
    if (n == 0) {
        largest = sum = {minWidth, maxWidth, minHeight, maxHeight, preferredWidth, preferredHeight};
        smallestMaxW = maxWidth;
        smallestMaxH = maxHeight;
    }
    const float insW = insetLeft + insetRight;
    const float insH = insetTop + insetBottom;
    // Gaps lie only between children: three of them with a spacing of 5 need 10.
    const float gaps = n >= 2 ? float(n - 1) * mSpacing : 0.0f;

    if (kind == kKindColumn || kind == kKindForm) {
        minWidth = largest.minW + insW;
        // With the flag the narrowest maximum holds for the column, but never below the widest
        // minimum: limits of 50..100 and 120..300 give 120.
        maxWidth =
            ((flags & kFlagColumnNarrowestMaximum) ? std::max(largest.minW, smallestMaxW) : largest.maxW) +
            insW;
        preferredWidth = largest.prefW + insW;
        minHeight = sum.minH + insH + gaps;
        maxHeight = sum.maxH + insH + gaps;
        preferredHeight = sum.prefH + insH + gaps;
    } else {
        minHeight = largest.minH + insH;
        maxHeight =
            ((flags & kFlagRowLowestMaximum) ? std::max(largest.minH, smallestMaxH) : largest.maxH) + insH;
        preferredHeight = largest.prefH + insH;
        minWidth = sum.minW + insW + gaps;
        maxWidth = sum.maxW + insW + gaps;
        preferredWidth = sum.prefW + insW + gaps;
    }
}

// Counts the children that take room, by the same test that LayoutColumn uses to skip them; a
// mismatch would reserve the wrong number of gaps.
int32 UIView::CountLayoutChildren() const {
    int32 count = 0;
    for (int32 i = 0; i < CountChildren(); ++i) {
        if (!(LeftOutOfLayout(ChildAt(i))))
            ++count;
    }
    return count;
}

// The frame is set before Layout because a container places its children from its own mFrame. The
// final size is passed apart from the rectangle and takes effect after the child has been
// arranged.
bool UIView::PlaceChild(UIView* child, const CxRect& rect, float width, float height) {
    child->mFrame = rect;
    bool changed = false;
    if (child->kind != kKindNone)
        changed = child->Layout(rect.Width(), rect.Height());
    child->ResizeTo(width, height, false);
    child->MoveTo(rect.LeftTop(), false);
    return changed;
}

namespace {

// The lengths shared out along a row or a column; fixed marks a child whose length is settled. A length
// starts as the child's own: a leaf of a negative weight other than the fixed one is not sized by the
// share and keeps it, whether its owner gave it or the last layout did.
struct Share {
    UIView* view;
    float preferred, minimum, maximum;
    float length = 0;
    bool fixed = false;
};

// Shares `free` by preferred lengths, then by weights, starting again whenever a child is fixed at a
// limit. A row's weighted children share what the fixed children leave; a column's (othersFirst) share
// only what every child the weights do not size leaves, so a list above a button row never takes the
// row's height a second time.
void ShareLengths(std::vector<Share>& shares, float& free, float sumPref, float sumWeight, bool othersFirst) {
    float assigned = 0;
    // Settling one child changes what is left for all others, so the lengths found so far are
    // stale and the pass starts over. Each restart settles one more child, which bounds the number
    // of passes.
    for (bool again = true; again;) {
        again = false;
        assigned = 0;
        for (Share& s : shares) {
            if (s.fixed)
                continue;
            const float weight = s.view->weight;
            // A fixed child gets its preferred length without a look at its limits.
            if (weight == UIView::kWeightFixed) {
                s.length = s.preferred;
                free -= s.length;
                sumPref -= s.preferred;
                s.fixed = again = true;
                break;
            }
            // Covers children of weight 0 and containers of any weight. For a container with a
            // positive weight the length is provisional, unless a limit settles it here: the
            // weight pass below replaces it.
            if (weight == 0 || s.view->Kind() != UIView::kKindNone) {
                // With 300 free and preferred lengths of 100 and 50, the shares are 200 and 100.
                // If the first may not exceed 120 it is settled there, and the second then gets
                // all of the remaining 180.
                const float len = sumPref > 0 ? std::floor(free * s.preferred / sumPref) : 0;
                if (len < s.minimum || len > s.maximum) {
                    s.length = len < s.minimum ? s.minimum : s.maximum;
                    free -= s.length;
                    sumPref -= s.preferred;
                    s.fixed = again = true;
                    break;
                }
                s.length = len;
                // Only lengths that will stand are added up. Settled children have already been
                // taken out of the free length.
                if (weight <= 0)
                    assigned += len;
            }
        }
    }
    if (othersFirst)
        free -= assigned;
    for (bool again = true; again;) {
        again = false;
        for (Share& s : shares) {
            const float weight = s.view->weight;
            if (s.fixed || weight <= 0)
                continue;
            // With 300 free, weights of 1 and 2 give 100 and 200. If the second may not exceed 150
            // it is settled there, and the first gets the other 150.
            const float len = sumWeight > 0 ? std::floor(free * weight / sumWeight) : 0;
            if (len > s.maximum || len < s.minimum) {
                s.length = len > s.maximum ? s.maximum : s.minimum;
                sumWeight -= weight;
                free -= s.length;
                s.fixed = again = true;
                break;
            }
            s.length = len;
        }
    }
}

} // namespace

void UIView::LayoutRow(float availW, float availH, bool& changed) {
    std::vector<Share> shares;
    float sumPref = 0, sumWeight = 0;
    // A child hidden so that it takes no room leaves no gap: its neighbours close up, as in a column.
    const auto folded = [this](const UIView* child) {
        return (child->flags & kFlagHiddenTakesNoRoom) && child->IsHiddenSelf(this);
    };
    int32 n = 0;
    for (int32 i = 0; i < CountChildren(); ++i)
        n += folded(ChildAt(i)) ? 0 : 1;
    float free = n > 1 ? availW - (n - 1) * mSpacing : availW;
    for (int32 i = 0; i < CountChildren(); ++i) {
        UIView* child = ChildAt(i);
        if (folded(child))
            continue;
        shares.push_back(
            {child, child->preferredWidth, child->minWidth, child->maxWidth, child->mFrame.Width()});
        sumPref += child->preferredWidth;
        // Negative weights are markers for special treatment, not shares, and must not reduce the
        // sum.
        if (child->weight > 0)
            sumWeight += child->weight;
        free -= child->insetLeft + child->insetRight;
    }
    ShareLengths(shares, free, sumPref, sumWeight, false);
    float x = insetLeft;
    for (Share& s : shares) {
        UIView* child = s.view;
        // Each edge is floored on its own while x keeps its fraction, so rounding does not add up
        // along the row.
        const float left = std::floor(x + mFrame.left);
        if (child->weight == kLowestWeight) {
            // Such a child fills the row up to a stop held in its own mSpacing. At x 30, with a
            // row spacing of 4 and a stop of 100, it becomes 66 wide and the next child starts at
            // 100. Once the stop is passed the length is 0.
            const float length = std::max(0.0f, child->mSpacing - mSpacing - x);
            const float top =
                std::floor((availH - child->preferredHeight) * child->alignment + mFrame.top) + insetTop;
            child->ResizeTo(length, child->preferredHeight, false);
            child->MoveTo(CxPoint(left, top), false);
            x += mSpacing + length;
            continue;
        }
        // A fixed child keeps its preferred height; any other fills the row as far as its limits
        // allow.
        const float h = child->weight == kWeightFixed
                            ? child->preferredHeight
                            : std::max(child->minHeight, std::min(child->maxHeight, availH));
        // The alignment is the fraction of spare room put above the child: 20 pixels high in 40, a
        // value of 0.5 moves it down by 10, and 1 puts it at the bottom.
        const float top = std::floor((availH - h) * child->alignment + mFrame.top) + insetTop;
        const CxRect rect(left, top, std::floor(left + s.length), std::floor(top + h));
        // The compound form runs PlaceChild for every child; a short-circuiting "or" would stop
        // placing them after the first change.
        changed |= PlaceChild(child, rect, s.length, child->weight == kWeightFixed ? h : rect.Height());
        x += mSpacing + s.length;
    }
}

// The counterpart of LayoutRow for stacked children, with heights shared out and widths aligned.
void UIView::LayoutColumn(float availW, float availH, bool& changed) {
    std::vector<Share> shares;
    float sumPref = 0, sumWeight = 0;
    const int32 n = CountLayoutChildren();
    float free = n > 1 ? availH - (n - 1) * mSpacing : availH;
    for (int32 i = 0; i < CountChildren(); ++i) {
        UIView* child = ChildAt(i);
        if (LeftOutOfLayout(child))
            continue;
        shares.push_back(
            {child, child->preferredHeight, child->minHeight, child->maxHeight, child->mFrame.Height()});
        sumPref += child->preferredHeight;
        if (child->weight > 0)
            sumWeight += child->weight;
    }
    // The last argument makes weighted children share only what the unweighted ones leave.
    ShareLengths(shares, free, sumPref, sumWeight, true);
    float y = insetTop;
    for (Share& s : shares) {
        UIView* child = s.view;
        const float top = std::floor(y + mFrame.top);
        if (child->weight == kWeightFixed) {
            const float w = child->preferredWidth;
            const float left = std::floor((availW - w) * child->alignment + mFrame.left) + insetLeft;
            changed |= PlaceChild(child, CxRect(left, top, std::floor(left + w), std::floor(top + s.length)),
                                  w, s.length);
        } else {
            // A leaf is kept within its width limits, while a container is given the full
            // available width further down.
            const float w = std::max(child->minWidth, std::min(child->maxWidth, availW));
            const float left = std::floor((availW - w) * child->alignment + mFrame.left) + insetLeft;
            const bool container = child->kind != kKindNone;
            // A container ends at the content's bottom, below the top inset: laid out any shorter, it would
            // place its children for a height it does not get.
            float bottom = std::floor(top + s.length);
            if (container && bottom > mFrame.top + insetTop + availH)
                bottom = mFrame.top + insetTop + availH;
            const CxRect rect(left, top, std::floor(left + (container ? availW : w)), bottom);
            changed |= PlaceChild(child, rect, rect.Width(), s.length);
        }
        y += mSpacing + s.length;
    }
}

// Arranges the children inside a given size and tells whether sizes must be computed again. It
// does not change this view's own frame; the caller does that. Kinds not named here place nothing.
bool UIView::Layout(float width, float height) {
    // Insets larger than the view leave no room rather than a negative one.
    const float availW = std::max(0.0f, width - insetLeft - insetRight);
    const float availH = std::max(0.0f, height - insetTop - insetBottom);
    bool changed = false;
    if (kind == kKindColumn || kind == kKindForm)
        LayoutColumn(availW, availH, changed);
    else if (kind == kKindRow || kind == kKindColumnStops)
        LayoutRow(availW, availH, changed);
    return changed;
}

void UIView::LayoutTo(float width, float height) {
    if (kind == kKindNone)
        UpdatePreferredSize();
    else
        CalcSizes();
    // std::clamp needs an upper bound no smaller than the lower one, so the maximum is raised to
    // the minimum where they cross.
    float w = std::clamp(width, minWidth, std::max(minWidth, maxWidth));
    float h = std::clamp(height, minHeight, std::max(minHeight, maxHeight));
    // A layout may change the sizes, as a label moving above its control does, so both passes
    // repeat until nothing changes. The limit stops views that keep switching back and forth: at
    // most 21 layouts are run.
    for (int32 round = 0; Layout(w, h) && round < 20; ++round) {
        CalcSizes();
        w = std::clamp(w, minWidth, std::max(minWidth, maxWidth));
        h = std::clamp(h, minHeight, std::max(minHeight, maxHeight));
    }
    ResizeTo(w, h, false);
    Invalidate(0);
}

void UIView::Draw(CxBufferWindow&, CxRect) {}

void UIView::DrawTree(CxBufferWindow& target, CxRect area) {
    const CxRect visible = mHasClip ? (area & mFrame & mClipRect) : (area & mFrame);
    if (!visible.IsValid() || visible.Width() <= 0 || visible.Height() <= 0)
        return;
    const CxRect saved = target.clip;
    // Joining with the clip already in force keeps a view from painting outside it. The old clip
    // is put back before the children are drawn, and each sets its own.
    target.clip = visible & saved;
    if (target.clip.IsValid())
        Draw(target, visible);
    target.clip = saved;
    // Children are drawn in list order over their parent, so the last one is on top; ViewAt relies
    // on the same order.
    for (int32 i = 0; i < CountChildren(); ++i) {
        UIView* child = ChildAt(i);
        // A child outside the layout is drawn only once it has been given a width. Passing on the
        // visible part confines it to its ancestors' areas.
        if (!child->IsHidden() && (!(child->flags & kFlagNotInLayout) || child->mFrame.Width() > 0))
            child->DrawTree(target, visible);
    }
}

// Adding the same amount at every level keeps each count equal to the view's own hides plus those
// of its ancestors.
void UIView::ShiftDescendantsHidden(int32 delta) {
    for (int32 i = 0; i < CountChildren(); ++i) {
        ChildAt(i)->mHiddenCount += delta;
        ChildAt(i)->ShiftDescendantsHidden(delta);
    }
}

// Visibility changes under the view lock: presses and commands change them from the
// mouse worker and loopers while the window thread draws the tree.
void UIView::Hide() {
    UIViewLock guard(mWindow);
    // Hides are counted: after two calls of Hide, two calls of Show are needed.
    ++mHiddenCount;
    ShiftDescendantsHidden(1);
    NoticeDescendants(kNoticeHide);
    // Only the step from 0 to 1 changes what is on screen; a view hidden already needs no repaint.
    if (mHiddenCount == 1)
        Invalidate(0);
}

void UIView::Show() {
    UIViewLock guard(mWindow);
    --mHiddenCount;
    ShiftDescendantsHidden(-1);
    NoticeDescendants(kNoticeShow);
    // A view that gave up its room while hidden has to be given it back before it can be seen
    // properly. One that kept its room is just painted.
    if (mHiddenCount == 0 && (flags & kFlagHiddenTakesNoRoom))
        RequestRelayout(0, CxPoint(0, 0));
    if (mHiddenCount == 0)
        Invalidate(0);
}

void UIView::SetEnabled(bool enabled) {
    // The exchange reads the old state and stores the new one in a single step, so of two threads
    // setting the same value only one asks for a repaint.
    if (mEnabled.exchange(enabled, std::memory_order_relaxed) == enabled)
        return;
    Invalidate(0);
}

// The right and bottom edges do not belong to the view, so neighbours never share a point: with
// frames 0..100 and 100..200, x = 100 lies in the second.
bool UIView::Contains(CxPoint point) const {
    return point.x >= mFrame.left && point.x < mFrame.right && point.y >= mFrame.top &&
           point.y < mFrame.bottom;
}

void UIView::MouseDown(CxPoint, uint32, int32, uint32) {}

bool UIView::MouseUp(CxPoint) {
    return false;
}

void UIView::MouseMoved(CxPoint, int32, const CxMessage*) {}

// The search begins at the parent, so a scroll view that comes here passes the wheel to one around
// it and not back to itself.
void UIView::MouseWheel(CxPoint point, float delta, uint32 modifiers) {
    // A view with no use for the wheel lets the scroll view it lies in scroll its page.
    if (UIScrollView* scroller = UIScrollView::ScrollingAround(mParent))
        scroller->MouseWheel(point, delta, modifiers);
}

void UIView::WindowMouseMoved(CxPoint) {}

void UIView::WindowMouseDown(CxPoint, uint32, int32, uint32) {}

// The hook is asked first and returns true to keep the press for itself.
void UIView::DispatchMouseDown(CxPoint point, uint32 buttons, int32 clicks, uint32 modifiers) {
    if (mMouseDownHook != nullptr && mMouseDownHook(this, point, buttons, clicks, modifiers, mMouseDownData))
        return;
    // The hook may have taken the view out of its window, and the view's own handler then must not
    // run.
    if (mWindow != nullptr)
        MouseDown(point, buttons, clicks, modifiers);
}

bool UIView::DispatchMouseUp(CxPoint point) {
    if (mMouseUpHook != nullptr && mMouseUpHook(this, point, mMouseUpData))
        return true;
    return MouseUp(point);
}

void UIView::DispatchMouseMoved(CxPoint point, int32 transit, const CxMessage* drag) {
    if (mMouseMovedHook != nullptr && mMouseMovedHook(this, point, transit, drag, mMouseMovedData))
        return;
    MouseMoved(point, transit, drag);
}

void UIView::DispatchMouseWheel(CxPoint point, float delta, uint32 modifiers) {
    MouseWheel(point, delta, modifiers);
}

UIView* UIView::SetMouseDownHook(MouseDownHook hook, void* userData) {
    mMouseDownHook = hook;
    mMouseDownData = userData;
    // Presses are handed only to views with this flag, so a hook without it would not be called.
    flags |= kFlagMouseHook;
    return this;
}

UIView* UIView::SetMouseUpHook(MouseUpHook hook, void* userData) {
    mMouseUpHook = hook;
    mMouseUpData = userData;
    flags |= kFlagMouseHook;
    return this;
}

UIView* UIView::SetMouseMovedHook(MouseMovedHook hook, void* userData) {
    mMouseMovedHook = hook;
    mMouseMovedData = userData;
    return this;
}

// Returns the deepest view under the point. Children are reached only through a parent that
// contains the point, so parts reaching outside it are not found, just as DrawTree does not paint
// them.
UIView* UIView::ViewAt(CxPoint point) {
    if (IsHidden() || !Contains(point))
        return nullptr;
    UIView* found = this;
    // The loop does not stop at the first match: the last one is drawn on top and wins.
    for (int32 i = 0; i < CountChildren(); ++i) {
        if (UIView* inChild = ChildAt(i)->ViewAt(point))
            found = inChild;
    }
    return found;
}

bool UIView::IsInSubtree(const UIView* view) const {
    // Searched from here down: the view may already be gone, so it is compared, never read.
    if (view == this)
        return true;
    for (int32 i = 0; i < CountChildren(); ++i) {
        if (ChildAt(i)->IsInSubtree(view))
            return true;
    }
    return false;
}

void UIView::Invalidate(int32 mode) {
    if (mWindow != nullptr)
        Window()->Invalidate(mFrame, mode);
}

// ---- Scrolling, relayout requests and further tree operations ----

CxRect UIView::DataRect(float* scaleX, float* scaleY) const {
    if (scaleX != nullptr)
        *scaleX = mScaleX;
    if (scaleY != nullptr)
        *scaleY = mScaleY;
    return mDataRect;
}

// Keeps the viewport within the data rectangle and, on request, reports the visible part. Without
// valid data it does nothing and leaves the output untouched.
void UIView::ClampScrollOffset(CxRect* visible) {
    if (!mDataRect.IsValid())
        return;
    // The frame is converted to data units: 200 pixels at a scale of 2 show 100.
    const float w = mFrame.Width() / mScaleX;
    const float h = mFrame.Height() / mScaleY;
    const CxPoint old = ScrollOffset();
    CxPoint offset = old;
    const float right = offset.x + w;
    // The far edge is corrected first and the near edge last, so data smaller than the view sits
    // at its start. For data 0..50, a view of 100 and an offset of 20, the steps are 20, -50, 0.
    if (right > mDataRect.right)
        offset.x -= right - mDataRect.right;
    offset.x = std::max(mDataRect.left, offset.x);
    const float bottom = offset.y + h;
    if (bottom > mDataRect.bottom)
        offset.y -= bottom - mDataRect.bottom;
    offset.y = std::max(mDataRect.top, offset.y);
    // One store: a reader on another thread sees the old offset or the clamped one, never a step between.
    if (offset != old)
        mScrollOffset.store(offset, std::memory_order_relaxed);
    if (visible != nullptr)
        *visible = CxRect(offset.x, offset.y, std::min(mDataRect.right, old.x + w),
                          std::min(mDataRect.bottom, old.y + h));
}

void UIView::SetDataRect(const CxRect& rect, float scaleX, float scaleY) {
    const CxRect old = mDataRect;
    mDataRect = rect;
    mFrameModeData = false;
    mScaleX = scaleX;
    mScaleY = scaleY;
    // Works with the rectangle and scales just stored, so it has to come after them.
    ClampScrollOffset(nullptr);
    if (old.left != rect.left || old.top != rect.top || old.right != rect.right || old.bottom != rect.bottom)
        Invalidate(0);
    // A bar is painted again only when the range along its own axis has changed.
    if (mHorizontalBar != nullptr && (old.left != rect.left || old.right != rect.right))
        mHorizontalBar->Invalidate(0);
    if (mVerticalBar != nullptr && (old.top != rect.top || old.bottom != rect.bottom))
        mVerticalBar->Invalidate(0);
}

void UIView::ScrollTo(CxPoint point) {
    const CxPoint old = ScrollOffset();
    mScrollOffset.store(CxPoint(RoundPixel(point.x), RoundPixel(point.y)), std::memory_order_relaxed);
    ClampScrollOffset(nullptr);
    const CxPoint now = ScrollOffset();
    // Compared after clamping, so a scroll beyond the end that changes nothing repaints no bar.
    // The view itself is not invalidated here.
    if (now.x == old.x && now.y == old.y)
        return;
    if (mHorizontalBar != nullptr)
        mHorizontalBar->Invalidate(0);
    if (mVerticalBar != nullptr)
        mVerticalBar->Invalidate(0);
}

// Asking is not free of effects: an offset outside the data is corrected and stored on the way.
CxRect UIView::VisibleDataRect() {
    if (!mDataRect.IsValid())
        return mDataRect;
    CxRect visible;
    ClampScrollOffset(&visible);
    return visible;
}

void UIView::SetFrameModeDataRect(const CxRect& rect, float scaleX, float scaleY) {
    const CxRect old = mDataRect;
    mDataRect = rect;
    mFrameModeData = true;
    mScaleX = scaleX;
    mScaleY = scaleY;
    // In this mode the offset is limited by the sizes of frame and data, not by the rectangle's
    // edges, so SetScrollOffset is used and not ClampScrollOffset.
    if (rect.IsValid())
        SetScrollOffset(ScrollOffset());
    Invalidate(0);
    if (mHorizontalBar != nullptr && (old.left != rect.left || old.right != rect.right))
        mHorizontalBar->Invalidate(0);
    if (mVerticalBar != nullptr && (old.top != rect.top || old.bottom != rect.bottom))
        mVerticalBar->Invalidate(0);
}

void UIView::SetScrollOffset(CxPoint point) {
    CxPoint offset = point;
    if (mDataRect.IsValid()) {
        const float boundX = std::max(0.0f, mFrame.Width() - mDataRect.Width());
        const float boundY = std::max(0.0f, mFrame.Height() - mDataRect.Height());
        // An offset beyond the difference of the sizes is set to the bound: with a frame of 300
        // and data of 200, 150 becomes 100 and 40 stays. There is no lower bound.
        if (offset.x > mFrame.Width() - mDataRect.Width())
            offset.x = boundX;
        if (offset.y > mFrame.Height() - mDataRect.Height())
            offset.y = boundY;
    }
    mScrollOffset.store(offset, std::memory_order_relaxed);
}

UIView* UIView::SetScrollBars(UIView* horizontal, UIView* vertical) {
    mHorizontalBar = horizontal;
    mVerticalBar = vertical;
    return this;
}

void UIView::RequestRelayout(int32 mode, CxPoint point) {
    RequestRelayout();
    if (mWindow == nullptr)
        return;
    // A view inside a layer relays its layer out; any other the root.
    const UIView* top = this;
    while (top->mParent != nullptr)
        top = top->mParent;
    // The layer is looked up by this view first. If that fails and the tree does not end at the
    // window's root, its topmost view is tried.
    UILayer* layer = Window()->FindLayerOf(this);
    if (layer == nullptr && top != Window()->RootView())
        layer = Window()->FindLayer(top);
    if (layer != nullptr)
        Window()->RequestLayerRelayout(layer, this);
    else
        Window()->RequestRootRelayout(mode, point);
}

// Nothing is deleted when RemoveChild refuses, so on -1 the child is still valid and still where
// it was.
int32 UIView::DeleteChild(UIView* child) {
    UIWindow* window = mWindow;
    if (RemoveChild(child) != 0)
        return -1;
    // The mouse worker may be handing it a press or release this moment, outside the view lock.
    UIWindow::DeleteRemoved(window, child);
    return 0;
}

// Holds the lock over the whole loop, so no other holder sees a half-emptied tree. Without
// deleteChildren the views are only detached, and the caller needs its own pointers to them.
void UIView::RemoveAllChildren(bool relayout, bool deleteChildren) {
    UIWindow* window = mWindow;
    if (window != nullptr && !window->LockViews())
        return;
    while (CountChildren() > 0) {
        // Taken from the end, so the remaining items need not move up.
        UIView* child = static_cast<UIView*>(mChildren.RemoveItem(CountChildren() - 1));
        if (child == nullptr)
            break;
        if (window != nullptr)
            window->ForgetMouseViewsIn(child);
        child->mParent = nullptr;
        child->mWindow = nullptr;
        if (deleteChildren)
            UIWindow::DeleteRemoved(window, child);
    }
    if (window != nullptr) {
        if (relayout && !window->IsHidden()) {
            RequestRelayout(0, CxPoint());
            window->Invalidate(mFrame, 0);
        }
        window->UnlockViews();
    }
}

void UIView::InvalidateRect(const CxRect& rect, bool now, int32 mode) {
    UIWindow* window = mWindow;
    if (window == nullptr)
        return;
    window->Invalidate(rect, mode);
    if (now)
        window->UpdateNow();
}

// Empties the list without deleting the children or touching their parent and window pointers, for
// children whose life is managed elsewhere.
void UIView::ForgetChildren() {
    while (CountChildren() > 0)
        mChildren.RemoveItem(CountChildren() - 1);
}

// Tells whether the view has been hidden by more than the other view, by default its parent.
// Parent and child both at 1 means hidden through the parent alone; a child at 2 has a hide of its
// own.
bool UIView::IsHiddenSelf(const UIView* other) const {
    if (other == nullptr)
        other = mParent;
    if (other == nullptr)
        return false;
    return mHiddenCount > other->mHiddenCount;
}

// ---- Targets, drops and notices ----

UIView* UIView::SetTarget(Context* target) {
    mTarget = target;
    return this;
}

// The nearest target on the way up wins, starting with the view itself. The window's default is
// the last resort, and a view outside a window may get null.
Context* UIView::Target() const {
    for (const UIView* view = this; view != nullptr; view = view->mParent) {
        if (view->mTarget != nullptr)
            return view->mTarget;
    }
    return mWindow != nullptr ? Window()->DefaultTarget() : nullptr;
}

UIView* UIView::SetDropCallback(DropCallback callback) {
    mDropCallback = std::move(callback);
    return this;
}

void UIView::MessageDropped(CxPoint, CxMessage* message) {
    if (mDropCallback)
        mDropCallback(this, message);
}

// Code 0 marks a free slot and so cannot be registered. A known code does not take a second slot,
// and with all slots used a new one is not stored.
UIView* UIView::AddAcceptedCode(uint32 code) {
    if (code == 0 || AcceptsCode(code))
        return this;
    for (uint32& slot : mAcceptedCodes) {
        if (slot == 0) {
            slot = code;
            break;
        }
    }
    return this;
}

uint32 UIView::AcceptedCode(int32 index) const {
    return index >= 0 && index < kAcceptedCodes ? mAcceptedCodes[index] : 0;
}

bool UIView::AcceptsCode(uint32 code) const {
    // Without the test for 0, an unused slot would count as a match.
    return code != 0 &&
           std::find(std::begin(mAcceptedCodes), std::end(mAcceptedCodes), code) != std::end(mAcceptedCodes);
}

void UIView::Notice(uint32) {}

// The view hears the notice before its descendants; NoticeDescendants alone leaves the view itself
// out, as Hide and Show do.
void UIView::NoticeTree(uint32 code) {
    Notice(code);
    NoticeDescendants(code);
}

void UIView::NoticeDescendants(uint32 code) {
    for (int32 i = 0; i < CountChildren(); ++i)
        ChildAt(i)->NoticeTree(code);
}

// True if an ancestor has at least one of the bits; the view's own flags are not looked at.
bool UIView::HasAncestorFlag(uint32 mask) const {
    for (const UIView* up = mParent; up != nullptr; up = up->mParent) {
        if (up->flags & mask)
            return true;
    }
    return false;
}

bool UIView::LeftOutOfLayout(const UIView* child) const {
    // A view folded away by a Hide of its own takes no room when it asks for that.
    return (child->flags & kFlagNotInLayout) ||
           ((child->flags & kFlagHiddenTakesNoRoom) && child->IsHiddenSelf(this));
}
