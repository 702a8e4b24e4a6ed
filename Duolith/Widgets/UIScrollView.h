#pragma once
// A content view, the target, framed with up to two scroll bars linked to it, an optional one-pixel
// frame and an optional size grip, kept arranged when the scroll view's size changes. Usually the target
// fills the content area and scrolls its own contents; in moved-target mode (frame flag 0x1) it keeps its
// own larger size and is moved under the content area by its scroll offset.

#include "Duolith/Views/UIView.h"

class UIFrameView;
class UIScrollBar;

class UIScrollView : public UIView {
public:
    static constexpr int32 kScrollViewKind = 7;
    static constexpr uint32 kScrollViewFlags = 0xC0;
    // Frame flags.
    static constexpr uint32 kMovedTarget = 0x01;
    // With kMovedTarget: the target fills the content area, down to its minimum size; along a side where
    // the area is smaller than that it keeps its minimum and scrolls, with the bar of that side shown.
    // The scroll view itself shrinks to nothing, so a long page never holds its window's size.
    static constexpr uint32 kFittedTarget = 0x20;
    // Bar modes.
    static constexpr uint32 kBarHidden = 0;
    static constexpr uint32 kBarTopOrLeft = 1;
    static constexpr uint32 kBarBottomOrRight = 2;
    // The edge colour of the frames made from the frame style bits.
    static constexpr uint32 kFrameEdgeColor = 0xF00D28;

    UIScrollView(uint32 frameFlags, const char* name, uint32 horizontalMode, uint32 verticalMode,
                 UIView* target, UIFrameView* frameView);
    // A fitted scroll view around a page, its bars at the bottom and the right, shown only when needed.
    static UIScrollView* Fitted(const char* name, UIView* page);

    // The vertical bar when the argument is not 0, else the horizontal one.
    UIScrollBar* ScrollBar(int32 vertical) const;
    // The nearest scroll view around the view, the view itself included, that shows a bar; or null.
    static UIScrollView* ScrollingAround(UIView* view);
    UIView* Target() const { return mTarget; }
    UIFrameView* FrameView() const { return mFrameView; }
    // Bit 0x1 also switches both bars to moved-target measuring.
    UIScrollView* SetFrameFlags(uint32 flags);
    uint32 FrameFlags() const { return mFrameFlags; }
    UIScrollView* SetBarInset(float width);
    // Small views (buttons) placed left of the horizontal bar; each may be null.
    UIScrollView* SetCornerViews(UIView* first, UIView* second, UIView* third);
    // The frame less the frame's thickness and the strips of the shown bars.
    CxRect ContentRect();
    // Places frame, bars, target and corner views inside the rectangle (window coordinates); true when a
    // fitted target's layout changed its sizes, so they are to be computed again.
    bool Arrange(CxRect rect);
    // Where the bars meet (and the grip sits).
    CxRect CornerRect();

    void Draw(CxBufferWindow& target, CxRect area) override;
    void MouseDown(CxPoint point, uint32 buttons, int32 clicks, uint32 modifiers) override;
    // The wheel over the scroll view or over a view in it with no use for the wheel: to the vertical bar
    // when it is shown, else to the horizontal one; with neither shown, on to the next scroll view out.
    void MouseWheel(CxPoint point, float delta, uint32 modifiers) override;
    bool Layout(float width, float height) override;
    void CalcSizes() override;

    // The size grip in the corner; it makes the scroll view take presses.
    UIScrollView* SetGrip(bool on);
    // Set by the owner: the grip (see SetGrip), and the colour of the corner and the inset strip (0:
    // neither drawn).
    bool grip = false;
    uint32 cornerColor = 0;

private:
    // The bar the wheel scrolls: the vertical one when shown, else the horizontal one; or null.
    UIScrollBar* WheelBar() const;
    bool Moved() const { return (mFrameFlags & kMovedTarget) != 0; }
    bool Fits() const { return (mFrameFlags & kFittedTarget) != 0; }
    bool ArrangeFitted(CxRect rect);
    void ShowBar(UIScrollBar* bar, bool& shown, bool show);
    float FrameThickness() const;
    float HorizontalThickness() const;
    float VerticalThickness() const;

    uint32 mHorizontalMode;
    uint32 mVerticalMode;
    uint32 mFrameFlags;
    UIScrollBar* mHorizontalBar = nullptr;
    UIScrollBar* mVerticalBar = nullptr;
    UIFrameView* mFrameView = nullptr;
    UIView* mTarget;
    UIView* mCornerViews[3] = {nullptr, nullptr, nullptr};
    float mBarInset = 0;
    CxPoint mLastTargetOffset = CxPoint(-1, -1);
    // Which bars a fitted target needs at the last arrangement.
    bool mHorizontalShown = true;
    bool mVerticalShown = true;
};
