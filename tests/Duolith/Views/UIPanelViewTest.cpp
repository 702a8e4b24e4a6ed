#include "Duolith/Views/UIPanelView.h"
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/RenderingKit/Fills.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Views/UIFrameView.h"
#include "Duolith/Windows/UIWindow.h"
#include "support/TestWindow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

namespace {

// A window-frame root of 200 x 100 at (100, 100), limited to 100..260 by 80..150: a press at (x, y),
// one move by (dx, dy) while held, then the release.
struct DragCase {
    const char* what;
    int32 x, y, dx, dy;
    bool windowFrame, grip, tracks;
    CxRect frame;
};

CxRect FrameAfterDrag(const DragCase& c) {
    TestWindow w(200, 100);
    w.window->SetSizeLimits(100, 260, 80, 150);
    w.window->LockViews();
    w.root->windowFrame = c.windowFrame;
    w.root->grip = c.grip;
    w.root->SetFlags(w.root->Flags() | UIView::kFlagMouseHook);
    w.window->UnlockViews();
    // The loop may look at a stale pointer while the window thread paints: the button is let go only
    // once the window has followed the move (or after many looks, which the expectation then catches).
    // The frame is taken at that moment: the headless pointer stays put in client coordinates, so a
    // moved window would go on moving by the same amount.
    CxRect followed = w.window->Frame();
    const CxRect before = followed;
    bool released = false;
    // On a loaded machine the move may reach the window's threads only after many looks: the look count
    // alone ends the drag only once a few seconds have passed as well.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    SteppedSnooze snooze([&](int32 count, int64) {
        if (count == 1)
            w.native->InjectMotion(c.x + c.dx, c.y + c.dy, 0);
        if (count > 1 && !released &&
            (w.window->Frame() != before || (count > 500 && std::chrono::steady_clock::now() > giveUp))) {
            released = true;
            followed = w.window->Frame();
            w.native->InjectButton(c.x + c.dx, c.y + c.dy, 1, false, 0);
        }
    });
    w.native->InjectButton(c.x, c.y, 1, true, 0);
    if (c.tracks)
        EXPECT_TRUE(WaitUntil([] { return SteppedSnooze::Sleeps() >= 2; })) << c.what;
    else
        w.native->InjectButton(c.x, c.y, 1, false, 0);
    EXPECT_TRUE(w.Settle()) << c.what;
    EXPECT_EQ(0, w.window->TrackingCount()) << c.what;
    return c.tracks ? followed : w.window->Frame();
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
    for (const DragCase& c : cases) {
        const CxRect frame = FrameAfterDrag(c);
        if (c.frame.left != 100 || c.frame.top != 100) {
            // A move: the headless pointer stays put in the window's own coordinates, so a loop that looks
            // again before the release moves the window by the same amount once more. Whole steps only.
            const float steps = (frame.left - 100) / float(c.dx);
            EXPECT_GE(steps, 1.0f) << c.what;
            EXPECT_EQ(steps, std::floor(steps)) << c.what;
            EXPECT_EQ(frame.top - 100, steps * float(c.dy)) << c.what;
            EXPECT_EQ(frame.Width(), c.frame.Width()) << c.what;
            EXPECT_EQ(frame.Height(), c.frame.Height()) << c.what;
        } else {
            EXPECT_EQ(c.frame, frame) << c.what;
        }
    }
}

} // namespace

namespace {

// Paints a grey canvas and draws the view over it.
struct Canvas {
    Canvas() : buffer(CxRect(0, 0, 40, 40), 4) {
        buffer.clip = buffer.Bounds();
        FillRect(buffer, buffer.Bounds(), kFillCopy, kGrey);
    }
    uint32 At(float x, float y) const { return buffer.PixelAt(CxPoint(x, y)); }
    static constexpr CxColor kGrey = 0xFF808080;
    CxBufferWindow buffer;
};

TEST(UIFrameView, TheSeparatorIsADarkLineOverALightOneInTheMiddleOfItsStrip) {
    for (const int32 orientation : {1, 0}) {
        UIFrameView separator(orientation, 1, 6000);
        const bool rows = orientation == 1;
        EXPECT_EQ(rows, separator.HasRows());
        separator.UpdatePreferredSize();
        EXPECT_FLOAT_EQ(12, rows ? separator.preferredHeight : separator.preferredWidth);
        separator.ResizeTo(rows ? 30 : 12, rows ? 12 : 30, false);
        Canvas c;
        separator.Draw(c.buffer, c.buffer.Bounds());
        for (float i = 0; i < 12; ++i) {
            const uint32 pixel = rows ? c.At(10, i) : c.At(i, 10);
            if (i == 5)
                EXPECT_LT(ColorRed(pixel), 0x80u) << orientation;
            else if (i == 6)
                EXPECT_GT(ColorRed(pixel), 0x80u) << orientation;
            else
                EXPECT_EQ(Canvas::kGrey, pixel) << orientation << " line " << i;
        }
        EXPECT_EQ(Canvas::kGrey, rows ? c.At(10, 20) : c.At(20, 10)); // nothing beyond the strip
    }
}

// A view that fills everything it is asked to draw.
struct Filler : UIView {
    Filler() : UIView(CxRect(0, 0, 40, 40), "filler", 0, 1, 6000, 1, 6000, 0, 0) {}
    void Draw(CxBufferWindow& target, CxRect) override { FillRect(target, mFrame, kFillCopy, 0xFFFF0000); }
};

TEST(UIFrameView, ABarDrawsItsLinkedViewClippedToItselfOnlyInTheSameWindow) {
    const ColorComponents shades[2] = {ColorComponents::FromColor(0xFF000000),
                                       ColorComponents::FromColor(0xFFFFFFFF)};
    TestWindow w(100, 100);
    auto* linked = new Filler;
    auto* bar = new UIFrameView(CxRect(5, 10, 25, 12), "bar", 2, 0, shades, 2, 3, linked);
    w.window->LockViews();
    w.root->AddChildren(bar);
    w.window->UnlockViews();
    struct Case {
        bool sameWindow;
        CxColor inside;
    };
    for (const Case& k : {Case{false, 0xFF000000}, Case{true, 0xFFFF0000}}) {
        if (k.sameWindow) {
            w.window->LockViews();
            w.root->AddChild(linked);
            w.window->UnlockViews();
        }
        Canvas c;
        w.window->LockViews();
        bar->Draw(c.buffer, c.buffer.Bounds());
        w.window->UnlockViews();
        // The linked view covers the whole bar, insets included, and nothing beyond it.
        const CxColor inset = k.sameWindow ? 0xFFFF0000 : Canvas::kGrey;
        EXPECT_EQ(inset, c.At(6, 10)) << "start inset";
        EXPECT_EQ(k.inside, c.At(7, 10));
        EXPECT_EQ(k.sameWindow ? 0xFFFF0000 : 0xFFFFFFFF, c.At(21, 11));
        EXPECT_EQ(inset, c.At(22, 11)) << "end inset";
        EXPECT_EQ(Canvas::kGrey, c.At(7, 12)) << "below the bar";
        EXPECT_EQ(Canvas::kGrey, c.At(4, 10)) << "left of the bar";
    }
    if (!linked->Parent())
        delete linked;
}

} // namespace
