/*
 * Draws either four one-pixel edges around its frame or a bar of parallel one-pixel lines, one per
 * stored shade. The constructor used decides which through mBar, and Draw and UpdatePreferredSize
 * both branch on it. Colours are resolved at each paint, so they follow the current colour scheme.
 */
#include "Duolith/Views/UIFrameView.h"

#include "CORVEX/RenderingKit/Fills.h"
#include "Duolith/Colors/ColorManager.h"

// The order left, top, right, bottom must match the edge rectangles in Draw, which pairs them by
// index.
UIFrameView::UIFrameView(const CxRect& frame, const char* name, uint32 left, uint32 top, uint32 right,
                         uint32 bottom)
    : UIView(frame, name, kFlagDrawsItself | kFlagNotHit, 1, 6000, 1, 6000, 0, 0), mEdges{left, top, right,
                                                                                          bottom} {}

UIFrameView::UIFrameView(const CxRect& frame, const char* name, int32 lineCount, int32 orientation,
                         const ColorComponents* shades, float startInset, float endInset, UIView* linked)
    : UIView(frame, name, kFlagDrawsItself | kFlagNotHit, 1, 6000, 1, 6000, 0, 0), mEdges{kTransparentEdge,
                                                                                          kTransparentEdge,
                                                                                          kTransparentEdge,
                                                                                          kTransparentEdge},
      mBar(true), mOrientation(orientation), mStartInset(startInset), mEndInset(endInset), mLinked(linked) {
    // The shades are copied, so the caller's array may go away. A null array or a count of 0 or
    // less leaves a bar without lines and a thickness of 0.
    if (shades != nullptr && lineCount > 0)
        mShades.assign(shades, shades + lineCount);
}

namespace {

constexpr ColorComponents kClear{};
// Five clear lines on either side of a half-opaque black line and a half-opaque white one, which
// together look like an engraved groove with space around it.
constexpr ColorComponents kSeparatorShades[UIFrameView::kSeparatorLines] = {
    kClear,
    kClear,
    kClear,
    kClear,
    kClear,
    ColorComponents::FromColor(0x80000000),
    ColorComponents::FromColor(0x80FFFFFF),
    kClear,
    kClear,
    kClear,
    kClear,
    kClear};

} // namespace

// The bar constructor takes the opposite orientation code: 1 is passed on as 0, anything else as
// 1.
UIFrameView::UIFrameView(int32 orientation, float minLength, float maxLength)
    : UIFrameView(CxRect(0, 0, 100, 12), nullptr, kSeparatorLines, orientation == 1 ? 0 : 1, kSeparatorShades,
                  0, 0, nullptr) {
    SetSizeLimits(minLength, maxLength, kSeparatorLines, kSeparatorLines, 0, 0);
}

void UIFrameView::UpdatePreferredSize() {
    UIView::UpdatePreferredSize();
    if (!mBar)
        return;
    // The bar's thickness across its lines is fixed by their number.
    const float lines = float(mShades.size());
    // Overrides what the base computed for this axis only, so it has to come after that call;
    // twelve shades in rows pin the height to 12.
    if (HasRows())
        minHeight = maxHeight = preferredHeight = lines;
    else
        minWidth = maxWidth = preferredWidth = lines;
    ApplySizeRules();
}

void UIFrameView::DrawBar(CxBufferWindow& target) {
    const CxRect b = mFrame;
    for (size_t i = 0; i < mShades.size(); ++i) {
        const float d = float(i);
        // The insets shorten the lines at their ends: a frame from 10 to 110 with insets 4 and 6
        // gives lines from 14 to 104.
        const CxRect line =
            HasRows() ? CxRect(b.left + mStartInset, b.top + d, b.right - mEndInset, b.top + d + 1)
                      : CxRect(b.left + d, b.top + mStartInset, b.left + d + 1, b.bottom - mEndInset);
        FillRect(target, line, kFillBlend, ColorManager::Resolve(mShades[i].ToColor()));
    }
    // A linked view of another window draws into its own back-buffer only.
    if (mLinked != nullptr && mLinked->Window() == Window()) {
        const CxRect saved = target.clip;
        // The linked view paints over the lines but cannot spill outside the bar.
        target.clip = saved & b;
        mLinked->Draw(target, target.clip);
        target.clip = saved;
    }
}

void UIFrameView::Draw(CxBufferWindow& target, CxRect) {
    if (mBar) {
        DrawBar(target);
        return;
    }
    const CxRect b = mFrame;
    // Neighbouring edges share their corner pixel, where the later one is blended over the
    // earlier.
    const CxRect edges[4] = {
        CxRect(b.left, b.top, b.left + 1, b.bottom), CxRect(b.left, b.top, b.right, b.top + 1),
        CxRect(b.right - 1, b.top, b.right, b.bottom), CxRect(b.left, b.bottom - 1, b.right, b.bottom)};
    for (int32 i = 0; i < 4; ++i) {
        // Compared before resolving, since the marker means no edge at all.
        if (mEdges[i] == kTransparentEdge)
            continue;
        FillRect(target, edges[i], kFillBlend, ColorManager::Resolve(mEdges[i]));
    }
}

// No point ever counts as inside, so a frame laid over other views does not claim their clicks by
// this test.
bool UIFrameView::Contains(CxPoint) const {
    return false;
}
