#pragma once
// A colour is a 32-bit word 0xAARRGGBB. Little-endian memory holds blue, green, red, alpha: the layout of
// the 32-bit pixels views draw into, so a colour is stored into a pixel unchanged.
//
// Packed HSV uses the same word: alpha, hue, saturation, value, each 0 to 255. Hue 0 to 255 covers the
// whole circle (42.5 units per sixth). Conversions compute in floats and truncate each channel.

#include "CORVEX/UtilityKit/CxTypes.h"

using CxColor = uint32;

constexpr CxColor MakeColor(uint8 alpha, uint8 red, uint8 green, uint8 blue) {
    return (CxColor(alpha) << 24) | (CxColor(red) << 16) | (CxColor(green) << 8) | CxColor(blue);
}
constexpr uint8 ColorAlpha(CxColor color) {
    return uint8(color >> 24);
}
constexpr uint8 ColorRed(CxColor color) {
    return uint8(color >> 16);
}
constexpr uint8 ColorGreen(CxColor color) {
    return uint8(color >> 8);
}
constexpr uint8 ColorBlue(CxColor color) {
    return uint8(color);
}

// Returns the hue as well. Black gives (0, 0, 0), a grey level g gives (0, 0, g).
int32 RgbToHsv(uint8 red, uint8 green, uint8 blue, uint8& hue, uint8& saturation, uint8& value);
void HsvToRgb(uint8 hue, uint8 saturation, uint8 value, uint8& red, uint8& green, uint8& blue);
// Alpha (bits 24-31) is carried through unchanged.
CxColor HsvToRgbPacked(uint32 packedHsv);
uint32 RgbToHsvPacked(CxColor color);
