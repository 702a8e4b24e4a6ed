#include "Duolith/Colors/ColorArithmetic.h"

namespace {

CxColor FromHsv(uint32 alpha, uint32 hue, uint32 saturation, uint32 value) {
    return HsvToRgbPacked((alpha & 0xFF) << 24 | (hue & 0xFF) << 16 | (saturation & 0xFF) << 8 |
                          (value & 0xFF));
}

uint32 AddedSaturation(uint32 saturation, uint32 amount) {
    const uint32 sum = saturation + amount;
    return sum < 255 ? sum : 255;
}

} // namespace

CxColor ApplyAlpha(CxColor color, uint32 alpha) {
    const uint32 a = ColorAlpha(color);
    if (a == 255)
        return (color & 0xFFFFFF) | (alpha & 0xFF) << 24;
    return (color & 0xFFFFFF) | (((alpha * a) >> 8) & 0xFF) << 24;
}

CxColor AddSaturation(CxColor color, uint32 amount) {
    const uint32 hsv = RgbToHsvPacked(color);
    return FromHsv(color >> 24, hsv >> 16, AddedSaturation((hsv >> 8) & 0xFF, amount), hsv);
}

CxColor SetSaturation(CxColor color, uint32 saturation) {
    const uint32 hsv = RgbToHsvPacked(color);
    return FromHsv(color >> 24, hsv >> 16, saturation, hsv);
}

CxColor HsvShiftHueToRgb(uint32 hsv, uint32 steps) {
    return FromHsv(hsv >> 24, ((hsv >> 16) + steps) & 0xFF, hsv >> 8, hsv);
}

CxColor HsvAddSaturationToRgb(uint32 hsv, uint32 amount) {
    return FromHsv(hsv >> 24, hsv >> 16, AddedSaturation((hsv >> 8) & 0xFF, amount), hsv);
}

CxColor HsvSubSaturationToRgb(uint32 hsv, uint32 amount) {
    const uint32 saturation = (hsv >> 8) & 0xFF;
    return FromHsv(hsv >> 24, hsv >> 16, saturation >= amount ? saturation - amount : 0, hsv);
}

CxColor HsvSetSaturationToRgb(uint32 hsv, uint32 saturation) {
    return FromHsv(hsv >> 24, hsv >> 16, saturation, hsv);
}

CxColor HsvLimitSaturationToRgb(uint32 hsv, uint32 limit) {
    const uint32 saturation = (hsv >> 8) & 0xFF;
    return FromHsv(hsv >> 24, hsv >> 16, saturation < limit ? saturation : limit, hsv);
}

CxColor HsvToRgbColor(uint32 hsv) {
    return HsvToRgbPacked(hsv);
}

uint32 ColorLuminance(CxColor color) {
    return (ColorRed(color) * 76u + ColorGreen(color) * 152u + ColorBlue(color) * 28u) >> 8;
}

CxColor ReadableOn(CxColor wanted, CxColor under, uint32 step) {
    const int32 a = int32(ColorLuminance(wanted)), b = int32(ColorLuminance(under));
    if (a - b >= int32(step) || b - a >= int32(step))
        return wanted;
    return b >= 128 ? 0xFF303030u : 0xFFF0F0F0u;
}
