/*
 * Checks the conversion of floats and integers to text in a caller's buffer, mostly through tables
 * of value, length limit and expected text. Buffers are filled with a marker first, so a missing
 * terminator or a write too far becomes visible.
 */
#include "CORVEX/UtilityKit/NumberText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// maxLen doesn't count the terminator, so a buffer needs maxLen + 1 characters.
struct FloatCase {
    float value;
    int32 maxLen;
    const char* expected;
};

TEST(NumberText, FloatToTextTable) {
    // Sign, digits and point share eight characters: 3.25 has room for six decimals, -1.5 for
    // five. The text is then cut to maxLen, which shortens "Huge!" too.
    const FloatCase cases[] = {
        {3.25f, 16, "3.250000"},
        {-1.5f, 16, "-1.50000"},
        {1234567.0f, 16, "1234567."},
        {0.0f, 16, "0.000000"},
        {3.25f, 4, "3.25"},
        {3.25f, 0, ""},
        {12.5f, 16, "12.50000"},
        // Fraction digits beyond the budget are dropped, never rounded up.
        {0.999999999f, 16, "1.000000"},
        {3.1f, 16, "3.099999"},
        {100000000.0f, 16, "Huge!"},
        {99999999.0f, 16, "Huge!"}, // the float holds 100000000
        {-10000000.0f, 16, "Huge!"},
        {100000000.0f, 3, "Hug"},
        // One digit more than fits beside the point: the whole number, without the point.
        {90000000.0f, 16, "90000000"},
        {-9999999.0f, 16, "-9999999"},
        {-999999.0f, 16, "-999999."},
    };
    for (const auto& c : cases) {
        char text[32];
        std::memset(text, 'x', sizeof text);
        FloatToText(c.value, text, c.maxLen);
        EXPECT_STREQ(c.expected, text) << "value " << c.value << " maxLen " << c.maxLen;
    }
}

TEST(NumberText, FloatToTextTerminatesAtMaxLen) {
    char text[6];
    std::memset(text, 'x', sizeof text);
    // "3.25" fills places 0 to 3 and the terminator goes to place 4, leaving place 5 alone.
    FloatToText(3.25f, text, 4);
    EXPECT_EQ(0, text[4]);
    EXPECT_EQ('x', text[5]); // nothing beyond maxLen + 1 characters is touched
}

struct IntCase {
    int32 value;
    int32 maxLen;
    const char* expected;
};

TEST(NumberText, IntToTextTable) {
    // The bounds are not symmetric: 100000000 is refused, yet -123456789 is written in full. The
    // smallest int32 is included because its negation doesn't fit in an int32.
    const IntCase cases[] = {
        {42, 16, "42"},
        {-7, 16, "-7"},
        {0, 16, "0"},
        {10, 16, "10"},
        {1000005, 16, "1000005"},
        {99999999, 16, "99999999"},
        {-123456789, 16, "-123456789"},
        {12345, 3, "123"},
        {-5, 1, "-"},
        {100000000, 16, "Huge!"},
        {2147483647, 16, "Huge!"},
        {-1000000000, 16, "Huge!"},
        {-2147483647 - 1, 16, "Huge!"},
        {42, 0, ""},
    };
    for (const auto& c : cases) {
        char text[32];
        std::memset(text, 'x', sizeof text);
        IntToText(c.value, text, c.maxLen);
        EXPECT_STREQ(c.expected, text) << "value " << c.value << " maxLen " << c.maxLen;
    }
}

} // namespace
