#include "CORVEX/UtilityKit/NumberFormat.h"

#include <gtest/gtest.h>

namespace {

TEST(NumberFormat, OneNumberWhateverTheFormatAsks) {
    struct Case {
        const char* format;
        double value;
        const char* expected;
    };
    const Case cases[] = {
        {"%.2f", 1.5, "1.50"},
        {"%.0f", 4, "4"},
        {"%d pixels", 40.7, "40 pixels"}, // an integer conversion gets the value truncated
        {"%d", -3.9, "-3"},
        {"%ld", 7, "7"},
        {"%05d", 42, "00042"},
        {"%x", 255, "ff"},
        {"100%%", 3, "100%"},
        {"%d of %d", 3, "3 of %d"}, // only the first conversion is filled
        {"%s", 1, "%s"},
        {"%n", 1, "%n"},
        {"%999999d", 1, "%999999d"}, // widths above 99 are not honoured
        {"no number", 1, "no number"},
        {"%", 1, "%"},
        {"", 1, ""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.expected, FormatNumber(c.format, c.value).Text()) << c.format;
    EXPECT_STREQ("", FormatNumber(nullptr, 1).Text());
}

} // namespace
