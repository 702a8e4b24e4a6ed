#pragma once
// Paints the face of a button-like element: square or rounded corners, an edge of a width and colour,
// and a body that is flat, a two-tone vertical gradient or a four-tone glossy gradient from the face's
// hue and saturation. Controls paint their faces with it; other views paint button-like areas.

#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/UtilityKit/CxColor.h"

// Shade kinds of the body.
constexpr int32 kShadeFlat = 0;
constexpr int32 kShadeSoft = 1;
constexpr int32 kShadeMedium = 2;
constexpr int32 kShadeStrong = 3;
constexpr int32 kShadeGlossyLight = 4;
constexpr int32 kShadeGlossy = 5;
constexpr int32 kShadeGlossyDark = 6;

// faceHsv 0xAAHHSSVV, or 0 to derive it from the face colour. Fills copy when opaque, else blend.
void DrawControlFace(CxBufferWindow& target, CxRect rect, uint32 edgeWidth, CxColor edgeColor, uint32 radius,
                     CxColor faceColor, uint32 faceHsv, int32 shadeKind, bool pressed, bool opaque);

// Each of red, green and blue: (overlay x a + base x (256 - a)) >> 8 with a the overlay's alpha; the
// result's alpha is alpha << 24, or the base's alpha for -1.
CxColor BlendColorAlpha(CxColor base, CxColor overlay, int32 alpha);
// 0xAAHHSSVV of the colour, its alpha kept.
uint32 ColorToHsv(CxColor color);
