#include "CORVEX/UtilityKit/BlendColor.h"

CxColor BlendColor(CxColor a, CxColor b) {
    const uint32 weight = ColorAlpha(b);
    auto mix = [weight](uint8 from, uint8 to) {
        return uint8((uint32(to) * weight + uint32(from) * (256 - weight)) / 256);
    };
    return MakeColor(ColorAlpha(a), mix(ColorRed(a), ColorRed(b)), mix(ColorGreen(a), ColorGreen(b)),
                     mix(ColorBlue(a), ColorBlue(b)));
}
