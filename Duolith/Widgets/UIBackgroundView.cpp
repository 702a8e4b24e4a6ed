/*
 * A view that paints itself as a panel and can react to presses by calling a function, posting a
 * message or dragging its window. Drawing goes panel, size grip, cut-out, and stops early if
 * PaintPanel reports that nothing was drawn. The setters keep the flag for taking presses in step
 * with what they switch on, and return the view so that calls can be chained.
 */
#include "Duolith/Widgets/UIBackgroundView.h"

#include "CORVEX/RenderingKit/Fills.h"
#include "Duolith/Windows/UIWindow.h"
#include "Duolith/Windows/WindowFrameDrag.h"

namespace {

constexpr uint32 kFlagTakesPresses = 0x8;

} // namespace

UIBackgroundView::UIBackgroundView(const CxRect& frame, const char* name, uint32 c1, uint32 c2, bool vertical)
    : UIView(frame, name, kFlagDrawsItself, 1, 6000, 1, 6000, 0, 0) {
    color1 = c1;
    color2 = c2;
    fillKind = vertical ? kFillVertical : kFillHorizontal;
}

UIBackgroundView::UIBackgroundView(const CxRect& frame, const char* name, uint32 color, int32 mode)
    : UIView(frame, name, kFlagDrawsItself, 1, 6000, 1, 6000, 0, 0) {
    color1 = color;
    fillMode = mode;
}

UIBackgroundView::UIBackgroundView(const char* name, uint32 color, int32 mode)
    : UIBackgroundView(CxRect(0, 0, 100, 100), name, color, mode) {}

UIBackgroundView::UIBackgroundView(uint32 color, int32 mode)
    : UIBackgroundView(CxRect(0, 0, 100, 100), nullptr, color, mode) {}

UIBackgroundView* UIBackgroundView::SetClickCode(uint32 code) {
    clickCode = code;
    SetFlags(code != 0 ? Flags() | kFlagTakesPresses : Flags() & ~kFlagTakesPresses);
    return this;
}

UIBackgroundView* UIBackgroundView::SetWindowDrag(bool on) {
    windowDrag = on;
    // Switching the drag off leaves the flag alone, so a click code set earlier keeps receiving
    // its presses.
    if (on)
        SetFlags(Flags() | kFlagTakesPresses);
    return this;
}

void UIBackgroundView::Draw(CxBufferWindow& target, CxRect) {
    if (!PaintPanel(target, mFrame, borderWidth, borderWidth))
        return;
    // The grip shows only if the limits leave room to resize in at least one direction.
    if (sizeGrip && (minWidth != maxWidth || minHeight != maxHeight)) {
        for (int32 j = 0; j <= 4; ++j) {
            // Rows shrink from five dots to one, forming a triangle in the bottom-right corner,
            // two units between dots. With right = 100 and bottom = 50 the lowest row runs from x
            // = 97 to x = 89 at y = 47, light and dark alternating.
            for (int32 i = 0; i <= 4 - j; ++i) {
                const float x = mFrame.right - 3 - 2 * i, y = mFrame.bottom - 3 - 2 * j;
                FillRect(target, CxRect(x, y, x + 1, y + 1), kFillBlend,
                         (i + j) % 2 == 0 ? kBevelLight : kBevelDark);
            }
        }
    }
    // Copy mode is needed here: blending a colour with alpha 0 would leave the panel visible.
    // Coming last, it clears any part of the grip it covers as well.
    if (cutOut.IsValid())
        FillRect(target, cutOut & target.clip, kFillCopy, 0x00FFFFFF);
}

// The reactions are independent, so one press can trigger all three, in this order. Without a
// window no message is posted.
void UIBackgroundView::MouseDown(CxPoint point, uint32 buttons, int32, uint32) {
    if (clickFunction)
        clickFunction(point, buttons);
    if (clickCode != 0 && Window() != nullptr) {
        // To the view's target handler through the window's queue.
        Window()->PostWhatTo(clickCode, Target());
    }
    if (windowDrag)
        DragWindow(point);
}

// A press within kResizeZone of both the right and the bottom edge asks for a resize; near just
// one of them it moves the window.
void UIBackgroundView::DragWindow(CxPoint press) {
    DragWindowFrame(Window(), press,
                    press.x > mFrame.right - kResizeZone && press.y > mFrame.bottom - kResizeZone);
}
