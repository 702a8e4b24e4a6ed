#include "Duolith/Colors/ColorArithmetic.h"

#include <gtest/gtest.h>

namespace {

TEST(ColorArithmetic, BlendsAlphasAndLuminance) {
    // An opaque overlay over black yields 254 per channel; an overlay of alpha 0 leaves the base.
    EXPECT_EQ(0xFFFEFEFEu, BlendColor(0xFF000000, 0xFFFFFFFF));
    EXPECT_EQ(0x80123456u, BlendColor(0x80123456, 0x00FFFFFF));
    EXPECT_EQ(0x40123456u, ApplyAlpha(0xFF123456, 0x40));
    EXPECT_EQ(0x20123456u, ApplyAlpha(0x80123456, 0x40));
    EXPECT_EQ(255u, ColorLuminance(0xFFFFFFFF));
    EXPECT_EQ(151u, ColorLuminance(0xFF00FF00));
    EXPECT_EQ(0u, ColorLuminance(0xFF000000));
}

TEST(ColorArithmetic, HsvChangesKeepAlphaAndClampTheSaturation) {
    // Hue 250 shifted by 10 wraps to hue 4.
    EXPECT_EQ(HsvToRgbColor(0xFF04FFFF), HsvShiftHueToRgb(0xFFFAFFFF, 10));
    // More saturation than there is: a grey of the value.
    EXPECT_EQ(HsvToRgbColor(0x80100080), HsvSubSaturationToRgb(0x80104080, 0x50));
    const CxColor grey = HsvSubSaturationToRgb(0xFF104080, 0x50);
    EXPECT_EQ(ColorRed(grey), ColorGreen(grey));
    EXPECT_EQ(ColorGreen(grey), ColorBlue(grey));
    // A negative amount larger than the saturation wraps past zero: compared unsigned it gives 255.
    EXPECT_EQ(HsvToRgbColor(0xFF20FF80), HsvAddSaturationToRgb(0xFF204080, uint32(-0x50)));
    EXPECT_EQ(HsvToRgbColor(0xFF207080), HsvAddSaturationToRgb(0xFF204080, 0x30));
    EXPECT_EQ(HsvToRgbColor(0xFF203080), HsvLimitSaturationToRgb(0xFF204080, 0x30));
    EXPECT_EQ(HsvToRgbColor(0xFF204080), HsvLimitSaturationToRgb(0xFF204080, 0x90));
    EXPECT_EQ(HsvToRgbColor(0x7F209980), HsvSetSaturationToRgb(0x7F204080, 0x99));
    // The RGB forms go through the same conversion and keep the colour's alpha.
    const CxColor red = 0x80FF0000;
    EXPECT_EQ(0x80u, ColorAlpha(SetSaturation(red, 0)));
    EXPECT_EQ(ColorRed(SetSaturation(red, 0)), ColorBlue(SetSaturation(red, 0)));
    EXPECT_EQ(red, AddSaturation(red, 10));
}

} // namespace
