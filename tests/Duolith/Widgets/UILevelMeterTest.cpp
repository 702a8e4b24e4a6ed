// The level meter lights segments by decibels below full scale, keeps the highest values it was given,
// and lets them fall after each draw.
#include "Duolith/Widgets/UILevelMeter.h"

#include "CORVEX/RenderingKit/CxBufferWindow.h"

#include "support/TestWindow.h"

#include <gtest/gtest.h>

TEST(UILevelMeter, SegmentsFollowTheDecibelScale) {
    EXPECT_EQ(UILevelMeter::SegmentsFor(0.5f, 40), 31);
    EXPECT_EQ(UILevelMeter::SegmentsFor(1.0f, 40), 40);
    EXPECT_LT(UILevelMeter::SegmentsFor(0.0f, 40), 1);
}

TEST(UILevelMeter, KeepsTheHighestValuesPerChannel) {
    UILevelMeter meter(CxRect(0, 0, 175, 40), "meter", 0, 0);
    meter.SetLevels(0.5f, 0.1f);
    meter.SetLevels(0.2f, 0.3f);
    EXPECT_FLOAT_EQ(meter.Level(0), 0.5f);
    EXPECT_FLOAT_EQ(meter.Level(1), 0.3f);
    EXPECT_FLOAT_EQ(meter.Peak(0), 0.5f);
    meter.UpdatePreferredSize();
    float width = 0, height = 0;
    meter.GetPreferredSize(&width, &height);
    EXPECT_EQ(width, 200);
    EXPECT_EQ(height, 18);
    UILevelMeter tall(CxRect(0, 0, 10, 10), "tall", 0, 40);
    tall.UpdatePreferredSize();
    tall.GetPreferredSize(&width, &height);
    EXPECT_EQ(width, 200);
    EXPECT_EQ(height, 40);
}

TEST(UILevelMeter, DrawsLitSegmentsAndThePeakThenDecays) {
    // 14 pixels of labels and 161 of bars: 40 segments.
    TestWindow window(175, 40);
    auto* meter = window.Add(new UILevelMeter(CxRect(0, 0, 175, 40), "meter", 0, 0));
    ASSERT_EQ(meter->SegmentCount(), 40);
    window.window->LockViews();
    meter->SetLevels(0.5f, 1.0f);
    meter->Invalidate(0);
    window.window->UnlockViews();
    ASSERT_TRUE(window.window->UpdateNow());
    ASSERT_TRUE(window.window->LockViews());
    const CxBufferWindow* buffer = window.window->BackBuffer();
    auto pixel = [&](int32 x, int32 y) { return buffer->PixelAt(CxPoint(float(x), float(y))) | 0xFF000000; };
    int32 lit = 0;
    for (int32 k = 0; k < 40; ++k)
        lit += pixel(14 + 4 * k + 1, 2) == UILevelMeter::kSegment ? 1 : 0;
    // The first bar: 31 lit segments and the peak marker just after them.
    EXPECT_EQ(lit, 31);
    EXPECT_NE(pixel(14 + 4 * 31 + 1, 2), UILevelMeter::kBackground);
    EXPECT_EQ(pixel(14 + 4 * 32 + 1, 2), UILevelMeter::kBackground);
    const int32 bar = (26 - 3) >> 1;
    int32 litRight = 0;
    for (int32 k = 0; k < 40; ++k)
        litRight += pixel(14 + 4 * k + 1, bar + 4) == UILevelMeter::kSegment ? 1 : 0;
    // Full scale lights all 40; the peak marker sits on the last one.
    EXPECT_EQ(litRight, 39);
    EXPECT_NE(pixel(14 + 4 * 39 + 1, bar + 4), UILevelMeter::kBackground);
    window.window->UnlockViews();
    EXPECT_NEAR(meter->Level(0), 0.5f * UILevelMeter::kBarDecay, 1e-6);
    EXPECT_NEAR(meter->Peak(1), 1.0f * UILevelMeter::kPeakDecay, 1e-6);
}

// Fed silence, the meter asks for no draw once it shows the floor; a level asks again until it has fallen.
TEST(UILevelMeter, AsksForARedrawOnlyWhileWhatItShowsChanges) {
    TestWindow window(175, 40);
    auto* meter = window.Add(new UILevelMeter(CxRect(0, 0, 175, 40), "meter", 0, 0));
    auto draw = [&] {
        ASSERT_TRUE(window.window->LockViews());
        meter->Invalidate(0);
        window.window->UnlockViews();
        ASSERT_TRUE(window.window->UpdateNow());
    };
    draw();
    meter->SetLevels(0, 0);
    EXPECT_FALSE(meter->NeedsRedraw());
    meter->SetLevels(0.5f, 0);
    EXPECT_TRUE(meter->NeedsRedraw());
    int32 draws = 0;
    while (meter->NeedsRedraw() && draws < 200) {
        draw();
        ++draws;
    }
    // The bar falls fast and the peak slowly, but both reach the floor in a bounded number of draws.
    EXPECT_GT(draws, 5);
    EXPECT_LT(draws, 200);
    meter->SetLevels(0, 0);
    EXPECT_FALSE(meter->NeedsRedraw());
}

// A clipped output (a peak above full scale) followed by silence: the bar and the peak marker fall back
// to the floor as they do from any other level, under a feeder that draws only when asked to.
TEST(UILevelMeter, AClippedPeakFallsBackInSilence) {
    for (const float clipped : {1.1f, 1.5f, 3.0f}) {
        TestWindow window(175, 40);
        auto* meter = window.Add(new UILevelMeter(CxRect(0, 0, 175, 40), "meter", 0, 0));
        auto draw = [&] {
            ASSERT_TRUE(window.window->LockViews());
            meter->Invalidate(0);
            window.window->UnlockViews();
            ASSERT_TRUE(window.window->UpdateNow());
        };
        meter->SetLevels(clipped, clipped);
        draw();
        for (int32 feed = 0; feed < 200; ++feed) {
            meter->SetLevels(0, 0);
            if (meter->NeedsRedraw())
                draw();
        }
        EXPECT_EQ(meter->DrawnLit(0), 1) << clipped;
        EXPECT_EQ(meter->DrawnPeak(0), 1) << clipped;
        EXPECT_FALSE(meter->NeedsRedraw()) << clipped;
    }
}
