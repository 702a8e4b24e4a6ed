#include "App/MusicControls/SliderControl.h"

#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/RenderingKit/Fills.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/NativeWindowHeadless.h"
#include "support/BuiltinFaces.h"
#include "support/UIDriver.h"
#include "support/ViewSearch.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// What the callback object heard: (event, value, value 2) in order.
struct Heard {
    struct Event {
        int32 code;
        float value;
        float value2;
    };
    std::mutex mutex;
    std::vector<Event> events;
    void Listen(SliderControl* slider) {
        slider->SetCallback([this](SliderControl* s, int32 code) {
            std::lock_guard guard(mutex);
            events.push_back({code, s->RawValue(), s->GetValue2()});
        });
    }
    std::vector<int32> Codes() {
        std::lock_guard guard(mutex);
        std::vector<int32> codes;
        for (const Event& e : events)
            codes.push_back(e.code);
        return codes;
    }
    size_t Count() {
        std::lock_guard guard(mutex);
        return events.size();
    }
    Event Last() {
        std::lock_guard guard(mutex);
        return events.back();
    }
};

// A slider 262 pixels wide, so that its track is 260 long: x = 1 + 260 t.
SliderControl* MakeSlider(float minimum, float maximum, const char* format = "%.2f") {
    auto* slider = new SliderControl(CxRect(0, 0, 262, 100), "slider", "Level", format, minimum, maximum,
                                     nullptr, nullptr, nullptr, nullptr, 0);
    slider->SetValue(minimum, SliderControl::kSilent);
    return slider;
}

TEST(SliderControl, AnEmptyRangeGivesPositionZeroEverywhere) {
    std::unique_ptr<SliderControl> slider(MakeSlider(5, 5));
    slider->SetValue(7, 1);
    EXPECT_FLOAT_EQ(5, slider->RawValue());
    EXPECT_FLOAT_EQ(0, slider->Position1());
    slider->SetValue2(9, 1);
    EXPECT_FLOAT_EQ(0, slider->Position2());
    slider->SetBothValues(1, 9);
    EXPECT_FLOAT_EQ(0, slider->Position1());
    EXPECT_FLOAT_EQ(0, slider->Position2());
    slider->MouseWheel(CxPoint(10, 5), 50, 0);
    EXPECT_FLOAT_EQ(5, slider->RawValue());
    EXPECT_TRUE(std::isfinite(slider->Position1()));

    // A frame too narrow for a track maps every press to the left end.
    SliderControl narrow(CxRect(0, 0, 2, 10), nullptr, nullptr, "%.0f", 0, 10, nullptr, nullptr, nullptr,
                         nullptr, 0);
    narrow.SetValue(3, SliderControl::kSilent);
    narrow.MouseDown(CxPoint(1, 2), 1, 1, 0);
    EXPECT_FLOAT_EQ(0, narrow.RawValue());
}

TEST(SliderControl, ValuesClampAndPositionsFollow) {
    std::unique_ptr<SliderControl> slider(MakeSlider(0, 100, "%.0f"));
    EXPECT_FLOAT_EQ(0, slider->RawValue());
    slider->SetValue(250, SliderControl::kSilent);
    EXPECT_FLOAT_EQ(100, slider->RawValue());
    EXPECT_FLOAT_EQ(1, slider->Position1());
    slider->SetValue(62.5f, SliderControl::kSilent);
    EXPECT_FLOAT_EQ(63, slider->GetValue()); // "%.0f": a half goes up
    EXPECT_FLOAT_EQ(62.5f, slider->RawValue());
    slider->SetValue2(25, SliderControl::kSilent);
    EXPECT_FLOAT_EQ(0.75f, slider->Position2()); // measured from the right end
    slider->SetBothValues(80, 40);
    EXPECT_FLOAT_EQ(40, slider->RawValue()); // never above value 2
    EXPECT_FLOAT_EQ(40, slider->GetValue2());
    EXPECT_FLOAT_EQ(0.4f, slider->Position1());

    SliderControl fresh("Fresh", "%.0f", 0, 1, nullptr, nullptr, nullptr, 0);
    EXPECT_FLOAT_EQ(SliderControl::kUnsetValue, fresh.RawValue());
}

TEST(SliderControl, TheMainTextJoinsLabelAndFormatAndKeepsALabelsPercentSigns) {
    struct Case {
        const char* label;
        const char* format;
        const char* expected;
    };
    const Case kCases[] = {
        {"Volume", "%.0f", "Volume: %.0f"},
        {"Volume:", "%.0f", "Volume: %.0f"},
        {"Volume ", "%.0f", "Volume %.0f"},
        {nullptr, "%8s", "%8s"},
        {nullptr, nullptr, ""},
        {"Dry 50%", "%0F %%", "Dry 50%%: %0F %%"},
    };
    for (const Case& c : kCases) {
        SliderControl slider(c.label, c.format, 0, 1, nullptr, nullptr, nullptr, 0);
        EXPECT_STREQ(c.expected, slider.MainText().Text());
    }
}

TEST(SliderControl, TheDrawnTextsFollowTheModeAndTheState) {
    SliderControl slider(CxRect(0, 0, 262, 22), nullptr, "Velocity", "%.0f", 0, 127, nullptr, nullptr,
                         nullptr, nullptr, 0);
    slider.SetValue(100, SliderControl::kSilent);
    EXPECT_STREQ("Velocity: 100", slider.MainDisplayText().Text());
    slider.SetLabels("Velocity: %.0f", "%.0f left");
    EXPECT_STREQ("27 left", slider.RightDisplayText().Text()); // the complement
    slider.SetAltLayout(true);
    slider.SetBothValues(20, 90);
    EXPECT_STREQ("Velocity: 20-90", slider.MainDisplayText().Text());
    EXPECT_STREQ("37-107 left", slider.RightDisplayText().Text());
    slider.SetBothValues(90, 90);
    EXPECT_STREQ("Velocity: 90", slider.MainDisplayText().Text()); // equal values show one
    slider.SetEnabled(false);
    EXPECT_STREQ("Velocity", slider.MainDisplayText().Text()); // dimmed: the label alone
    EXPECT_STREQ("", slider.RightDisplayText().Text());

    // A right text with "%.0f" never shows "-0".
    SliderControl offset(CxRect(0, 0, 262, 22), nullptr, nullptr, "%.1f", -0.1f, 10, nullptr, nullptr,
                         nullptr, nullptr, 0);
    offset.SetLabels("%.1f", "%.0f");
    offset.SetValue(10, SliderControl::kSilent);
    EXPECT_STREQ("0", offset.RightDisplayText().Text());
    // A label's own percent sign survives the dimmed form.
    SliderControl wet("Wet 50%", "%0F %%", 0, 1, nullptr, nullptr, nullptr, 0);
    wet.SetValue(0.25f, SliderControl::kSilent);
    EXPECT_STREQ("Wet 50%: 25 %", wet.MainDisplayText().Text());
    wet.SetEnabled(false);
    EXPECT_STREQ("Wet 50%", wet.MainDisplayText().Text());
    // A text without any conversion stays as it is in range mode.
    SliderControl plain("", nullptr, 0, 1, nullptr, nullptr, nullptr, 0);
    plain.SetLabels("Plain", nullptr);
    plain.SetAltLayout(true);
    plain.SetBothValues(0.2f, 0.8f);
    EXPECT_STREQ("Plain", plain.MainDisplayText().Text());
}

TEST(SliderControl, PressesMoveTheKnobAndTheWheelStepsIt) {
    std::unique_ptr<SliderControl> slider(MakeSlider(0, 260));
    Heard heard;
    heard.Listen(slider.get());
    slider->MouseDown(CxPoint(131, 50), 1, 1, 0); // below the bar: ignored
    EXPECT_EQ(0u, heard.Count());
    slider->MouseDown(CxPoint(131, 5), 1, 1, 0);
    EXPECT_FLOAT_EQ(130, slider->RawValue());
    // A press without motion sends the press and no release.
    EXPECT_EQ((std::vector<int32>{1}), heard.Codes());

    slider->MouseWheel(CxPoint(0, 0), 50, 0); // a sixth of the bar
    EXPECT_NEAR(130 + 260.0f / 6, slider->RawValue(), 0.01f);
    slider->MouseWheel(CxPoint(0, 0), 5000, 0);
    EXPECT_FLOAT_EQ(260, slider->RawValue());
    slider->MouseWheel(CxPoint(0, 0), -40, kNativeShift); // fine steps with Shift
    EXPECT_NEAR(260 - 260.0f / 100, slider->RawValue(), 0.01f);
    EXPECT_EQ((std::vector<int32>{1, 1, 1, 1}), heard.Codes());

    slider->flags |= SliderControl::kReadOnly;
    slider->MouseDown(CxPoint(10, 5), 1, 1, 0);
    slider->MouseWheel(CxPoint(0, 0), -50, 0);
    EXPECT_EQ(4u, heard.Count());
}

TEST(SliderControl, RangeHandlesKeepTheirGapAndSplitHandlesShareTheBar) {
    std::unique_ptr<SliderControl> range(MakeSlider(0, 260));
    range->SetAltLayout(true);
    range->minimumGap = 20;
    range->notifyMask = 5;
    range->SetBothValues(100, 200);
    Heard heard;
    heard.Listen(range.get());
    range->MouseDown(CxPoint(1 + 190, 5), 1, 1, 0); // nearer the upper handle
    EXPECT_FLOAT_EQ(190, range->GetValue2());
    range->SetBothValues(100, 130);
    range->MouseDown(CxPoint(1 + 112, 5), 1, 1, 0); // the lower handle pushes the upper one ahead
    EXPECT_FLOAT_EQ(112, range->RawValue());
    EXPECT_FLOAT_EQ(132, range->GetValue2());
    range->SetBothValues(250, 255);
    range->MouseDown(CxPoint(1 + 250, 5), 1, 1, 0); // at the right end the lower value stops at max - gap
    EXPECT_FLOAT_EQ(240, range->RawValue());
    EXPECT_FLOAT_EQ(260, range->GetValue2());
    EXPECT_EQ((std::vector<int32>{0x81, 1, 1}), heard.Codes());

    std::unique_ptr<SliderControl> split(MakeSlider(0, 260));
    split->splitMode = true;
    split->SetValue(60, 1);
    split->SetValue2(60, 1);
    split->MouseDown(CxPoint(1 + 230, 5), 1, 1, 0); // the right value is measured from the right end
    EXPECT_FLOAT_EQ(60, split->RawValue());
    EXPECT_FLOAT_EQ(30, split->GetValue2());
    split->MouseDown(CxPoint(1 + 40, 5), 1, 1, 0);
    EXPECT_FLOAT_EQ(40, split->RawValue());
}

// A shown headless window holding one slider as its root, under injected input.
struct SliderWindow {
    SliderWindow(float minimum, float maximum, uint32 sliderFlags = 0) {
        window =
            new UIWindow(CxRect(0, 0, 262, 22), "sliders", "Sliders", 1, UIWindow::kFlagSmallBackBuffer, 0);
        slider = new SliderControl(CxRect(0, 0, 262, 22), "slider", "Level", "%.1f", minimum, maximum,
                                   nullptr, nullptr, nullptr, nullptr, sliderFlags);
        slider->SetValue(minimum, SliderControl::kSilent);
        heard.Listen(slider);
        window->SetRootView(slider);
        window->Show();
        window->UpdateNow();
        native = dynamic_cast<NativeWindowHeadless*>(window->Native());
    }
    ~SliderWindow() { window->Quit(); }
    bool Settle() {
        return WaitFor([this] { return native->PendingEvents() == 0 && window->MouseWorkerIdle(); });
    }
    // Presses there and waits until the slider's tracking loop polls the pointer.
    bool PressAt(int32 x, int32 button) {
        native->InjectButton(x, 10, button, true, 0);
        return WaitFor([this] { return window->TrackingCount() == 1; });
    }
    bool MoveTo(int32 x, size_t eventsAfter) {
        native->InjectMotion(x, 10, 0);
        return WaitFor([&] { return heard.Count() >= eventsAfter; });
    }

    Heard heard;
    UIWindow* window;
    SliderControl* slider;
    NativeWindowHeadless* native = nullptr;
};

TEST(SliderControl, DraggingByInjectedInputChangesTheValueAndCallsTheCallback) {
    SliderWindow w(0, 26);
    ASSERT_NE(nullptr, w.native);
    ASSERT_TRUE(w.PressAt(1 + 26, 1)); // t = 0.1
    ASSERT_TRUE(w.MoveTo(1 + 130, 2));
    ASSERT_TRUE(w.MoveTo(1 + 260, 3));
    w.native->InjectButton(1 + 260, 10, 1, false, 0);
    ASSERT_TRUE(w.Settle());
    ASSERT_TRUE(WaitFor([&] { return !w.slider->IsTracking(); }));
    EXPECT_EQ((std::vector<int32>{1, 0, 0, 2}), w.heard.Codes());
    EXPECT_NEAR(26, w.heard.Last().value, 1e-4);
    EXPECT_NEAR(2.6f, w.heard.events[0].value, 1e-4);
    EXPECT_NEAR(13, w.heard.events[1].value, 1e-4);
    EXPECT_FLOAT_EQ(26, w.slider->GetValue());
}

TEST(SliderControl, TheSecondaryButtonJumpsThenMovesAtAFiftiethOfTheMouseSpeed) {
    SliderWindow w(0, 260);
    ASSERT_TRUE(w.PressAt(1 + 130, 3));
    EXPECT_FLOAT_EQ(130, w.slider->RawValue());
    ASSERT_TRUE(w.MoveTo(1 + 230, 2)); // 100 pixels of mouse: 2 pixels of knob
    w.native->InjectButton(1 + 230, 10, 3, false, 0);
    ASSERT_TRUE(w.Settle());
    ASSERT_TRUE(WaitFor([&] { return w.heard.Count() == 3; }));
    EXPECT_NEAR(132, w.slider->RawValue(), 1e-3);
}

TEST(SliderControl, RangeSlidersWithMaskFiveSendPressAndReleaseOnly) {
    SliderWindow w(0, 260);
    w.slider->SetAltLayout(true);
    w.slider->notifyMask = 5;
    w.slider->SetBothValues(50, 200);
    ASSERT_TRUE(w.PressAt(1 + 60, 1));
    w.native->InjectMotion(1 + 100, 10, 0);
    ASSERT_TRUE(viewsearch::WaitUnderViewLock(w.window,
                                              [&] { return std::fabs(w.slider->RawValue() - 100) < 1e-3; }));
    w.native->InjectButton(1 + 100, 10, 1, false, 0);
    ASSERT_TRUE(w.Settle());
    ASSERT_TRUE(WaitFor([&] { return w.heard.Count() == 2; }));
    EXPECT_EQ((std::vector<int32>{1, 2}), w.heard.Codes());
}

// The window gives the slider a notch of the wheel as a sixth of the bar, a twentieth of that with Shift.
TEST(SliderControl, AWheelNotchInTheWindowStepsASixthOfTheBar) {
    SliderWindow w(0, 240);
    ASSERT_TRUE(UIDriver::Wheel(w.window, CxPoint(100, 10), kNativeWheelNotch));
    ASSERT_TRUE(WaitFor([&] { return w.heard.Count() == 1; }));
    EXPECT_NEAR(40, w.slider->RawValue(), 1e-3);
    ASSERT_TRUE(UIDriver::Wheel(w.window, CxPoint(100, 10), -kNativeWheelNotch, kNativeShift));
    ASSERT_TRUE(WaitFor([&] { return w.heard.Count() == 2; }));
    EXPECT_NEAR(40 - 3, w.slider->RawValue(), 1e-3);
}

// A handle dragged past the other: in range mode it takes the other along, each told with its own code;
// in split mode the right part shrinks to what the left leaves, so the middle part is empty.
TEST(SliderControl, AHandleDraggedPastTheOtherTakesItAlongOrEmptiesTheMiddle) {
    SliderWindow range(0, 260);
    range.slider->SetAltLayout(true);
    range.slider->SetBothValues(100, 150);
    ASSERT_TRUE(range.PressAt(1 + 100, 1));
    ASSERT_TRUE(range.MoveTo(1 + 200, 3));
    range.native->InjectButton(1 + 200, 10, 1, false, 0);
    ASSERT_TRUE(range.Settle());
    ASSERT_TRUE(WaitFor([&] { return range.heard.Count() == 4; }));
    EXPECT_EQ((std::vector<int32>{1, 0, 0x80, 2}), range.heard.Codes());
    EXPECT_FLOAT_EQ(200, range.slider->RawValue());
    EXPECT_FLOAT_EQ(200, range.slider->GetValue2());

    SliderWindow split(0, 260);
    split.slider->splitMode = true;
    split.slider->SetValue(60, 1);
    split.slider->SetValue2(60, 1);
    ASSERT_TRUE(split.PressAt(1 + 60, 1));
    ASSERT_TRUE(split.MoveTo(1 + 230, 2));
    split.native->InjectButton(1 + 230, 10, 1, false, 0);
    ASSERT_TRUE(split.Settle());
    ASSERT_TRUE(WaitFor([&] { return split.heard.Count() == 3; }));
    EXPECT_FLOAT_EQ(230, split.slider->RawValue());
    EXPECT_FLOAT_EQ(30, split.slider->GetValue2());
    EXPECT_NEAR(split.slider->Position1(), split.slider->Position2(), 1e-6);
}

// The drawn bar of a slider 262 wide and 22 high.
struct Picture {
    explicit Picture(SliderControl& slider) : buffer(CxRect(0, 0, 262, 22), 4) {
        FillRect(buffer, CxRect(0, 0, 262, 22), kFillCopy, 0xFF123456);
        slider.Draw(buffer, CxRect(0, 0, 262, 22));
    }
    uint32 At(float x, float y) const { return buffer.PixelAt(CxPoint(x, y)); }
    CxBufferWindow buffer;
};

TEST(SliderControl, TheKnobSitsAtTheFlooredOffsetAndDisabledSlidersHaveNone) {
    SliderControl slider(CxRect(0, 0, 262, 22), nullptr, nullptr, "", 0, 1, nullptr, nullptr, nullptr,
                         nullptr, 0);
    struct Case {
        float value;
        float knobX;
    };
    for (const Case& c : {Case{0, 1}, Case{0.5f, 131}, Case{0.4998f, 131}, Case{1, 261}}) {
        slider.SetValue(c.value, SliderControl::kSilent);
        Picture picture(slider);
        EXPECT_EQ(0xFF000000, picture.At(c.knobX, 11)) << c.value;
        EXPECT_EQ(0xFF666666, picture.At(c.knobX - 1, 11)) << c.value;
    }
    EXPECT_EQ(0xFF888888, Picture(slider).At(0, 11)); // the outline
    slider.SetValue(0.5f, SliderControl::kSilent);
    slider.SetEnabled(false);
    EXPECT_NE(0xFF000000, Picture(slider).At(131, 11));
}

// Each display kind paints its own segments; a segment the kind does not name keeps the ground.
TEST(SliderControl, EachDisplayKindPaintsItsSegments) {
    constexpr uint32 kOne = 0xFF102030, kTwo = 0xFF405060, kGround = 0xFF123456;
    const auto make = [&](int32 kind, uint32 a, uint32 b) {
        auto slider =
            std::make_unique<SliderControl>(CxRect(0, 0, 262, 22), nullptr, nullptr, "", 0, 1, nullptr,
                                            nullptr, nullptr, nullptr, SliderControl::kNoKnob);
        slider->SetColors(kOne, kTwo);
        slider->SetDisplayStyle(kind, a, b);
        return slider;
    };
    struct Case {
        int32 kind;
        int32 mode; // 0 single at 0.5, 1 range 0.25-0.75, 2 split 0.25 / 0.25
        float x;
        uint32 expected;
    };
    const Case kCases[] = {
        {0, 0, 50, kOne},  {0, 0, 200, kTwo}, {3, 0, 50, kTwo},       {3, 0, 200, kTwo},
        {3, 1, 131, kOne}, {3, 1, 230, kTwo}, {4, 0, 50, 0xFF00AA00}, {4, 0, 200, 0xFF0000AA},
        {6, 2, 30, kOne},  {6, 2, 131, kTwo}, {2, 0, 1, 0xFF000000},  {0, 1, 230, kTwo},
    };
    for (const Case& c : kCases) {
        auto slider = make(c.kind, 0xFF00AA00, 0xFF0000AA);
        if (c.mode == 1) {
            slider->SetAltLayout(true);
            slider->SetBothValues(0.25f, 0.75f);
        } else if (c.mode == 2) {
            slider->splitMode = true;
            slider->SetValue(0.25f, 1);
            slider->SetValue2(0.25f, 1);
        } else {
            slider->SetValue(0.5f, SliderControl::kSilent);
        }
        EXPECT_EQ(c.expected, Picture(*slider).At(c.x, 11)) << "kind " << c.kind << " at " << c.x;
    }
    // Kind 0's middle in range mode runs from the first colour to the second.
    auto range = make(0, 0, 0);
    range->SetAltLayout(true);
    range->SetBothValues(0.25f, 0.75f);
    const uint32 middle = Picture(*range).At(131, 11);
    EXPECT_GT((middle >> 16) & 0xFF, 0x10u);
    EXPECT_LT((middle >> 16) & 0xFF, 0x40u);
    // Kind 6 paints the right part in its own colour, neither of the two.
    auto split = make(6, 0, 0);
    split->splitMode = true;
    split->SetValue(0.25f, 1);
    split->SetValue2(0.25f, 1);
    const uint32 right = Picture(*split).At(240, 11);
    EXPECT_NE(kOne, right);
    EXPECT_NE(kTwo, right);
    EXPECT_NE(kGround, right);
    // Kind 1 is a spectrum: each column its hue at the style's saturation and brightness.
    auto hue = make(1, 128, 206);
    hue->SetValue(0.5f, SliderControl::kSilent);
    const Picture spectrum(*hue);
    for (int32 i : {0, 65, 130, 259}) {
        uint8 r = 0, g = 0, b = 0;
        HsvToRgb(uint8(i * 255 / 260), 128, 206, r, g, b);
        EXPECT_EQ(MakeColor(0xFF, r, g, b), spectrum.At(float(1 + i), 11)) << i;
    }
    // Kind 2 ends in white at the right end.
    EXPECT_GT(Picture(*make(2, 0, 0)).At(259, 11) & 0xFF, 0xF0u);
}

TEST(SliderControl, LevelMetersRunFromRedThroughYellow) {
    SliderControl meter(CxRect(0, 0, 262, 22), nullptr, nullptr, "", 0, 1, nullptr, nullptr, nullptr, nullptr,
                        SliderControl::kNoKnob);
    meter.SetDisplayStyle(5, 0, 0xFF202020);
    meter.SetValue(0.5f, SliderControl::kSilent);
    Picture half(meter);
    EXPECT_EQ(0xFFFFE800, half.At(10, 11));
    EXPECT_EQ(0xFF202020, half.At(200, 11));
    meter.SetValue(0.25f, SliderControl::kSilent);
    const uint32 quarter = Picture(meter).At(10, 11);
    EXPECT_EQ(0xFF, (quarter >> 16) & 0xFF); // red
    EXPECT_GT((quarter >> 8) & 0xFF, 0x60u); // half way to yellow
    EXPECT_LT((quarter >> 8) & 0xFF, 0x90u);
}

TEST(SliderControl, TheMessageCopyNamesTheSlider) {
    CxMessage message(FourCC("sldr"));
    SliderControl slider(CxRect(0, 0, 262, 22), nullptr, "Gain", "%0dB", -60, 6, nullptr, nullptr, nullptr,
                         &message, 0);
    ASSERT_NE(nullptr, slider.Message());
    EXPECT_EQ(&slider, slider.Message()->GetPointer("slidercontrol"));
    EXPECT_EQ(nullptr, message.GetPointer("slidercontrol")); // the template is left as it was
}

// Records the slider messages its window's looper delivers.
struct Recorder : Context {
    Recorder() : Context("slider-recorder") {}
    int32 MessageReceived(CxMessage* message) override {
        std::lock_guard guard(mutex);
        messages.emplace_back(*message);
        return 0;
    }
    size_t Count() {
        std::lock_guard guard(mutex);
        return messages.size();
    }
    std::mutex mutex;
    std::vector<CxMessage> messages;
};

TEST(SliderControl, MessagesCarryTheValuesOfTheModeAndNameTheSlider) {
    Recorder recorder;
    CxMessage message(FourCC("sVal"));
    auto* window = new UIWindow(CxRect(0, 0, 262, 22), "messages", "M", 1, UIWindow::kFlagSmallBackBuffer, 0);
    auto* slider = new SliderControl(CxRect(0, 0, 262, 22), "slider", "Velocity", "%.0f", 0, 260, nullptr,
                                     nullptr, nullptr, &message, 0);
    slider->SetValue(0, SliderControl::kSilent);
    slider->SetTarget(&recorder);
    window->SetRootView(slider);
    window->Show();

    // Changes made by code under the view lock, as the program's threads make them while the window paints.
    window->LockViews();
    slider->SetValue(62.5f, 0); // a change made by code: the message only, rounded as the text shows it
    slider->SetValue(62.5f, 0); // unchanged: nothing
    slider->SetValue(70, SliderControl::kSilent);
    window->UnlockViews();
    ASSERT_TRUE(WaitFor([&] { return recorder.Count() == 1; }));
    window->LockViews();
    slider->MouseWheel(CxPoint(0, 0), 50, 0); // a sixth of the bar from 70: 113.33, sent whole
    window->UnlockViews();
    ASSERT_TRUE(WaitFor([&] { return recorder.Count() == 2; }));
    window->LockViews();
    slider->SetAltLayout(true);
    slider->SetBothValues(20, 200);
    slider->MouseDown(CxPoint(1 + 100, 5), 1, 1, 0); // no button is down any more: press and release
    window->UnlockViews();
    ASSERT_TRUE(WaitFor([&] { return recorder.Count() == 3; }));
    window->Quit();

    std::lock_guard guard(recorder.mutex);
    const CxMessage& programmatic = recorder.messages[0];
    EXPECT_EQ(FourCC("sVal"), programmatic.what);
    EXPECT_FLOAT_EQ(63, programmatic.GetFloat("value"));
    EXPECT_EQ(2, programmatic.GetInt32("event"));
    const CxMessage& wheel = recorder.messages[1];
    EXPECT_FLOAT_EQ(113, wheel.GetFloat("value"));
    EXPECT_EQ(2, wheel.GetInt32("event"));
    const CxMessage& press = recorder.messages[2];
    EXPECT_FLOAT_EQ(100, press.GetFloat("value"));
    EXPECT_FLOAT_EQ(200, press.GetFloat("valuemax"));
    EXPECT_EQ(1, press.GetInt32("event"));
    EXPECT_NE(nullptr, press.GetPointer("slidercontrol"));
}

} // namespace

namespace {

struct SliderTexts : BuiltinFacesTest {};

// A slider of the given width drawn on a plain ground, 22 high.
CxBufferWindow Drawn(SliderControl& slider, float width) {
    CxBufferWindow buffer(CxRect(0, 0, width, 22), 4);
    FillRect(buffer, CxRect(0, 0, width, 22), kFillCopy, 0xFF123456);
    slider.Draw(buffer, CxRect(0, 0, width, 22));
    return buffer;
}

// Whether two drawings agree in every pixel of the columns [from, to).
bool SameColumns(const CxBufferWindow& a, const CxBufferWindow& b, int32 from, int32 to) {
    for (int32 x = from; x < to; x++)
        for (int32 y = 0; y < 22; y++)
            if (a.PixelAt(CxPoint(float(x), float(y))) != b.PixelAt(CxPoint(float(x), float(y))))
                return false;
    return true;
}

} // namespace

// A narrow slider drops its end captions rather than draw its label over them, a wide one keeps them,
// and a label too long even then is cut short before the right-hand text.
TEST_F(SliderTexts, LabelsNeverRunIntoCaptionsOrValues) {
    ASSERT_GT(faces, 0);
    const auto make = [](float width, const char* left, const char* right) {
        auto slider = std::make_unique<SliderControl>(CxRect(0, 0, width, 22), nullptr, "Rotate", "%.0f %%",
                                                      -100, 100, left, "0", right, nullptr, 0);
        slider->SetValue(0, SliderControl::kSilent);
        return slider;
    };
    struct Case {
        float width;
        bool captionsShown;
    };
    for (const Case& c : {Case{120, false}, Case{262, true}}) {
        auto captioned = make(c.width, "-100%", "+100%");
        auto bare = make(c.width, nullptr, nullptr);
        const bool same = SameColumns(Drawn(*captioned, c.width), Drawn(*bare, c.width), 0, int32(c.width));
        EXPECT_EQ(!c.captionsShown, same) << c.width;
    }

    // The right text stands at the right end; a long main text stops 4 pixels before it.
    const auto twoTexts = [](const char* main, const char* right) {
        auto slider = std::make_unique<SliderControl>(CxRect(0, 0, 150, 22), nullptr, "", "%.0f", 0, 127,
                                                      nullptr, nullptr, nullptr, nullptr, 0);
        slider->SetLabels(main, right);
        slider->SetValue(100, SliderControl::kSilent);
        return slider;
    };
    const CxBufferWindow withLabel = Drawn(*twoTexts("Velocity For Filled Notes: %.0f", "%.0f left"), 150);
    const CxBufferWindow without = Drawn(*twoTexts(" ", "%.0f left"), 150);
    const CxBufferWindow blank = Drawn(*twoTexts(" ", " "), 150);
    int32 rightStart = 0;
    while (rightStart < 150 && SameColumns(without, blank, rightStart, rightStart + 1))
        rightStart++;
    ASSERT_GT(rightStart, 60); // "27 left" is drawn at the right end
    ASSERT_LT(rightStart, 150);
    EXPECT_FALSE(SameColumns(withLabel, without, 0, 60));              // the label is drawn
    EXPECT_TRUE(SameColumns(withLabel, without, rightStart - 3, 150)); // but stops before "27 left"
}

// Captions stay only where the label fits whole between them: at each width the label is either drawn
// whole beside its captions, as a wide slider draws it, or the captions give way.
TEST_F(SliderTexts, ALabelBesideItsCaptionsIsNeverCutShort) {
    ASSERT_GT(faces, 0);
    const auto make = [](float width, const char* label, const char* left, const char* right) {
        auto slider = std::make_unique<SliderControl>(CxRect(0, 0, width, 22), nullptr, label, "%.0f", 0, 127,
                                                      left, "", right, nullptr, 0);
        slider->SetValue(127, SliderControl::kSilent); // a full bar, the same ground at every width
        return slider;
    };
    const float wide = 400;
    const CxBufferWindow wideLabel = Drawn(*make(wide, "Velocity", "0", "127"), wide);
    const CxBufferWindow wideBlank = Drawn(*make(wide, " ", "0", "127"), wide);
    int32 textEnd = 200;
    while (textEnd > 0 && SameColumns(wideLabel, wideBlank, textEnd - 1, textEnd))
        textEnd--;
    ASSERT_GT(textEnd, 40);
    for (float width : {120.0f, 128.0f, 134.0f, 140.0f, 160.0f}) {
        const CxBufferWindow captioned = Drawn(*make(width, "Velocity", "0", "127"), width);
        const CxBufferWindow bare = Drawn(*make(width, "Velocity", nullptr, nullptr), width);
        const bool captionsDropped = SameColumns(captioned, bare, 0, int32(width));
        EXPECT_TRUE(captionsDropped || SameColumns(captioned, wideLabel, 0, textEnd)) << width;
    }
}
