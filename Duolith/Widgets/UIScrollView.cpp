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
constexpr FrameStyle kFrameStyles[] = {
    {0x02, {true, true, false, true}},
    {0x04, {true, true, true, false}},
    {0x08, {true, true, false, false}},
    {0x10, {true, true, true, true}},
};

} // namespace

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
    mHorizontalBar = new UIScrollBar(mFrame, "hscrollbar", 0, mTarget, kMinimumKnob);
    AddChild(mHorizontalBar);
    mVerticalBar = new UIScrollBar(mFrame, "vscrollbar", 1, mTarget, kMinimumKnob);
    AddChild(mVerticalBar);
    if (mHorizontalMode == kBarHidden)
        mHorizontalBar->Hide();
    if (mVerticalMode == kBarHidden)
        mVerticalBar->Hide();
    if (mTarget != nullptr) {
        mTarget->SetScrollBars(mHorizontalMode != kBarHidden ? mHorizontalBar : nullptr,
                               mVerticalMode != kBarHidden ? mVerticalBar : nullptr);
    }
    if (Moved())
        SetFrameFlags(mFrameFlags);
}

UIScrollBar* UIScrollView::ScrollBar(int32 vertical) const {
    return vertical != 0 ? mVerticalBar : mHorizontalBar;
}

UIScrollView* UIScrollView::SetFrameFlags(uint32 flags) {
    mFrameFlags = flags;
    if (flags & kMovedTarget) {
        mHorizontalBar->frameMode = true;
        mVerticalBar->frameMode = true;
    }
    return this;
}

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

CxRect UIScrollView::ContentRect() {
    const float f = FrameThickness();
    CxRect r(mFrame.left + f, mFrame.top + f, mFrame.right - f, mFrame.bottom - f);
    if (mHorizontalMode == kBarTopOrLeft)
        r.top += HorizontalThickness();
    else if (mHorizontalMode == kBarBottomOrRight)
        r.bottom -= HorizontalThickness();
    if (mVerticalMode == kBarTopOrLeft)
        r.left += VerticalThickness();
    else if (mVerticalMode == kBarBottomOrRight)
        r.right -= VerticalThickness();
    return r;
}

void UIScrollView::Arrange(CxRect rect) {
    UIWindow* window = Window();
    if (window != nullptr && !window->LockViews())
        return;
    if (mFrameView != nullptr) {
        mFrameView->MoveTo(rect.LeftTop(), false);
        mFrameView->ResizeTo(rect.Width(), rect.Height(), false);
        const float f = FrameThickness();
        rect = CxRect(rect.left + f, rect.top + f, rect.right - f, rect.bottom - f);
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
        float hx = vm == kBarTopOrLeft ? L + v : L;
        if (hm == kBarBottomOrRight && vm == kBarBottomOrRight)
            hx = L + inset;
        place(mHorizontalBar, hx, hm == kBarTopOrLeft ? T : B - h, W - inset - v, h);
        place(mVerticalBar, vm == kBarTopOrLeft ? L : R - v, hm == kBarTopOrLeft ? T + h : T, v, H - h);
    }
    if (mTarget != nullptr) {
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
}

bool UIScrollView::Layout(float width, float height) {
    if (Kind() == kScrollViewKind)
        Arrange(CxRect(mFrame.left, mFrame.top, mFrame.left + width, mFrame.top + height));
    return false;
}

void UIScrollView::CalcSizes() {
    if (mTarget == nullptr)
        return;
    const bool fresh = preferredWidth < 0;
    UIView* t = mTarget;
    if (t->Kind() != kKindNone) {
        t->CalcSizes();
        if (Moved()) {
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
    t->preferredWidth = std::min(t->maxWidth, std::max(t->minWidth, t->preferredWidth));
    t->preferredHeight = std::min(t->maxHeight, std::max(t->minHeight, t->preferredHeight));
    if (Kind() == kScrollViewKind) {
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
    return CxRect(f.right - 2 - v, f.bottom - 2 - h, f.right, f.bottom);
}

void UIScrollView::Draw(CxBufferWindow& target, CxRect) {
    const bool both = mHorizontalMode != kBarHidden && mVerticalMode != kBarHidden;
    if (cornerColor != 0 && both) {
        const CxColor color = ColorManager::Resolve(cornerColor);
        const CxRect corner = CornerRect();
        FillRect(target, corner, kFillCopy, color);
        if (grip) {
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
            for (UIView* corner : mCornerViews) {
                if (corner != nullptr)
                    corner->Draw(target, corner->Bounds());
            }
        }
    }
    if (Moved() && mTarget != nullptr) {
        const CxPoint offset = mTarget->ScrollOffset();
        if (offset.x != mLastTargetOffset.x || offset.y != mLastTargetOffset.y) {
            mLastTargetOffset = offset;
            Arrange(mFrame);
        }
    }
}

void UIScrollView::MouseDown(CxPoint point, uint32, int32, uint32) {
    if (grip && Window() != nullptr && CornerRect().Contains(point))
        DragWindowFrame(Window(), point, true, kGripPoll);
}
