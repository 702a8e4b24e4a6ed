#include "Duolith/Widgets/UIBackgroundView.h"

#include "CORVEX/RenderingKit/Fills.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Widgets/CursorShape.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>

namespace {

constexpr uint32 kFlagTakesPresses = 0x8;
constexpr uint32 kPrimaryButton = 0x1;

float ClampToLimits(float value, float low, float high) {
    if (low >= 0)
        value = std::max(value, low);
    if (high >= 0)
        value = std::min(value, high);
    return value;
}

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
    if (on)
        SetFlags(Flags() | kFlagTakesPresses);
    return this;
}

void UIBackgroundView::Draw(CxBufferWindow& target, CxRect) {
    if (!PaintPanel(target, mFrame, borderWidth, borderWidth))
        return;
    if (sizeGrip && (minWidth != maxWidth || minHeight != maxHeight)) {
        for (int32 j = 0; j <= 4; ++j) {
            for (int32 i = 0; i <= 4 - j; ++i) {
                const float x = mFrame.right - 3 - 2 * i, y = mFrame.bottom - 3 - 2 * j;
                FillRect(target, CxRect(x, y, x + 1, y + 1), kFillBlend,
                         (i + j) % 2 == 0 ? kBevelLight : kBevelDark);
            }
        }
    }
    if (cutOut.IsValid())
        FillRect(target, cutOut & target.clip, kFillCopy, 0x00FFFFFF);
}

void UIBackgroundView::MouseDown(CxPoint point, uint32 buttons, int32, uint32) {
    if (clickFunction)
        clickFunction(point, buttons);
    if (clickCode != 0 && Window() != nullptr) {
        // To the view's target handler through the window's queue.
        CxMessage message(clickCode);
        Window()->PostMessageTo(&message, Target());
    }
    if (windowDrag)
        DragWindow(point);
}

void UIBackgroundView::DragWindow(CxPoint press) {
    UIWindow* window = Window();
    if (window == nullptr)
        return;
    const CxRect start = window->Frame();
    const CxPoint pressScreen(press.x + start.left, press.y + start.top);
    const bool resize = press.x > mFrame.right - kResizeZone && press.y > mFrame.bottom - kResizeZone;
    float minW = -1, maxW = -1, minH = -1, maxH = -1;
    window->GetSizeLimits(&minW, &maxW, &minH, &maxH);
    window->AddTracking(1);
    SetCursorShape(resize ? kCursorMove : kCursorOpenHand);
    CxPoint last = pressScreen;
    CxPoint mouse;
    uint32 buttons = 0;
    window->GetMouse(&mouse, &buttons);
    while ((buttons & kPrimaryButton) && window->IsValid()) {
        const CxRect now = window->Frame();
        const CxPoint screen(mouse.x + now.left, mouse.y + now.top);
        if (screen.x != last.x || screen.y != last.y) {
            last = screen;
            const float dx = screen.x - pressScreen.x, dy = screen.y - pressScreen.y;
            if (resize) {
                window->ResizeTo(ClampToLimits(start.Width() + dx, minW, maxW),
                                 ClampToLimits(start.Height() + dy, minH, maxH));
                window->Invalidate(window->Bounds(), 1);
            } else {
                window->MoveTo(CxPoint(start.left + dx, start.top + dy));
            }
        }
        UIWindow::SnoozeTracking(kDragPoll);
        window->GetMouse(&mouse, &buttons);
    }
    SetCursorShape(kCursorArrow);
    window->AddTracking(-1);
}
