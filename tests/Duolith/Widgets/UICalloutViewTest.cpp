/*
 * Checks two widgets by their geometry, their pixels and their answers to the mouse. The drawing
 * tests need no window: they draw into a buffer in memory and read single pixels back. The mouse
 * tests use a TestWindow, where posted codes and window moves are carried out later, so their
 * results are polled with WaitUntil. A drag is played through a stepped sleep hook, which feeds in
 * the motion and the release while the press is being tracked.
 */
#include "Duolith/Widgets/UICalloutView.h"
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/RenderingKit/Fills.h"
#include "Duolith/Widgets/UIBackgroundView.h"
#include "support/TestWindow.h"

#include <gtest/gtest.h>

namespace {

TEST(UICalloutView, TheTipLiesOnItsSideBetweenTheRoundedCorners) {
    UICalloutView callout(0xFF336699, 0);
    callout.ResizeTo(100, 60, false);
    struct Case {
        int32 side;
        float fraction;
        CxPoint tip;
    };
    // r + m = 18 from the side's start at fraction 0, from its end at 1.
    const Case cases[] = {
        {1, 0, {18, 0}}, {1, 1, {82, 0}}, {3, 0.5f, {50, 60}}, {0, 0, {0, 18}}, {2, 1, {100, 42}}};
    // On a side of length n the tip runs from 18 to n - 18. The top is 100 long, so fraction 1
    // gives 82; the right side is 60 long and gives 42; halfway along the bottom is 18 + 0.5 * 64
    // = 50.
    for (const Case& c : cases) {
        callout.SetPointer(c.side, c.fraction, 12);
        EXPECT_FLOAT_EQ(c.tip.x, callout.PointerTip().x) << c.side << " " << c.fraction;
        EXPECT_FLOAT_EQ(c.tip.y, callout.PointerTip().y) << c.side << " " << c.fraction;
    }
    // Moves act only along the pointer's own side and clamp the fraction.
    callout.SetPointer(0, 0.5f, 12);
    // Side 0 is the left edge, where the tip slides up and down, so a horizontal move leaves the
    // fraction alone.
    callout.MovePointerX(10);
    EXPECT_FLOAT_EQ(0.5f, callout.PointerFraction());
    callout.SetPointer(1, 0.5f, 12);
    // The run along the top is 82 - 18 = 64, so a move of 16 adds 16 / 64 = 0.25.
    callout.MovePointerX(16);
    EXPECT_FLOAT_EQ(0.75f, callout.PointerFraction());
    callout.MovePointerX(500);
    EXPECT_FLOAT_EQ(1.0f, callout.PointerFraction());
    callout.MovePointerX(-500);
    EXPECT_FLOAT_EQ(0.0f, callout.PointerFraction());
}

TEST(UICalloutView, DrawsTheBodyAndATriangleUpToItsTip) {
    CxBufferWindow buffer(CxRect(0, 0, 100, 60), 4);
    buffer.clip = buffer.Bounds();
    // White first, so that a 0 read back below proves the pixel was cleared and not merely left
    // untouched.
    FillRect(buffer, buffer.Bounds(), kFillCopy, 0xFFFFFFFF);
    UICalloutView callout(0xFF336699, 0);
    callout.ResizeTo(100, 60, false);
    callout.SetPointer(1, 0.5f, 12);
    callout.Draw(buffer, buffer.Bounds());
    EXPECT_EQ(0xFF336699u, buffer.PixelAt(CxPoint(50, 30))) << "body";
    EXPECT_EQ(0u, buffer.PixelAt(CxPoint(10, 5))) << "the strip beside the pointer is cleared";
    EXPECT_EQ(0xFF336699u, buffer.PixelAt(CxPoint(49, 0))) << "the tip";
    // The pointer's strip is 12 deep, so row 11 is its last and the triangle is widest there: it
    // starts at 50 - 12 = 38, and 37 is already outside.
    EXPECT_EQ(0xFF336699u, buffer.PixelAt(CxPoint(38, 11))) << "the base, 12 each side of the tip";
    EXPECT_EQ(0u, buffer.PixelAt(CxPoint(37, 11)));
    EXPECT_EQ(0u, ColorAlpha(buffer.PixelAt(CxPoint(0, 12)))) << "a cut corner";
    // A transparent colour in blend mode draws nothing at all.
    FillRect(buffer, buffer.Bounds(), kFillCopy, 0xFFFFFFFF);
    UICalloutView clear(0x00FFFFFF, kFillBlend);
    clear.ResizeTo(100, 60, false);
    clear.SetPointer(1, 0.5f, 12);
    clear.Draw(buffer, buffer.Bounds());
    EXPECT_EQ(0xFFFFFFFFu, buffer.PixelAt(CxPoint(10, 5)));
}

TEST(UIBackgroundView, TheSizeGripShowsOnlyWhenTheViewCanChangeSize) {
    CxBufferWindow buffer(CxRect(0, 0, 60, 40), 4);
    buffer.clip = buffer.Bounds();
    UIBackgroundView view(CxRect(0, 0, 60, 40), "panel", 0xFF000000, 0);
    // Without rounding, a cut corner cannot be what changes the pixel near the bottom right.
    view.cornerRadius = 0;
    view.sizeGrip = true;
    view.Draw(buffer, buffer.Bounds());
    EXPECT_NE(0xFF000000u, buffer.PixelAt(CxPoint(57, 37)));
    // Minimum and maximum are now equal both ways, 60 and 40, which leaves no size to drag to.
    view.SetSizeLimits(60, 60, 40, 40, 0, 0);
    view.Draw(buffer, buffer.Bounds());
    EXPECT_EQ(0xFF000000u, buffer.PixelAt(CxPoint(57, 37)));
}

// Presses the view at the point, moves the pointer by (30, 20) at the first sleep and releases at the
// second.
void DragBy(TestWindow& w, int32 x, int32 y) {
    // The hook has to stand before the press goes in, because the sleeps it counts belong to the
    // tracking that the press starts.
    SteppedSnooze snooze([&](int32 count, int64) {
        if (count == 1)
            w.native->InjectMotion(x + 30, y + 20, 0);
        if (count == 2)
            w.native->InjectButton(x + 30, y + 20, 1, false, 0);
    });
    w.native->InjectButton(x, y, 1, true, 0);
    // Two sleeps mean that the release is in the queue too.
    ASSERT_TRUE(WaitUntil([] { return SteppedSnooze::Sleeps() >= 2; }));
    ASSERT_TRUE(w.Settle());
}

TEST(UIBackgroundView, APressDragsTheWindowOrResizesItFromTheCorner) {
    TestWindow w(200, 200);
    auto* view = w.Add(new UIBackgroundView(CxRect(0, 0, 200, 200), "panel", 0xFF446688, 0));
    view->SetWindowDrag(true);
    w.window->SetSizeLimits(100, 220, 100, 400);
    // 10 from both edges is the resizing corner. The height grows from 200 to 220; the width would
    // be 230.
    DragBy(w, 190, 190);
    EXPECT_TRUE(WaitUntil([&] { return w.window->Frame().Height() == 220; }));
    // The width stops at the maximum.
    EXPECT_FLOAT_EQ(220, w.window->Frame().Width());
    EXPECT_FLOAT_EQ(100, w.window->Frame().left);
    EXPECT_EQ(0, w.window->TrackingCount());
    // The window is 220 high by now, so y 180 lies 40 above its bottom, clear of the corner, and
    // the same drag moves the window.
    DragBy(w, 190, 180);
    // The window thread carries the move out.
    EXPECT_TRUE(WaitUntil([&] { return w.window->Frame().left == 130; }));
    EXPECT_FLOAT_EQ(120, w.window->Frame().top);
    EXPECT_FLOAT_EQ(220, w.window->Frame().Height());
}

} // namespace

namespace {

TEST(UIBackgroundView, AClickCodeReachesTheWindowAndTheClickFunctionComesFirst) {
    TestWindow w(100, 100);
    auto* view = w.Add(new UIBackgroundView(CxRect(0, 0, 100, 100), "panel", 0xFF446688, 0));
    view->SetClickCode(FourCC("Clik"));
    EXPECT_TRUE(view->Flags() & 0x8);
    std::atomic<int32> posted{0};
    w.window->AddHandler(
        FourCC("Clik"),
        [](void* cookie, CxMessage*) {
            static_cast<std::atomic<int32>*>(cookie)->fetch_add(1);
            return true;
        },
        &posted);
    std::vector<uint32> clicks;
    view->clickFunction = [&](CxPoint, uint32 buttons) { clicks.push_back(buttons); };
    view->MouseDown(CxPoint(50, 50), 2, 1, 0);
    // No waiting here: the function runs inside MouseDown, while the posted code arrives later.
    EXPECT_EQ(std::vector<uint32>{2}, clicks);
    EXPECT_TRUE(WaitUntil([&] { return posted.load() == 1; }));
    view->SetClickCode(0);
    EXPECT_FALSE(view->Flags() & 0x8);
    // A callout posts its code the same way.
    auto* callout = w.Add(new UICalloutView(0xFF446688, 0));
    callout->clickCode = FourCC("Clik");
    callout->MouseDown(CxPoint(50, 50), 1, 1, 0);
    EXPECT_TRUE(WaitUntil([&] { return posted.load() == 2; }));
}

} // namespace
