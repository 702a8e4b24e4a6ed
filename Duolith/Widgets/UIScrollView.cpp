/*
 * Lays out a target view with a horizontal and a vertical scroll bar, an optional frame view and
 * up to three small corner views, and works out size limits from the target's. CalcSizes gathers
 * the target's limits and Layout hands the resulting rectangle to Arrange, which places everything
 * inside it. A target is either resized to the area left by the bars, moved as a whole by its
 * scroll offset, or fitted, where bars appear just on the sides that overflow. Draw closes the
 * loop for moved targets: it compares the offset with the last one recorded and arranges again
 * when it changed.
 */
#include "Duolith/Widgets/UIScrollView.h"

#include "CORVEX/RenderingKit/Fills.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Views/UIFrameView.h"
#include "Duolith/Widgets/UIScrollBar.h"
#include "Duolith/Windows/UIWindow.h"
#include "Duolith/Windows/WindowFrameDrag.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kMinimumKnob = 16.0f;
constexpr int64 kGripPoll = 20000;
constexpr uint32 kFlagTakesPresses = 0x8;

// The frames the style bits make, first set bit first: left, top, right and bottom edges.
struct FrameStyle {
    uint32 bit;
    bool edges[4];
};
// The constructor takes the first row whose bit is set, so the order decides when several are:
// flags 0x12 match the 0x02 row and give a frame without a right edge, although 0x10 is set too.
constexpr FrameStyle kFrameStyles[] = {
    {0x02, {true, true, false, true}},
    {0x04, {true, true, true, false}},
    {0x08, {true, true, false, false}},
    {0x10, {true, true, true, true}},
};

} // namespace

// A frame view passed in wins over the style bits, which are read only when none is given. The
// frame view and the target become children here only if they have neither a window nor a parent;
// otherwise they stay where they are attached.
UIScrollView::UIScrollView(uint32 frameFlags, const char* name, uint32 horizontalMode, uint32 verticalMode,
                           UIView* target, UIFrameView* frameView)
    : UIView(CxRect(0, 0, 1, 1), name, kScrollViewFlags, 1, 6000, 1, 6000, 0, 0),
      mHorizontalMode(horizontalMode), mVerticalMode(verticalMode), mFrameFlags(frameFlags),
      mFrameView(frameView), mTarget(target) {
    SetKind(kScrollViewKind);
    if (mFrameView == nullptr) {
        for (const FrameStyle& style : kFrameStyles) {
            if (!(frameFlags & style.bit))
                continue;
            auto edge = [&](int32 i) {
                return style.edges[i] ? kFrameEdgeColor : UIFrameView::kTransparentEdge;
            };
            mFrameView = new UIFrameView(CxRect(0, 0, 1, 1), "", edge(0), edge(1), edge(2), edge(3));
            break;
        }
    }
    if (mFrameView != nullptr) {
        mFrameView->SetFlags(mFrameView->Flags() | UIFrameView::kFlagNotHit);
        if (mFrameView->Window() == nullptr && mFrameView->Parent() == nullptr)
            AddChild(mFrameView);
    }
    if (mTarget != nullptr && mTarget->Window() == nullptr && mTarget->Parent() == nullptr)
        AddChild(mTarget);
    // Both bars are created whatever the modes, so the thickness and size code can use them
    // without null checks. Their frame is a placeholder until Arrange places them.
    mHorizontalBar = new UIScrollBar(mFrame, "hscrollbar", 0, mTarget, kMinimumKnob);
    AddChild(mHorizontalBar);
    mVerticalBar = new UIScrollBar(mFrame, "vscrollbar", 1, mTarget, kMinimumKnob);
    AddChild(mVerticalBar);
    if (mHorizontalMode == kBarHidden)
        mHorizontalBar->Hide();
    if (mVerticalMode == kBarHidden)
        mVerticalBar->Hide();
    if (mTarget != nullptr) {
        // The target is told only about bars whose mode shows them; a hidden one is passed as
        // null.
        mTarget->SetScrollBars(mHorizontalMode != kBarHidden ? mHorizontalBar : nullptr,
                               mVerticalMode != kBarHidden ? mVerticalBar : nullptr);
    }
    if (Moved())
        SetFrameFlags(mFrameFlags);
}

// Wraps a page so that it scrolls only where it does not fit. The page's weight and alignment are
// copied to the scroller so that it can stand in the page's place in a layout, while the 1 to 6000
// limits let it shrink below the page's minimum.
UIScrollView* UIScrollView::Fitted(const char* name, UIView* page) {
    auto* scroller = new UIScrollView(kMovedTarget | kFittedTarget, name, kBarBottomOrRight,
                                      kBarBottomOrRight, page, nullptr);
    float weight = 0, align = 0;
    page->GetSizeLimits(nullptr, nullptr, nullptr, nullptr, &weight, &align);
    scroller->SetSizeLimits(1, 6000, 1, 6000, weight, align);
    return scroller;
}

UIScrollBar* UIScrollView::ScrollBar(int32 vertical) const {
    return vertical != 0 ? mVerticalBar : mHorizontalBar;
}

// The vertical bar takes precedence; the horizontal one gets the wheel only while the vertical is
// hidden. Null means that nothing can scroll at present.
UIScrollBar* UIScrollView::WheelBar() const {
    if (!mVerticalBar->IsHidden())
        return mVerticalBar;
    return mHorizontalBar->IsHidden() ? nullptr : mHorizontalBar;
}

// The search starts at the view itself and passes over scrollers with both bars hidden, so a
// fitted page that currently fits leaves the scrolling to an outer scroller.
UIScrollView* UIScrollView::ScrollingAround(UIView* view) {
    for (; view != nullptr; view = view->Parent()) {
        auto* scroller = dynamic_cast<UIScrollView*>(view);
        if (scroller != nullptr && scroller->WheelBar() != nullptr)
            return scroller;
    }
    return nullptr;
}

void UIScrollView::MouseWheel(CxPoint point, float delta, uint32 modifiers) {
    if (UIScrollBar* bar = WheelBar())
        bar->MouseWheel(point, delta, modifiers);
    else
        UIView::MouseWheel(point, delta, modifiers);
}

// Frame mode is only switched on here: flags without kMovedTarget leave the bars as they are. The
// frame view is not rebuilt from the new bits.
UIScrollView* UIScrollView::SetFrameFlags(uint32 flags) {
    mFrameFlags = flags;
    if (flags & kMovedTarget) {
        mHorizontalBar->frameMode = true;
        mVerticalBar->frameMode = true;
    }
    return this;
}

// Switching the grip off leaves the press flag set, since MouseDown tests grip itself.
UIScrollView* UIScrollView::SetGrip(bool on) {
    grip = on;
    if (on)
        SetFlags(Flags() | kFlagTakesPresses);
    return this;
}

UIScrollView* UIScrollView::SetBarInset(float width) {
    mBarInset = width;
    return this;
}

// Fill the places from the first on: Arrange stops at the first null, so a view behind a gap would
// not be positioned.
UIScrollView* UIScrollView::SetCornerViews(UIView* first, UIView* second, UIView* third) {
    UIView* views[3] = {first, second, third};
    for (int32 i = 0; i < 3; ++i) {
        mCornerViews[i] = views[i];
        if (views[i] != nullptr)
            AddChild(views[i]);
    }
    return this;
}

float UIScrollView::FrameThickness() const {
    return mFrameView != nullptr ? mFrameView->Thickness() : 0.0f;
}

float UIScrollView::HorizontalThickness() const {
    return mHorizontalBar->EffectiveThickness();
}

float UIScrollView::VerticalThickness() const {
    return mVerticalBar->EffectiveThickness();
}

// The area inside the frame and the bars, measured from mFrame. A fitted view gives up a strip
// only while that bar is shown, the others whenever the mode has one. With a frame from 0 to 100
// across, a thickness of 1 and a 16 wide bar on the right, the area runs from 1 to 83.
CxRect UIScrollView::ContentRect() {
    const float f = FrameThickness();
    CxRect r(mFrame.left + f, mFrame.top + f, mFrame.right - f, mFrame.bottom - f);
    const bool horizontal = !Fits() || mHorizontalShown;
    const bool vertical = !Fits() || mVerticalShown;
    if (horizontal && mHorizontalMode == kBarTopOrLeft)
        r.top += HorizontalThickness();
    else if (horizontal && mHorizontalMode == kBarBottomOrRight)
        r.bottom -= HorizontalThickness();
    if (vertical && mVerticalMode == kBarTopOrLeft)
        r.left += VerticalThickness();
    else if (vertical && mVerticalMode == kBarBottomOrRight)
        r.right -= VerticalThickness();
    return r;
}

// The shown reference must be the flag belonging to that bar. It spares a Show or Hide call on
// each layout that changes nothing.
void UIScrollView::ShowBar(UIScrollBar* bar, bool& shown, bool show) {
    if (shown == show)
        return;
    shown = show;
    if (show)
        bar->Show();
    else
        bar->Hide();
}

// The target takes the area, or its minimum along a side the area is smaller than; a bar shows on each
// side it overflows, and taking its strip may make the other side overflow as well. True when the target's
// layout changed its sizes.
bool UIScrollView::ArrangeFitted(CxRect rect) {
    UIView* t = mTarget;
    const float W = rect.Width(), H = rect.Height();
    const float h = HorizontalThickness(), v = VerticalThickness();
    // With a 100 by 100 area, 16 thick bars and a minimum of 110 by 90, the width overflows at
    // first and the height does not; the horizontal bar then leaves 84, so the vertical bar is
    // needed as well. Two follow-up tests are enough, because a bar added by the first means the
    // other is already there.
    bool across = t->minWidth > W, down = t->minHeight > H;
    down = down || (across && t->minHeight > H - h);
    across = across || (down && t->minWidth > W - v);
    ShowBar(mHorizontalBar, mHorizontalShown, across);
    ShowBar(mVerticalBar, mVerticalShown, down);
    const float areaW = W - (down ? v : 0), areaH = H - (across ? h : 0);
    // The upper limit is raised to the minimum because std::clamp requires its bounds in order.
    const float tw = std::clamp(areaW, t->minWidth, std::max(t->minWidth, t->maxWidth));
    const float th = std::clamp(areaH, t->minHeight, std::max(t->minHeight, t->maxHeight));
    const CxRect content(rect.left, rect.top, rect.left + areaW, rect.top + areaH);
    // The bars go to the bottom and right without a look at the modes, which agrees with what
    // Fitted passes. Each is shortened by the other's strip, leaving the corner free.
    if (across) {
        mHorizontalBar->MoveTo(CxPoint(rect.left, rect.bottom - h), false);
        mHorizontalBar->ResizeTo(areaW, h, false);
    }
    if (down) {
        mVerticalBar->MoveTo(CxPoint(rect.right - v, rect.top), false);
        mVerticalBar->ResizeTo(v, areaH, false);
    }
    // Resized first, so that the offset is held within what the new size leaves to scroll.
    t->ResizeTo(tw, th, false);
    t->SetFrameModeDataRect(content, 1.0f, 1.0f);
    const CxPoint offset = t->ScrollOffset();
    // Recorded so that the next Draw does not take this offset for a new one and arrange again.
    mLastTargetOffset = offset;
    // Scrolling is done by moving the target the opposite way: an offset of 30 puts its left edge
    // 30 before the area. A side without a bar ignores the offset and stays at the edge.
    t->MoveTo(CxPoint(rect.left - (across ? offset.x : 0), rect.top - (down ? offset.y : 0)), false);
    return t->Kind() != kKindNone && t->Layout(tw, th);
}

// When the window's views cannot be locked, nothing is moved and false is returned. Once they are
// locked, each way out has to unlock them. Only the fitted path can return true.
bool UIScrollView::Arrange(CxRect rect) {
    UIWindow* window = Window();
    if (window != nullptr && !window->LockViews())
        return false;
    // The frame view gets the full rectangle; everything placed after it works with the rectangle
    // reduced by the frame's thickness.
    if (mFrameView != nullptr) {
        mFrameView->MoveTo(rect.LeftTop(), false);
        mFrameView->ResizeTo(rect.Width(), rect.Height(), false);
        const float f = FrameThickness();
        rect = CxRect(rect.left + f, rect.top + f, rect.right - f, rect.bottom - f);
    }
    if (Fits() && mTarget != nullptr) {
        const bool changed = ArrangeFitted(rect);
        if (window != nullptr)
            window->UnlockViews();
        return changed;
    }
    const float L = rect.left, T = rect.top, R = rect.right, B = rect.bottom;
    const float W = rect.Width(), H = rect.Height();
    const float h = HorizontalThickness();
    const float v = VerticalThickness();
    const float inset = mBarInset;
    const uint32 hm = mHorizontalMode, vm = mVerticalMode;
    const bool both = hm != kBarHidden && vm != kBarHidden;

    if (Moved())
        mTarget->SetFrameModeDataRect(ContentRect(), 1.0f, 1.0f);

    auto place = [](UIView* view, float x, float y, float w, float hh) {
        view->MoveTo(CxPoint(x, y), false);
        view->ResizeTo(w, hh, false);
    };
    CxPoint targetAt(L, T);
    CxPoint targetSize(W, H);
    // With both bars hidden the target keeps the whole rectangle set above.
    if (hm == kBarHidden && vm == kBarHidden) {
    } else if (vm == kBarHidden) {
        targetSize = CxPoint(W, H - h);
        if (hm == kBarTopOrLeft)
            targetAt = CxPoint(L, T + h);
        place(mHorizontalBar, L, hm == kBarTopOrLeft ? T : B - h, W, h);
    } else if (hm == kBarHidden) {
        targetSize = CxPoint(W - v, H);
        if (vm == kBarTopOrLeft)
            targetAt = CxPoint(L + v, T);
        place(mVerticalBar, vm == kBarTopOrLeft ? L : R - v, T, v, H);
    } else {
        targetSize = CxPoint(W - v, H - h);
        targetAt = CxPoint(vm == kBarTopOrLeft ? L + v : L, hm == kBarTopOrLeft ? T + h : T);
        // The inset frees room at the left of the bottom bar for the corner views. With L 0, W
        // 200, an inset of 40 and a 16 wide vertical bar, the horizontal bar starts at 40 and is
        // 144 long, ending at 184 where the vertical bar begins.
        float hx = vm == kBarTopOrLeft ? L + v : L;
        if (hm == kBarBottomOrRight && vm == kBarBottomOrRight)
            hx = L + inset;
        place(mHorizontalBar, hx, hm == kBarTopOrLeft ? T : B - h, W - inset - v, h);
        place(mVerticalBar, vm == kBarTopOrLeft ? L : R - v, hm == kBarTopOrLeft ? T + h : T, v, H - h);
    }
    if (mTarget != nullptr) {
        // A moved target with two bars keeps its size here, as CalcSizes has already given it its
        // preferred one; only its position follows the offset. With one bar or none it is placed
        // and resized like any other target.
        if (Moved() && both) {
            if (hm == kBarBottomOrRight && vm == kBarBottomOrRight) {
                const CxPoint offset = mTarget->ScrollOffset();
                mTarget->MoveTo(CxPoint(L - offset.x, T - offset.y), false);
            }
        } else {
            mTarget->MoveTo(targetAt, false);
            mTarget->ResizeTo(targetSize.x, targetSize.y, false);
            if (mTarget->Kind() != kKindNone)
                mTarget->Layout(targetSize.x, targetSize.y);
        }
    }
    if (hm == kBarBottomOrRight && vm == kBarBottomOrRight) {
        // The corner views are lined up from the left edge with gaps of 2: widths of 20 and 30 put
        // the three at L, L + 22 and L + 54.
        float x = L;
        for (int32 i = 0; i < 3; ++i) {
            UIView* corner = mCornerViews[i];
            if (corner == nullptr)
                break;
            corner->MoveTo(CxPoint(x, B - h), true);
            x += corner->Bounds().Width() + 2;
        }
    }
    if (window != nullptr)
        window->UnlockViews();
    return false;
}

bool UIScrollView::Layout(float width, float height) {
    // A fitted page whose layout changed its sizes (a control that chose a narrower form at this width)
    // has them computed again by whoever lays the scroll view out, as it would outside a scroll view.
    return Kind() == kScrollViewKind &&
           Arrange(CxRect(mFrame.left, mFrame.top, mFrame.left + width, mFrame.top + height));
}

// Without a target all sizes stay untouched. For a view of another kind only the target's sizes
// are brought up to date before the size rules are applied.
void UIScrollView::CalcSizes() {
    if (mTarget == nullptr)
        return;
    // A negative preferred width means that no size has been computed yet. Only then is a target
    // without a kind asked for its preferred size; later its current bounds are taken, so a size
    // set in the meantime survives.
    const bool fresh = preferredWidth < 0;
    UIView* t = mTarget;
    if (t->Kind() != kKindNone) {
        t->CalcSizes();
        // The target is given its full preferred size at once, since Arrange does not resize a
        // moved target that has both bars.
        if (Moved() && !Fits()) {
            t->Layout(t->preferredWidth, t->preferredHeight);
            t->ResizeTo(t->preferredWidth, t->preferredHeight, true);
        }
    } else {
        if (fresh)
            t->UpdatePreferredSize();
        else
            t->SetPreferredSize(t->Bounds().Width(), t->Bounds().Height());
    }
    t->minWidth = std::max(t->minWidth, t->baseMinWidth);
    t->maxWidth = std::min(t->maxWidth, t->baseMaxWidth);
    t->minHeight = std::max(t->minHeight, t->baseMinHeight);
    t->maxHeight = std::min(t->maxHeight, t->baseMaxHeight);
    // The maximum is applied last and wins over a larger minimum: limits of 50 and 40 with a
    // preferred 45 give 40.
    t->preferredWidth = std::min(t->maxWidth, std::max(t->minWidth, t->preferredWidth));
    t->preferredHeight = std::min(t->maxHeight, std::max(t->minHeight, t->preferredHeight));
    if (Kind() == kScrollViewKind && Fits()) {
        // Any size: the target scrolls where it does not fit.
        minWidth = minHeight = 1;
        // No bar thickness is added, because at the preferred size the target fits and needs no
        // bars.
        maxWidth = t->maxWidth;
        maxHeight = t->maxHeight;
        preferredWidth = t->preferredWidth;
        preferredHeight = t->preferredHeight;
    } else if (Kind() == kScrollViewKind) {
        // A target that scrolls its own contents needs its full size inside, so bars and frame are
        // added around it: a preferred width of 200 with a 16 wide bar and a frame of 1 becomes
        // 218.
        if (!Moved()) {
            minWidth = t->minWidth;
            maxWidth = t->maxWidth;
            preferredWidth = t->preferredWidth;
            minHeight = t->minHeight;
            maxHeight = t->maxHeight;
            preferredHeight = t->preferredHeight;
            if (mVerticalMode != kBarHidden) {
                const float v = VerticalThickness();
                minWidth += v;
                maxWidth += v;
                preferredWidth += v;
            }
            if (mHorizontalMode != kBarHidden) {
                const float h = HorizontalThickness();
                minHeight += h;
                maxHeight += h;
                preferredHeight += h;
            }
            if (mFrameView != nullptr) {
                const float f = 2 * FrameThickness();
                minWidth += f;
                maxWidth += f;
                preferredWidth += f;
                minHeight += f;
                maxHeight += f;
                preferredHeight += f;
            }
        } else {
            // The minimum and maximum are left alone here, so the target's limits do not restrict
            // the scroll view, which may be smaller than what it moves.
            preferredWidth = t->preferredWidth;
            preferredHeight = t->preferredHeight;
        }
    }
    ApplySizeRules();
}

CxRect UIScrollView::CornerRect() {
    const float h = HorizontalThickness();
    const float v = VerticalThickness();
    const CxRect f = mFrame;
    if (mHorizontalMode == kBarTopOrLeft && mVerticalMode == kBarTopOrLeft)
        return CxRect(f.left, f.top, f.left + v, f.top + h);
    if (mHorizontalMode == kBarTopOrLeft && mVerticalMode == kBarBottomOrRight)
        return CxRect(f.right - v, f.top, f.right, f.top + h);
    if (mHorizontalMode == kBarBottomOrRight && mVerticalMode == kBarTopOrLeft)
        return CxRect(f.left, f.bottom - h, f.left + v, f.bottom);
    // Also the result when a bar is hidden. This corner reaches 2 further in than the bars'
    // thickness: a frame ending at 200, 100 with 16 thick bars gives 182, 82 to 200, 100.
    return CxRect(f.right - 2 - v, f.bottom - 2 - h, f.right, f.bottom);
}

void UIScrollView::Draw(CxBufferWindow& target, CxRect) {
    const bool both = mHorizontalMode != kBarHidden && mVerticalMode != kBarHidden;
    // A corner colour of 0 leaves out the corner, the grip dots and the inset strip, but MouseDown
    // still accepts presses on the grip.
    if (cornerColor != 0 && both) {
        const CxColor color = ColorManager::Resolve(cornerColor);
        const CxRect corner = CornerRect();
        FillRect(target, corner, kFillCopy, color);
        if (grip) {
            // Draws a triangle of 28 single dots, 2 apart, in alternating white and black. The
            // bottom row has 7, running left from 3 inside the corner's right edge, and each row
            // above has one fewer.
            for (int32 r = 0; r <= 6; ++r) {
                for (int32 i = 0; i <= 6 - r; ++i) {
                    const float x = corner.right - 3 - 2 * i, y = corner.bottom - 3 - 2 * r;
                    FillRect(target, CxRect(x, y, x + 1, y + 1), kFillBlend,
                             (r + i) % 2 == 0 ? 0xFFFFFFFF : 0xFF000000);
                }
            }
        }
        if (mBarInset > 0) {
            const float h = HorizontalThickness();
            const CxRect strip =
                mHorizontalMode == kBarBottomOrRight
                    ? CxRect(mFrame.left, mFrame.bottom - 2 - h, mFrame.left + 2 + mBarInset, mFrame.bottom)
                    : CxRect(mFrame.left, mFrame.top, mFrame.left + mBarInset, mFrame.top + h);
            FillRect(target, strip, kFillCopy, color);
            // Drawn again after the strip, whose fill would otherwise cover them.
            for (UIView* corner : mCornerViews) {
                if (corner != nullptr)
                    corner->Draw(target, corner->Bounds());
            }
        }
    }
    // A moved target changes only its offset when scrolled, so its new position is applied here.
    // The offset is stored before arranging because the path for targets that are not fitted does
    // not record it, and each later Draw would arrange again.
    if (Moved() && mTarget != nullptr) {
        const CxPoint offset = mTarget->ScrollOffset();
        if (offset.x != mLastTargetOffset.x || offset.y != mLastTargetOffset.y) {
            mLastTargetOffset = offset;
            Arrange(mFrame);
        }
    }
}

// Only a press in the corner with the grip on has an effect, and it needs a window to drag. Other
// presses end here without reaching the base class.
void UIScrollView::MouseDown(CxPoint point, uint32, int32, uint32) {
    if (grip && Window() != nullptr && CornerRect().Contains(point))
        DragWindowFrame(Window(), point, true, kGripPoll);
}
