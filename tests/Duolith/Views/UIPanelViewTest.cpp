#include "Duolith/Views/UIPanelView.h"
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Windows/UIWindow.h"
#include "support/TestWindow.h"

#include <gtest/gtest.h>

namespace {

// A window-frame root of 200 x 100 at (100, 100), limited to 100..260 by 80..150: a press at (x, y),
// one move by (dx, dy) while held, then the release.
struct DragCase {
    const char* what;
    int32 x, y, dx, dy;
    bool windowFrame, grip, tracks;
    CxRect frame;
};

CxRect DragWindowFrame(const DragCase& c) {
    TestWindow w(200, 100);
    w.window->SetSizeLimits(100, 260, 80, 150);
    w.window->LockViews();
    w.root->windowFrame = c.windowFrame;
    w.root->grip = c.grip;
    w.root->SetFlags(w.root->Flags() | UIView::kFlagMouseHook);
    w.window->UnlockViews();
    SteppedSnooze snooze([&](int32 count, int64) {
        if (count == 1)
            w.native->InjectMotion(c.x + c.dx, c.y + c.dy, 0);
        if (count == 2)
            w.native->InjectButton(c.x + c.dx, c.y + c.dy, 1, false, 0);
    });
    w.native->InjectButton(c.x, c.y, 1, true, 0);
    if (c.tracks)
        EXPECT_TRUE(WaitUntil([] { return SteppedSnooze::Sleeps() >= 2; })) << c.what;
    else
        w.native->InjectButton(c.x, c.y, 1, false, 0);
    EXPECT_TRUE(w.Settle()) << c.what;
    EXPECT_EQ(0, w.window->TrackingCount()) << c.what;
    return w.window->Frame();
}

TEST(UIPanelView, APressOnAWindowFramePanelMovesOrResizesTheWindow) {
    const DragCase cases[] = {
        {"corner: resized, the width held at its maximum", 190, 90, 100, 30, true, false, true,
         CxRect(100, 100, 360, 230)},
        {"corner: shrunk to the minimum height", 190, 90, -20, -40, true, false, true,
         CxRect(100, 100, 280, 180)},
        {"outside the corner: moved", 180, 90, 15, 25, true, false, true, CxRect(115, 125, 315, 225)},
        {"grip only", 195, 95, 20, 10, false, true, true, CxRect(100, 100, 320, 210)},
        {"grip only, away from it", 100, 50, 20, 10, false, true, false, CxRect(100, 100, 300, 200)},
        {"plain panel", 190, 90, 20, 10, false, false, false, CxRect(100, 100, 300, 200)},
    };
    for (const DragCase& c : cases)
        EXPECT_EQ(c.frame, DragWindowFrame(c)) << c.what;
}

} // namespace
