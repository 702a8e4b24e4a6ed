// Positions as text in the thirteen formats and typed text back to ticks, without a song (4/4, no
// count-in, 120 beats a minute at 48000 Hz) unless a case gives one.
#include "App/Inspectors/Timecode.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The tick is handed over as unsigned, so a position before bar 1 wraps and has to be read back as
// signed: -1 must come out as "0.255".
std::string Format(int32 tick, uint32 format, int32 speed = 1) {
    char text[kTimecodeTextSize];
    return FormatTimecode(text, sizeof(text), uint32(tick), format, nullptr, speed);
}

std::string Smpte(int64 hundredths, int32 fps) {
    char text[kTimecodeTextSize];
    return FormatSMPTE(text, sizeof(text), hundredths, fps);
}

} // namespace

TEST(Timecode, BeatFormatsCountBarsAndBeatsAcrossZero) {
    // Positions round downwards, so beats before zero still count upwards within their bar: -1025
    // lies two bars below zero with 1023 ticks over, which gives bar -1, beat 4 and 255 / 256 =
    // .99. Bar 0 stands between -1 and 1.
    struct Case {
        int32 tick;
        uint32 format;
        const char* text;
    } cases[] = {
        {0, 2, "1.1.00"},          {128, 2, "1.1.50"},  {0, 0, "1.00"},       {128, 0, "1.50"},
        {-256, 2, "0.4.00"},       {-1, 1, "0.255"},    {-1024, 2, "0.1.00"}, {-1025, 2, "-1.4.99"},
        {832, 4, "0001.04.02.00"}, {2432, 2, "3.2.50"}, {13, 99, "???"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Format(c.tick, c.format), c.text) << c.tick << " in format " << c.format;
}

TEST(Timecode, ClockFormatsShowTheSignAndSmpteUndoesTheSpeed) {
    // One beat is half a second without a song.
    EXPECT_EQ(Format(256 * 120, 5), "1:00.00");
    EXPECT_EQ(Format(-256, 6), "-0:00.500");
    EXPECT_EQ(Format(256 * 7200, 7), "01:00:00.00");
    EXPECT_EQ(Format(256 * 120, 12), "00:01:00:00");
    // 120 beats last 60 seconds; speed 2 shows them as two minutes and -2 as half a minute.
    EXPECT_EQ(Format(256 * 120, 12, 2), "00:02:00:00");
    EXPECT_EQ(Format(256 * 120, 12, -2), "00:00:30:00");
    // A stored speed of 0 reads as normal speed.
    EXPECT_EQ(Format(256 * 120, 12, 0), "00:01:00:00");
}

TEST(Timecode, SmpteDropFrameSkipsTwoFramesAtEachMinuteButTheTenth) {
    // The rate 29 counts 29.97 frames a second: 6006 hundredths are 1799.998 frames, still 59:29,
    // while 6007 reach frame 1800, whose label skips 00 and 01. An hour has 107892 frames, and 108
    // skipped labels bring it to 01:00:00:00.
    struct Case {
        int64 hundredths;
        int32 fps;
        const char* text;
    } cases[] = {
        {100, 30, "00:00:01:00"},   {4, 25, "00:00:00:01"},    {4, 24, "00:00:00:00"},
        {6006, 29, "00:00:59:29"},  {6007, 29, "00:01:00:02"}, {360000, 29, "01:00:00:00"},
        {60000, 29, "00:10:00:00"}, {100, 29, "00:00:00:29"},  {6000, 25, "00:01:00:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Smpte(c.hundredths, c.fps), c.text) << c.hundredths << " at " << c.fps;
}

TEST(Timecode, TextIsBoundedByTheCallersBuffer) {
    // Five bytes hold four characters and the terminator.
    char small[5] = {'x', 'x', 'x', 'x', 'x'};
    FormatTimecode(small, sizeof(small), 256 * 7200, 8, nullptr, 1);
    EXPECT_EQ(std::string(small), "01:0");
    char widest[kTimecodeTextSize];
    // A text that leaves a character unused cannot have been cut to fit.
    for (uint32 format = 0; format < 13; ++format)
        for (int32 tick : {INT32_MIN, -1, INT32_MAX})
            EXPECT_LT(
                std::string(FormatTimecode(widest, sizeof(widest), uint32(tick), format, nullptr, 4)).size(),
                kTimecodeTextSize - 1);
}

TEST(Timecode, TypedPositionsBecomeTicks) {
    EXPECT_EQ(ParseTimecode("3.2.50", 2, nullptr), 2432);
    // Hundredths are held at 99, so the text stays within its beat: 2304 + 253 = 2557.
    EXPECT_EQ(ParseTimecode("3.2.120", 2, nullptr), 2557);
    EXPECT_EQ(ParseTimecode("2.300", 1, nullptr), 511);
    EXPECT_EQ(ParseTimecode("1.50", 0, nullptr), 128);
    // Sixteenth 5 is held at 4 and tick 70 at 63, which gives 1023, the last tick of the bar.
    EXPECT_EQ(ParseTimecode("1.4.5.70", 4, nullptr), 3 * 256 + 4 * 64 - 64 + 63);
    EXPECT_EQ(ParseTimecode("0:30.00", 5, nullptr), 60 * 256);
    EXPECT_EQ(ParseTimecode("00:00:01:15", 12, nullptr), 768);
    EXPECT_EQ(ParseTimecode("anything", 13, nullptr), 0);
    EXPECT_EQ(TimecodeToMilliseconds(0, 0, 1, 15, 30), 1500);
    EXPECT_EQ(TimecodeToMilliseconds(0, 0, 1, 15, 29), 1500);
}

TEST(Timecode, LongDigitRunsStayInRange) {
    const std::string digits(30, '9');
    for (int32 format = 0; format < 13; ++format) {
        const int32 tick = ParseTimecode((digits + "." + digits + "." + digits).c_str(), format, nullptr);
        EXPECT_GE(tick, INT32_MIN) << format;
        EXPECT_LE(tick, INT32_MAX) << format;
    }
    // Thirty nines overflow 64 bits too, so the parser has to stop at the limit instead of
    // wrapping.
    EXPECT_EQ(ParseTimecode(digits.c_str(), 1, nullptr), INT32_MAX);
    EXPECT_EQ(ParseTimecode(("-" + digits).c_str(), 0, nullptr), INT32_MIN);
}

TEST(Timecode, FormatNamesAndLabels) {
    EXPECT_STREQ(TimecodeFormatName(11), "SMPTE 29.97 fps");
    EXPECT_STREQ(TimecodeFormatLabel(11), "Frames 29.97 FPS");
    EXPECT_STREQ(TimecodeFormatLabel(0), "Beats");
    EXPECT_EQ(TimecodeFormatName(13), nullptr);
}
