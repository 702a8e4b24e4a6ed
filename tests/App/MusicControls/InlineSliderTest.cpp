// The record slider painted into a buffer (its bar, a live value, a label cut before the value text) and
// tracked by injected input through a host view of a headless window.
#include "App/MusicControls/InlineSlider.h"

#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "Duolith/Views/UIPanelView.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/NativeWindowHeadless.h"
#include "support/TestWindow.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace {

constexpr uint32 kBackground = 0xFF101010;
constexpr uint32 kBar = 0xFF2080F0;

InlineSlider Plain(float minimum, float maximum) {
    InlineSlider slider;
    slider.minimum = minimum;
    slider.maximum = maximum;
    slider.background = kBackground;
    slider.bar = kBar;
    slider.text = 0xFFFFFFFF;
    return slider;
}

// The bottom row's colour at x after painting the slider over 80 x 16.
uint32 BottomAt(InlineSlider& slider, float x) {
    CxBufferWindow buffer(CxRect(0, 0, 80, 16), 4);
    InlineSlider::Paint(slider, CxRect(0, 0, 80, 16), buffer);
    return buffer.PixelAt(CxPoint(x, 15));
}

TEST(InlineSlider, TheBarFollowsTheValueOrTheLiveValueAndIsNotLimitedToTheRange) {
    InlineSlider slider = Plain(0, 1);
    slider.value = 0.5f;
    EXPECT_NE(BottomAt(slider, 39), kBackground);
    EXPECT_EQ(BottomAt(slider, 41), kBackground);
    slider.value = -0.5f;
    EXPECT_EQ(BottomAt(slider, 0), kBackground);
    float live = 1;
    slider.liveValue = &live;
    EXPECT_NE(BottomAt(slider, 79), kBackground);
    EXPECT_FLOAT_EQ(slider.value, 1);
}

TEST(InlineSlider, ALongLabelStopsThreePixelsBeforeTheValueText) {
    CxFontEngine* engine = CxFontEngine::Instance();
    if (engine->CountFaces() == 0) {
        engine->LoadBuiltinFaces();
        engine->RegisterFunction("system", "Roboto");
    }
    InlineSlider slider = Plain(0, 127);
    slider.value = 0;
    slider.label = "WWWWWWWWWWWWWWWWWWWWWWWWWW";
    slider.format = "%.0f";
    CxBufferWindow withLabel(CxRect(0, 0, 80, 16), 4);
    InlineSlider::Paint(slider, CxRect(0, 0, 80, 16), withLabel);
    slider.label = " ";
    CxBufferWindow valueOnly(CxRect(0, 0, 80, 16), 4);
    InlineSlider::Paint(slider, CxRect(0, 0, 80, 16), valueOnly);
    // The value text alone gives where it begins; what the label adds ends three pixels before that.
    int32 firstValue = 80, lastLabel = -1;
    for (int32 x = 0; x < 80; ++x)
        for (int32 y = 0; y < 16; ++y) {
            const CxPoint at{float(x), float(y)};
            if (valueOnly.PixelAt(at) != kBackground)
                firstValue = std::min(firstValue, x);
            if (withLabel.PixelAt(at) != valueOnly.PixelAt(at))
                lastLabel = std::max(lastLabel, x);
        }
    ASSERT_LT(firstValue, 80);
    EXPECT_GT(lastLabel, 40);
    EXPECT_LT(lastLabel, firstValue - 3);
}

// A host view holding one record over its whole frame, tracked from its mouse-down.
struct HostView : UIPanelView {
    HostView() : UIPanelView(CxRect(0, 0, 100, 16), "host", kBackground, 0) {
        // Mouse presses reach it, and it paints itself.
        SetFlags(Flags() | kFlagMouseHook | kFlagDrawsItself);
    }
    void Draw(CxBufferWindow& target, CxRect) override { InlineSlider::Paint(slider, Frame(), target); }
    void MouseDown(CxPoint point, uint32 buttons, int32 clicks, uint32) override {
        InlineSlider::Track(slider, Frame(), Window(), point, buttons, clicks);
        tracked = true;
    }
    InlineSlider slider = Plain(0, 1);
    std::atomic<bool> tracked{false};
};

struct Events {
    std::mutex mutex;
    std::vector<std::pair<int32, float>> heard;
    std::vector<std::pair<int32, float>> Heard() {
        std::lock_guard guard(mutex);
        return heard;
    }
};

TEST(InlineSlider, TrackingGivesWholeValuesForWideRangesAndAPressInPlaceSendsOnlyThePress) {
    TestWindow frame(100, 40);
    UIWindow* window = frame.window;
    NativeWindowHeadless* native = frame.native;
    ASSERT_NE(native, nullptr);
    Events events;
    auto* host = new HostView();
    host->slider.changed = [&](InlineSlider*, int32 event, float value) {
        std::lock_guard guard(events.mutex);
        events.heard.emplace_back(event, value);
    };
    frame.Add(host);

    // 0..1 gives fractions; a press released in place sends event 1 alone.
    native->InjectClicks(25, 8, 1, 1, 0);
    ASSERT_TRUE(WaitFor([&] { return host->tracked.load(); }));
    ASSERT_TRUE(WaitFor([&] { return native->PendingEvents() == 0 && window->MouseWorkerIdle(); }));
    EXPECT_EQ(events.Heard(), (std::vector<std::pair<int32, float>>{{1, 0.25f}}));

    // 0..127 gives whole values, kept within the range past the right end.
    host->slider.minimum = 0;
    host->slider.maximum = 127;
    {
        std::lock_guard guard(events.mutex);
        events.heard.clear();
    }
    native->InjectButton(50, 8, 1, true, 0);
    ASSERT_TRUE(WaitFor([&] { return window->TrackingCount() == 1; }));
    native->InjectMotion(300, 8, 0);
    ASSERT_TRUE(WaitFor([&] { return events.Heard().size() >= 2; }));
    native->InjectButton(300, 8, 1, false, 0);
    ASSERT_TRUE(WaitFor([&] { return events.Heard().size() >= 3; }));
    const auto heard = events.Heard();
    EXPECT_EQ(heard.front(), (std::pair<int32, float>{1, 63.0f}));
    EXPECT_EQ(heard.back(), (std::pair<int32, float>{2, 127.0f}));
}

} // namespace
