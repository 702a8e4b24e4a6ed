#include "CORVEX/UtilityKit/CxColor.h"

#include <algorithm>

namespace {

// Channels lie in [0, 255] by construction; the clamp only guards the conversion against rounding.
uint8 ToChannel(float value) {
    return static_cast<uint8>(std::clamp(value, 0.0f, 255.0f));
}

} // namespace

int32 RgbToHsv(uint8 red, uint8 green, uint8 blue, uint8& hue, uint8& saturation, uint8& value) {
    const uint8 maxChannel = std::max({red, green, blue});
    const uint8 minChannel = std::min({red, green, blue});
    value = maxChannel;
    hue = 0;
    saturation = 0;
    if (maxChannel == 0)
        return 0;

    const float delta = float(maxChannel - minChannel);
    saturation = ToChannel(255.0f * delta / float(maxChannel));
    if (saturation == 0)
        return 0;

    float position;
    if (red == maxChannel)
        position = (float(green) - float(blue)) / delta;
    else if (green == maxChannel)
        position = (float(blue) - float(red)) / delta + 2.0f;
    else
        position = (float(red) - float(green)) / delta + 4.0f;

    float h = position * 42.5f;
    if (h < 0.0f)
        h += 255.0f;
    if (h > 255.0f)
        h -= 255.0f;
    hue = ToChannel(h);
    return hue;
}

void HsvToRgb(uint8 hue, uint8 saturation, uint8 value, uint8& red, uint8& green, uint8& blue) {
    if (saturation == 0) {
        red = green = blue = value;
        return;
    }
    const float h = float(hue) * 6.0f / 255.0f;
    const int32 sector = static_cast<int32>(h);
    const float f = h - float(sector);
    const float s = float(saturation) / 255.0f;
    const float v = float(value) / 255.0f;

    const float low = (1.0f - s) * v;
    const float fall = (1.0f - f * s) * v;
    const float rise = (1.0f - s * (1.0f - f)) * v;

    struct Channels {
        float r, g, b;
    };
    // Sector 6 (hue 255) is sector 0 again.
    const Channels bySector[6] = {{v, rise, low}, {fall, v, low}, {low, v, rise},
                                  {low, fall, v}, {rise, low, v}, {v, low, fall}};
    const Channels& c = bySector[sector % 6];
    red = ToChannel(c.r * 255.0f);
    green = ToChannel(c.g * 255.0f);
    blue = ToChannel(c.b * 255.0f);
}

CxColor HsvToRgbPacked(uint32 packedHsv) {
    uint8 red, green, blue;
    HsvToRgb(uint8(packedHsv >> 16), uint8(packedHsv >> 8), uint8(packedHsv), red, green, blue);
    return MakeColor(ColorAlpha(packedHsv), red, green, blue);
}

uint32 RgbToHsvPacked(CxColor color) {
    uint8 hue, saturation, value;
    RgbToHsv(ColorRed(color), ColorGreen(color), ColorBlue(color), hue, saturation, value);
    return MakeColor(ColorAlpha(color), hue, saturation, value);
}
