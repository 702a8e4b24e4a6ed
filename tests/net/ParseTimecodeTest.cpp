/*
 * Checks ParseTimecode with a table of texts and frame rates against exact microseconds.
 */
#include "net/ParseTimecode.h"

#include <gtest/gtest.h>

// After a dot come hundredths, whatever the rate; after a third colon come frames, so 12 at 24
// gives 0.5 s. A rate of zero or below drops the frames. Two fields are hours and minutes: "12:34"
// is 45240 s.
TEST(Timecode, HundredthsFramesAndShortTexts) {
    struct Case {
        const char* text;
        float rate;
        uint64 micros;
    } cases[] = {
        {"01:02:03.45", 25.0f, 3723450000ull},
        {"01:02:03.45", 0.0f, 3723450000ull},
        {"00:00:01:12", 24.0f, 1500000ull},
        {"00:00:01:12", 25.0f, 1480000ull},
        {"00:00:01.5", 25.0f, 1050000ull},
        {"1:2:3", 25.0f, 3723000000ull},
        {"12:34", 25.0f, 45240000000ull},
        {"01-02-03.45", 25.0f, 3723450000ull},
        {"", 25.0f, 0ull},
        {"00:00:01:12", 0.0f, 1000000ull},
        {"00:00:01:12", -24.0f, 1000000ull},
        {"1000000:00:00", 25.0f, 3600000000000000ull},
        {"-1:00:00", 25.0f, 0ull},
        // The largest fields and a frame count at a rate far below one frame a second.
        {"9999999999:0:0:9999999999", 1.5e-4f, 3600000000000000000ull},
    };
    for (const Case& c : cases) {
        // Preset so that a result of 0 must really be written.
        uint64 result = 77;
        EXPECT_EQ(ParseTimecode(&result, c.text, c.rate), &result);
        EXPECT_EQ(result, c.micros) << c.text << " at " << c.rate;
    }
}
