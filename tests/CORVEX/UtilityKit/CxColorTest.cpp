/*
 * Checks the conversions between RGB and an HSV form whose three parts are bytes, with the full
 * hue circle spread over 0 to 255. Tables fix exact results including truncation, a loop converts
 * there and back, and the last test covers the packed 32-bit forms.
 */
#include "CORVEX/UtilityKit/CxColor.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(CxColor, RgbToHsv) {
    struct Case {
        uint8 red, green, blue;
        uint8 hue, saturation, value;
    };
    // Each of the six sectors spans 42.5 hue steps. For 200,100,50 the spread is 150: hue 50 / 150
    // * 42.5 = 14, saturation 150 * 255 / 200 = 191. For 255,0,1 the position -1/255 becomes about
    // 5.996, giving 254.
    const Case kCases[] = {
        {255, 0, 0, 0, 255, 255},     {0, 255, 0, 85, 255, 255},    {0, 0, 255, 170, 255, 255},
        {255, 0, 1, 254, 255, 255}, // a negative sector position wraps
        {0, 0, 0, 0, 0, 0},           {1, 1, 1, 0, 0, 1},           {128, 128, 128, 0, 0, 128},
        {255, 255, 255, 0, 0, 255},   {255, 255, 0, 42, 255, 255}, // red wins the tie with green
        {255, 0, 255, 212, 255, 255}, {200, 100, 50, 14, 191, 200},
    };
    for (const Case& c : kCases) {
        uint8 h = 99, s = 99, v = 99;
        const int32 result = RgbToHsv(c.red, c.green, c.blue, h, s, v);
        SCOPED_TRACE(testing::Message() << int(c.red) << "," << int(c.green) << "," << int(c.blue));
        EXPECT_EQ(h, c.hue);
        EXPECT_EQ(s, c.saturation);
        EXPECT_EQ(v, c.value);
        EXPECT_EQ(result, c.hue);
    }
}

TEST(CxColor, HsvToRgb) {
    struct Case {
        uint8 hue, saturation, value;
        uint8 red, green, blue;
    };
    // With saturation 0 the hue has no effect and all three channels equal the value.
    const Case kCases[] = {
        {0, 255, 255, 255, 0, 0},     {255, 255, 255, 255, 0, 0}, // hue 255 shares the sector of hue 0
        {85, 255, 255, 0, 255, 0},    {170, 255, 255, 0, 0, 255}, {0, 0, 77, 77, 77, 77},
        {128, 0, 200, 200, 200, 200}, {0, 255, 0, 0, 0, 0},
    };
    for (const Case& c : kCases) {
        uint8 r = 99, g = 99, b = 99;
        HsvToRgb(c.hue, c.saturation, c.value, r, g, b);
        SCOPED_TRACE(testing::Message() << int(c.hue) << "," << int(c.saturation) << "," << int(c.value));
        EXPECT_EQ(r, c.red);
        EXPECT_EQ(g, c.green);
        EXPECT_EQ(b, c.blue);
    }
}

TEST(CxColor, EverySectorRoundTripsCloselyWithFullSaturation) {
    // Truncation in both directions loses a little, never a whole sector.
    for (int hue = 0; hue < 255; hue += 5) {
        uint8 r, g, b, h, s, v;
        HsvToRgb(uint8(hue), 255, 255, r, g, b);
        RgbToHsv(r, g, b, h, s, v);
        EXPECT_LE(std::abs(int(h) - hue), 2) << "hue " << hue;
        EXPECT_EQ(v, 255);
    }
}

TEST(CxColor, PackedFormsCarryAlpha) {
    EXPECT_EQ(RgbToHsvPacked(0xFFFF0000u), 0xFF00FFFFu);
    EXPECT_EQ(HsvToRgbPacked(0xFF00FFFFu), 0xFFFF0000u);
    EXPECT_EQ(RgbToHsvPacked(0x1200FF00u), 0x1255FFFFu);
    // Alpha stays in the top byte, followed by hue, saturation and value. Here saturation 0 with
    // value 255 gives white.
    EXPECT_EQ(HsvToRgbPacked(0x7FAA00FFu), 0x7FFFFFFFu);
    EXPECT_EQ(MakeColor(0x12, 0x34, 0x56, 0x78), 0x12345678u);
    EXPECT_EQ(ColorRed(0x12345678u), 0x34);
}
