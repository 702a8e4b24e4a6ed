/*
 * Moves or resizes a window by polling the mouse until the primary button is up. Each step is
 * worked out from the frame and pointer position at the press, not from the step before, so
 * rounding or a clamped size never builds up into drift.
 */
#include "Duolith/Windows/WindowFrameDrag.h"

#include "Duolith/Widgets/CursorShape.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>

namespace {

constexpr uint32 kPrimaryButton = 0x1;

// Limits of -1 stand for none; the minimum is applied first.
float ClampToLimits(float value, float low, float high) {
    if (low >= 0)
        value = std::max(value, low);
    // The maximum has the last word: limits of 200 and 100 give 100.
    if (high >= 0)
        value = std::min(value, high);
    return value;
}

} // namespace

void DragWindowFrame(UIWindow* window, CxPoint press, bool resize, int64 pollMicroseconds) {
    if (window == nullptr)
        return;
    // In screen coordinates: the client area moves under the pointer while the window is dragged.
    const CxRect start = window->Frame();
    const CxPoint pressScreen(press.x + start.left, press.y + start.top);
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
        // The present frame turns the client point back into a screen point. Pressed at client 10
        // with left 100, the press is at 110; at 140 on screen dx is 30 and left becomes 130.
        const CxPoint screen(mouse.x + now.left, mouse.y + now.top);
        if (screen != last) {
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
        UIWindow::SnoozeTracking(pollMicroseconds);
        window->GetMouse(&mouse, &buttons);
    }
    SetCursorShape(kCursorArrow);
    // Balances the count raised before the loop.
    window->AddTracking(-1);
}
