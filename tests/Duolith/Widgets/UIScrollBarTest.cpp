#include "Duolith/Widgets/UIScrollBar.h"
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/RenderingKit/Fills.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Widgets/CursorShape.h"
#include "support/TestWindow.h"
#include "support/UIDriver.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace {

// A 100 x 100 target at (10, 10) over 1000 pixels of data, with a vertical bar at its right edge: the
// arrows are (111, 11)-(125, 26) and (111, 94)-(125, 109), the track 70 pixels between them.
struct BarWindow {
    explicit BarWindow(bool frameMode = false) : w(200, 200) {
        target = new UIView(CxRect(10, 10, 110, 110), "target", 0, 1, 6000, 1, 6000, 0, 0);
        if (frameMode) {
            // The target's frame is the content; the data rectangle is the viewport moved inside it.
            target->ResizeTo(100, 1000, false);
            target->SetFrameModeDataRect(CxRect(10, 10, 110, 110), 1, 1);
        } else {
            target->SetDataRect(CxRect(0, 0, 100, 1000), 1, 1);
        }
        bar = new UIScrollBar(CxRect(110, 10, 126, 110), "vscrollbar", 1, target, 16);
        bar->frameMode = frameMode;
        target->SetScrollBars(nullptr, bar);
        w.Add(target);
        w.Add(bar);
    }
    float Offset() const { return target->ScrollOffset().y; }
    // Presses at the point, records the offset at each sleep of the loop and releases after `passes`.
    std::vector<float> Press(int32 x, int32 y, int32 button, int32 passes) {
        std::vector<float> offsets;
        std::mutex mutex;
        SteppedSnooze snooze([&](int32 count, int64 microseconds) {
            std::lock_guard guard(mutex);
            offsets.push_back(Offset());
            delays.push_back(microseconds);
            if (count == passes)
                w.native->InjectButton(x, y, button, false, 0);
        });
        w.native->InjectButton(x, y, button, true, 0);
        EXPECT_TRUE(WaitUntil([&] { return SteppedSnooze::Sleeps() >= passes; }));
        EXPECT_TRUE(w.Settle());
        EXPECT_FALSE(bar->IsTracking());
        std::lock_guard guard(mutex);
        return offsets;
    }

    TestWindow w;
    UIView* target = nullptr;
    UIScrollBar* bar = nullptr;
    std::vector<int64> delays;
};

TEST(UIScrollBar, ArrowsStepByTheLineStepGrowingByTheIncrease) {
    BarWindow b;
    ASSERT_FLOAT_EQ(94, b.bar->SecondArrowRect().top);
    b.bar->SetSteps(23, 0, 0);
    EXPECT_EQ((std::vector<float>{23, 46, 69}), b.Press(118, 100, 1, 3));
    // The first repeat waits longer than the later ones.
    EXPECT_EQ((std::vector<int64>{200000, 50000, 50000}), b.delays);
    EXPECT_EQ((std::vector<float>{46, 23, 0}), b.Press(118, 20, 1, 3));
    // At the start of the range the press stops before the first step.
    b.Press(118, 20, 1, 0);
    EXPECT_FLOAT_EQ(0, b.Offset());
}

TEST(UIScrollBar, DefaultStepsGrowByATenthAndASecondaryPressStepsOnePixel) {
    // Frame mode keeps fractions: the default steps are 0.1, 0.2, 0.3 ...
    BarWindow moved(true);
    const std::vector<float> offsets = moved.Press(118, 100, 1, 3);
    ASSERT_EQ(3u, offsets.size());
    EXPECT_NEAR(0.1f, offsets[0], 1e-4);
    EXPECT_NEAR(0.3f, offsets[1], 1e-4);
    EXPECT_NEAR(0.6f, offsets[2], 1e-4);

    BarWindow b;
    b.bar->SetSteps(23, 0, 0);
    EXPECT_EQ((std::vector<float>{1, 2, 3}), b.Press(118, 100, 3, 3));
}

TEST(UIScrollBar, PagingRunsTheKnobTowardsThePointerAndStopsUnderIt) {
    BarWindow b;
    // Page steps of 100 move the 16-pixel knob 6 pixels each until it covers y = 60.
    EXPECT_EQ((std::vector<float>{100, 200, 300, 400, 400, 400}), b.Press(118, 60, 1, 6));
    const CxRect knob = b.bar->KnobRect();
    EXPECT_LE(knob.top, 60);
    EXPECT_GT(knob.bottom, 60);
    // A fine press pages by half a page.
    EXPECT_EQ((std::vector<float>{350, 300}), b.Press(118, 30, 3, 2));
}

TEST(UIScrollBar, DraggingTheKnobScrollsInProportion) {
    BarWindow b;
    ASSERT_FLOAT_EQ(25, b.bar->RecordedKnobRect().top);
    std::vector<bool> pressed;
    SteppedSnooze snooze([&](int32 count, int64) {
        pressed.push_back(b.bar->IsPressedKnob());
        if (count == 1)
            b.w.native->InjectMotion(118, 57, 0);
        if (count == 2)
            b.w.native->InjectButton(118, 57, 1, false, 0);
    });
    // Grabbed 5 pixels below the knob's top and moved to 57: (57 - 10 - 5 - 15) / (100 - 30 - 16), half
    // of the 900 pixels to scroll.
    b.w.native->InjectButton(118, 30, 1, true, 0);
    ASSERT_TRUE(WaitUntil([] { return SteppedSnooze::Sleeps() >= 2; }));
    ASSERT_TRUE(b.w.Settle());
    EXPECT_FLOAT_EQ(450, b.Offset());
    EXPECT_EQ((std::vector<bool>{true, true}), pressed);
    EXPECT_FALSE(b.bar->IsPressedKnob());
}

TEST(UIScrollBar, ADoubleClickOnAnArrowJumpsToTheEndOnlyWithItsStyleBit) {
    BarWindow b;
    b.bar->MouseDown(CxPoint(118, 100), 1, 2, 0);
    EXPECT_FLOAT_EQ(900, b.Offset());
    b.bar->MouseDown(CxPoint(118, 20), 1, 2, 0);
    EXPECT_FLOAT_EQ(0, b.Offset());
    // Without the bit a double click repeats like a single press (the button is up: no pass).
    b.bar->SetStyle(0);
    b.bar->MouseDown(CxPoint(118, 100), 1, 2, 0);
    EXPECT_FLOAT_EQ(0, b.Offset());
}

TEST(UIScrollBar, ZoomHandlesShowAResizeCursorOverTheKnobsEnds) {
    BarWindow b;
    b.w.window->Activate();
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return UIWindow::ActiveWindow() == b.w.window; }));
    b.bar->SetStyle(UIScrollBar::kStyleZoomHandles);
    b.target->ScrollTo(CxPoint(0, 450));
    b.w.window->InvalidateAll();
    b.w.window->UpdateNow();
    const CxRect knob = b.bar->RecordedKnobRect();
    struct Case {
        float y;
        NativeCursor cursor;
        bool hovered;
    };
    // The 16-pixel knob is all end zones: the last 12 pixels, then the first 12.
    for (const Case c : {Case{knob.bottom - 2, NativeCursor::kResizeVertical, true},
                         Case{knob.top + 1, NativeCursor::kResizeVertical, true},
                         Case{knob.top - 6, NativeCursor::kArrow, false}}) {
        b.bar->MouseMoved(CxPoint(118, c.y), UIView::kTransitInside, nullptr);
        ASSERT_TRUE(UIDriver::WaitIdle(b.w.window));
        EXPECT_EQ(c.cursor, b.w.native->Cursor()) << c.y;
        EXPECT_EQ(c.hovered, b.bar->IsHovered()) << c.y;
    }
    // A press in an end zone of a vertical bar does nothing.
    b.bar->MouseDown(CxPoint(118, knob.top + 1), 1, 1, 0);
    EXPECT_FLOAT_EQ(450, b.Offset());
}

TEST(UIScrollBar, ResizingTheKnobStopsAtTheArrowAndTheMinimumLength) {
    TestWindow w(300, 100);
    auto* target = w.Add(new UIView(CxRect(0, 0, 200, 60), "target", 0, 1, 6000, 1, 6000, 0, 0));
    target->SetDataRect(CxRect(0, 0, 400, 60), 1, 1);
    // Arrows (1, 61)-(16, 75) and (184, 61)-(199, 75); the knob is half of the 170-pixel track.
    auto* bar = new UIScrollBar(CxRect(0, 60, 200, 76), "hscrollbar", 0, target, 30);
    bar->SetStyle(UIScrollBar::kStyleZoomHandles);
    std::vector<float> lengths;
    bar->resizeCallback = [](float contentLength, float other, void* cookie, int32 end) {
        EXPECT_FLOAT_EQ(-1, other);
        EXPECT_EQ(1, end);
        static_cast<std::vector<float>*>(cookie)->push_back(contentLength);
    };
    bar->resizeCookie = &lengths;
    w.Add(bar);
    const CxRect knob = bar->RecordedKnobRect();
    ASSERT_FLOAT_EQ(15, knob.left);
    ASSERT_FLOAT_EQ(100, knob.right);
    struct Step {
        int32 x;
        float right;
    };
    // Drag the right end from 95: far right stops at the second arrow, far left at 30 pixels long.
    const Step steps[] = {{95 + 20, 120}, {400, 184}, {-100, 45}};
    std::vector<float> rights;
    SteppedSnooze snooze([&](int32 count, int64) {
        if (count > 1)
            rights.push_back(bar->RecordedKnobRect().right);
        if (count <= 3)
            w.native->InjectMotion(steps[count - 1].x, 68, 0);
        else
            w.native->InjectButton(steps[2].x, 68, 1, false, 0);
    });
    w.native->InjectButton(95, 68, 1, true, 0);
    ASSERT_TRUE(WaitUntil([] { return SteppedSnooze::Sleeps() >= 4; }));
    ASSERT_TRUE(w.Settle());
    ASSERT_EQ(3u, rights.size());
    for (size_t i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(steps[i].right, rights[i]) << i;
    EXPECT_FLOAT_EQ(15, bar->RecordedKnobRect().left) << "the other edge stays";
    // The callback hears the content the knob now stands for: 200 / ((right - left) / 170).
    ASSERT_EQ(3u, lengths.size());
    EXPECT_NEAR(200 * 170 / 105.0f, lengths[0], 0.01f);
    EXPECT_FLOAT_EQ(0, target->ScrollOffset().x) << "the offset is the owner's to change";
}

TEST(UIScrollBar, AnAutoHiddenVerticalBarGivesItsWidthToTheTarget) {
    UIView target(CxRect(0, 0, 100, 100), "target", 0, 1, 6000, 1, 6000, 0, 0);
    target.SetDataRect(CxRect(0, 0, 100, 50), 1, 1);
    UIScrollBar bar(CxRect(100, 0, 116, 100), "v", 1, &target, 16);
    bar.SetStyle(UIScrollBar::kStyleAutoHide);
    CxBufferWindow buffer(CxRect(0, 0, 200, 200), 4);
    buffer.clip = buffer.Bounds();
    bar.Draw(buffer, buffer.Bounds());
    EXPECT_TRUE(bar.IsAutoHidden());
    EXPECT_FLOAT_EQ(115, bar.Frame().left);
    EXPECT_FLOAT_EQ(115, target.Frame().Width());
    bar.UpdatePreferredSize();
    EXPECT_FLOAT_EQ(1, bar.preferredWidth);
    // Content longer than the viewport brings it back.
    target.SetDataRect(CxRect(0, 0, 100, 500), 1, 1);
    bar.Draw(buffer, buffer.Bounds());
    EXPECT_FALSE(bar.IsAutoHidden());
    EXPECT_FLOAT_EQ(100, bar.Frame().left);
    EXPECT_FLOAT_EQ(100, target.Frame().Width());
}

TEST(UIScrollBar, TheWheelScrollsFiftyPerNotchWithinTheRange) {
    BarWindow b;
    b.target->ScrollTo(CxPoint(0, 200));
    b.w.native->InjectWheel(118, 60, 120, 0);
    ASSERT_TRUE(b.w.Settle());
    EXPECT_FLOAT_EQ(150, b.Offset());
    b.w.native->InjectWheel(118, 60, -240, 0);
    ASSERT_TRUE(b.w.Settle());
    EXPECT_FLOAT_EQ(250, b.Offset());
    b.w.native->InjectWheel(118, 60, 1200, 0);
    ASSERT_TRUE(b.w.Settle());
    EXPECT_FLOAT_EQ(0, b.Offset());
}

TEST(UIScrollBar, KnobLengthFollowsTheProportionAndAnEmptyContentShowsAll) {
    UIView target(CxRect(0, 0, 100, 100), "target", 0, 1, 6000, 1, 6000, 0, 0);
    UIScrollBar bar(CxRect(100, 0, 116, 100), "v", 1, &target, 16);
    CxBufferWindow buffer(CxRect(0, 0, 200, 200), 4);
    buffer.clip = buffer.Bounds();
    struct Case {
        CxRect data;
        float knobLength;
        bool showsAll;
    };
    const Case cases[] = {
        {CxRect(0, 0, 100, 50), 70, true},      // shorter than the viewport: the whole track
        {CxRect(0, 0, 100, 200), 35, false},    // half visible
        {CxRect(0, 0, 100, 100000), 16, false}, // never shorter than the thickness
        {CxRect(0, 0, 100, 0), 70, true},       // nothing to scroll: all visible, no division
    };
    for (const Case& c : cases) {
        target.SetDataRect(c.data, 1, 1);
        bar.Draw(buffer, buffer.Bounds());
        EXPECT_FLOAT_EQ(c.knobLength, bar.KnobRect().Height()) << c.data.bottom;
        EXPECT_EQ(c.showsAll, bar.ShowsAll()) << c.data.bottom;
    }
    bar.SetStyle(UIScrollBar::kStyleAutoHide);
    EXPECT_FLOAT_EQ(1, bar.EffectiveThickness());
}

struct UIScrollBarScheme : ::testing::Test {
    void SetUp() override {
        manager.BuildScheme();
        ColorManager::Install(&manager);
    }
    void TearDown() override { ColorManager::Install(nullptr); }
    ColorManager manager;
};

TEST_F(UIScrollBarScheme, ThicknessAndBevelComeFromTheirRoles) {
    for (const auto& [width, thickness] : {std::pair{1u, 16.0f}, {21u, 16.0f}, {2u, 2.0f}, {20u, 20.0f}}) {
        manager.SetRoleValue(UIScrollBar::kRoleWidth | 0xFFFF, width);
        UIView target(CxRect(0, 0, 100, 100), "t", 0, 1, 6000, 1, 6000, 0, 0);
        UIScrollBar bar(CxRect(0, 0, 100, 40), "h", 0, &target, 16);
        EXPECT_FLOAT_EQ(thickness, bar.EffectiveThickness()) << width;
    }
    manager.SetRoleValue(UIScrollBar::kRoleWidth | 0xFFFF, 16);
    manager.SetRoleValue(UIScrollBar::kRoleBevelStrength | 0xFFFF, 11);
    manager.SetRoleValue(UIScrollBar::kRoleBackground, 0xFFC8C8C8);
    UIView target(CxRect(0, 0, 100, 100), "t", 0, 1, 6000, 1, 6000, 0, 0);
    target.SetDataRect(CxRect(0, 0, 100, 400), 1, 1);
    UIScrollBar bar(CxRect(100, 0, 116, 100), "v", 1, &target, 16);
    CxBufferWindow buffer(CxRect(0, 0, 200, 200), 4);
    buffer.clip = buffer.Bounds();
    bar.Draw(buffer, buffer.Bounds());
    // 11 x 25 = 275 keeps its low byte, 19: 200 x (256 - 19) / 256 = 185.
    EXPECT_EQ(0xFFB9B9B9u, buffer.PixelAt(CxPoint(100, 60))) << "the left shadow line";
    const CxPoint inKnob(108, bar.KnobRect().top + 5);
    const uint32 knob = buffer.PixelAt(inKnob);
    EXPECT_NE(0xFFC8C8C8u, knob);
    // A disabled bar keeps its background, bevels and arrows but draws no knob.
    bar.SetEnabled(false);
    FillRect(buffer, buffer.Bounds(), kFillCopy, 0xFF000000);
    bar.Draw(buffer, buffer.Bounds());
    EXPECT_EQ(0xFFC8C8C8u, buffer.PixelAt(inKnob));
    EXPECT_EQ(0xFFB9B9B9u, buffer.PixelAt(CxPoint(100, 60)));
}

} // namespace
