/*
 * Turns a shape number into a native cursor through a table and hands the change to the active
 * window as a lambda.
 */
#include "Duolith/Widgets/CursorShape.h"

#include "Duolith/Windows/UIWindow.h"

#include <iterator>

void SetCursorShape(uint32 shape) {
    static constexpr NativeCursor kShapes[] = {
        NativeCursor::kArrow,    NativeCursor::kResizeHorizontal, NativeCursor::kResizeVertical,
        NativeCursor::kMove,     NativeCursor::kPencil,           NativeCursor::kWait,
        NativeCursor::kOpenHand,
    };
    if (shape >= std::size(kShapes))
        return;
    // The lambda can run after this function has returned, so it holds its own copy of shape and
    // the table is static.
    UIWindow::WithActiveWindow([shape](UIWindow* window) { window->SetCursor(kShapes[shape]); });
}

void RestoreCursorShape() {
    UIWindow::WithActiveWindow([](UIWindow* window) { window->RestoreCursor(); });
}
