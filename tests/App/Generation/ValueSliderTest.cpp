#include "App/Generation/ValueSlider.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(ValueSlider, SetValueSnapsAndClamps) {
    struct Case {
        int32 step, minimum, maximum, input, expected;
    };
    const Case cases[] = {
        {5, -100, 100, 2, 5}, // odd step: a remainder of exactly step >> 1 moves away from zero
        {5, -100, 100, 1, 0},
        {5, -100, 100, -2, -5},
        {5, -100, 100, 6, 5},
        {5, -100, 100, 7, 10},
        {5, -100, 100, 13, 15},
        {5, -100, 100, -13, -15},
        {1, 0, 10, 11, 10},
        {4, 0, 100, 6, 8},
        {1, 10, 5, 7, 10}, // the minimum wins over a smaller maximum
        {3, INT_MIN, INT_MAX, INT_MIN, INT_MIN},
        {3, INT_MIN, INT_MAX, INT_MAX, INT_MAX}, // snapping past the limit stays in range
    };
    for (const Case& c : cases) {
        ValueSlider slider(0);
        int32 linked = 0;
        slider.step = c.step;
        slider.minimum = c.minimum;
        slider.maximum = c.maximum;
        slider.linkedValue = &linked;
        slider.SetValue(c.input);
        EXPECT_EQ(c.expected, slider.value) << c.input << " step " << c.step;
        EXPECT_EQ(c.expected, linked);
    }
}

TEST(ValueSlider, TypedTextIsCutTowardZero) {
    struct Case {
        const char* text;
        bool taken;
        int32 expected;
    };
    const Case cases[] = {
        {"7.9", true, 7},  {"-7.9", true, -7},  {"12 Beats", true, 12}, {"1e30", true, 100},
        {"nan", false, 3}, {"Beats", false, 3}, {"", false, 3},
    };
    for (const Case& c : cases) {
        ValueSlider slider(0);
        slider.minimum = -100;
        slider.maximum = 100;
        slider.SetValue(3);
        int32 calls = 0;
        slider.SetCallback([&](ValueSlider*) { ++calls; });
        EXPECT_EQ(slider.SetValueFromText(c.text), c.taken) << c.text;
        EXPECT_EQ(slider.value, c.expected) << c.text;
        EXPECT_EQ(calls, c.taken ? 1 : 0) << c.text;
    }
}

TEST(ValueSlider, TextFromFormatAndSuffix) {
    ValueSlider slider(0);
    slider.minimum = 1;
    slider.maximum = 128;
    slider.SetValue(4);
    EXPECT_STREQ("4", slider.Label()); // the default "%.0f" receives the value as a double
    slider.format.SetTo("%d");
    slider.suffix.SetTo("Beats");
    slider.SetValue(4);
    EXPECT_STREQ("4 Beats", slider.Label());
}

TEST(ValueSlider, SetCallbackMovesAndWheelCallsIt) {
    ValueSlider slider(0);
    slider.minimum = 0;
    slider.maximum = 10;
    slider.arrowStep = 2;
    slider.SetValue(3);
    int32 calls = 0;
    ValueSlider::ChangeCallback callback = [&](ValueSlider*) { ++calls; };
    slider.SetCallback(std::move(callback));
    EXPECT_FALSE(callback);
    slider.Wheel(CxPoint(0, 0), 50, 0); // 3 snaps to 4 on the arrow step, then +2
    EXPECT_EQ(6, slider.value);
    EXPECT_EQ(1, calls);
}

} // namespace
