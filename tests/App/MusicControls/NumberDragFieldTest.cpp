/*
 * Drives a NumberDragField directly, without a window, and checks its value, label text and change
 * calls. One test feeds SetValue a table of steps, ranges and formats; the other sets a value in
 * code and then turns the wheel inside and outside the field.
 */
#include "App/MusicControls/NumberDragField.h"

#include <gtest/gtest.h>

namespace {

TEST(NumberDragField, SetValueRoundsHalfAwayFromZeroAndClamps) {
    struct Case {
        float step, minimum, maximum, input, expected;
        const char* format;
        const char* suffix;
        const char* text;
    };
    // Each input ends on a multiple of its step and within its range: 119.996 at step 0.01 becomes
    // 120, and 1300 is cut to 1200. A suffix follows the number after a space; an empty one adds
    // no space.
    const Case cases[] = {
        {1, -100, 100, 2.5f, 3, "%.0f", "", "3"},
        {1, -100, 100, -2.5f, -3, "%.0f", "", "-3"},
        {1, -100, 100, 2.49f, 2, "%.0f", "", "2"},
        {0.01f, 20, 1200, 119.996f, 120, "%.2f", "BPM", "120.00 BPM"},
        {0.01f, 20, 1200, 5, 20, "%.2f", "BPM", "20.00 BPM"},
        {0.01f, 20, 1200, 1300, 1200, "%.2f", "BPM", "1200.00 BPM"},
        {1, 8, 80, 12.6f, 13, "%.0f pt", "", "13 pt"},
        {0, 0, 10, 2.75f, 2.75f, "%.2f", "", "2.75"}, // no step: no rounding
    };
    for (const Case& c : cases) {
        NumberDragField field(0);
        float linked = -1;
        field.step = c.step;
        field.minimum = c.minimum;
        field.maximum = c.maximum;
        field.format.SetTo(c.format);
        field.suffix.SetTo(c.suffix);
        field.linkedValue = &linked;
        field.SetValue(c.input);
        EXPECT_NEAR(c.expected, field.value, 1e-3) << c.input;
        EXPECT_EQ(field.value, linked);
        EXPECT_STREQ(c.text, field.Label()) << c.input;
    }
}

TEST(NumberDragField, CustomTextGoesInFrontAndWheelSteps) {
    NumberDragField field(NumberDragField::kCustomText);
    field.minimum = 0;
    field.maximum = 10;
    field.formatter = [](float) { return CxString("x"); };
    int32 calls = 0;
    field.changeFunction = [&](NumberDragField*) { ++calls; };
    field.SetValue(4);
    EXPECT_STREQ("x4", field.Label());
    // SetValue leaves changeFunction uncalled; the wheel turn below is what raises the count.
    EXPECT_EQ(0, calls);
    // A delta of -50 takes one step off, 4 to 3, with step left at its default.
    field.Wheel(CxPoint(0.5f, 0.5f), -50, 0);
    EXPECT_FLOAT_EQ(3, field.value);
    EXPECT_EQ(1, calls);
    field.Wheel(CxPoint(50, 50), 50, 0); // off the field: ignored
    EXPECT_FLOAT_EQ(3, field.value);
    EXPECT_EQ(1, calls);
}

} // namespace
