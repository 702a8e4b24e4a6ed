#pragma once
// Linear two-colour gradients over a rectangle. Axis-aligned gradients are painted as one-pixel strips
// through FillRect with colours stepped in 16.16 fixed point; other directions are computed per pixel by
// projecting the pixel centre onto the line between the points. Before the first point the gradient shows
// the first colour, beyond the second the second.

#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/UtilityKit/CxColor.h"

// One colour as separate bytes.
struct ColorComponents {
    uint8 alpha = 0;
    uint8 red = 0;
    uint8 green = 0;
    uint8 blue = 0;

    static constexpr ColorComponents FromColor(CxColor c) {
        return ColorComponents{ColorAlpha(c), ColorRed(c), ColorGreen(c), ColorBlue(c)};
    }
    constexpr CxColor ToColor() const { return MakeColor(alpha, red, green, blue); }
};

// Chooses the direction by the points: equal x gives a vertical gradient, else equal y a horizontal one,
// else a gradient at an angle. Strips blend when c1's alpha is below 255 and are copied otherwise; the
// angled form blends by c1's alpha and leaves opaque pixels. Returns the clipped rectangle.
CxRect FillGradient(CxBufferWindow& target, CxRect rect, CxPoint p1, ColorComponents c1, CxPoint p2,
                    ColorComponents c2);
// The axis chosen by the caller: only the points' x (horizontal) or y (vertical) coordinates count.
CxRect FillGradientHorizontal(CxBufferWindow& target, CxRect rect, CxPoint p1, ColorComponents c1, CxPoint p2,
                              ColorComponents c2);
CxRect FillGradientVertical(CxBufferWindow& target, CxRect rect, CxPoint p1, ColorComponents c1, CxPoint p2,
                            ColorComponents c2);
