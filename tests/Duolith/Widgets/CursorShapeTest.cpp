// The cursor helpers act on the active window, with one remembered cursor.
#include "Duolith/Widgets/CursorShape.h"
#include "Duolith/Views/UIPanelView.h"
#include "Duolith/Windows/UIWindow.h"
#include "support/UIDriver.h"

#include <gtest/gtest.h>

// Takes one window through a series of shapes, then a single restore, then a change with no active
// window.
TEST(CursorShape, TheActiveWindowShowsTheShapeAndRestoreGoesBackToTheOneBefore) {
    auto* window =
        new UIWindow(CxRect(0, 0, 80, 40), "cursor", "Cursor", 1, UIWindow::kFlagSmallBackBuffer, 0);
    window->SetRootView(new UIPanelView(CxRect(0, 0, 80, 40), "root", 0xFF202020, 0));
    window->Show();
    window->Activate();
    // The helpers act on the active window, so the first shape must wait until activation has
    // arrived.
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return UIWindow::ActiveWindow() == window; }));
    NativeWindowHeadless* native = UIDriver::Headless(window);
    ASSERT_NE(nullptr, native);

    // Shape 7 leaves the plain arrow showing.
    SetCursorShape(7);
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_EQ(NativeCursor::kArrow, native->Cursor());

    struct Case {
        uint32 shape;
        NativeCursor cursor;
    };
    // The last case repeats the horizontal shape on purpose: it is what the pencil replaces, and
    // so what the restore must bring back.
    for (const Case c :
         {Case{kCursorWestEast, NativeCursor::kResizeHorizontal},
          Case{kCursorNorthSouth, NativeCursor::kResizeVertical}, Case{kCursorMove, NativeCursor::kMove},
          Case{kCursorWait, NativeCursor::kWait}, Case{kCursorOpenHand, NativeCursor::kOpenHand},
          Case{kCursorWestEast, NativeCursor::kResizeHorizontal}}) {
        SetCursorShape(c.shape);
        // The native cursor is read after the window has gone idle, when the request has been
        // handled.
        ASSERT_TRUE(UIDriver::WaitIdle(window));
        EXPECT_EQ(c.cursor, native->Cursor()) << c.shape;
    }
    SetCursorShape(kCursorPencil);
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_EQ(NativeCursor::kPencil, native->Cursor());
    RestoreCursorShape();
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_EQ(NativeCursor::kResizeHorizontal, native->Cursor());
    // The window's own record must agree with what the native window shows.
    EXPECT_EQ(NativeCursor::kResizeHorizontal, window->CurrentCursor());

    // Without an active window nothing changes.
    native->InjectActivation(false);
    ASSERT_TRUE(UIDriver::WaitUntil([] { return UIWindow::ActiveWindow() == nullptr; }));
    // The request is dropped, not kept for later: the horizontal shape from the restore remains.
    SetCursorShape(kCursorWait);
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_EQ(NativeCursor::kResizeHorizontal, native->Cursor());
    window->Quit();
}
