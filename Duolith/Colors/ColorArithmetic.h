#pragma once
// The colour arithmetic the drawing code derives its shades with. Colours are 0xAARRGGBB; a packed HSV
// colour is 0xAAHHSSVV (hue in 256 steps for the full circle). Every function is pure and integer-only;
// the alpha byte of the input passes to the result unless said otherwise. BlendColor (the overlay mixed
// in by its alpha, the base's alpha kept) is the foundation kit's.

#include "CORVEX/UtilityKit/BlendColor.h"
#include "CORVEX/UtilityKit/CxColor.h"

// An opaque colour gets the alpha; a translucent one is scaled: (alpha x A) >> 8.
CxColor ApplyAlpha(CxColor color, uint32 alpha);
// The saturation raised by the amount (255 at most: a sum that wraps past zero, compared unsigned, also
// gives 255), or set.
CxColor AddSaturation(CxColor color, uint32 amount);
CxColor SetSaturation(CxColor color, uint32 saturation);
// From a packed HSV colour to an RGB one, after the change the name says.
CxColor HsvShiftHueToRgb(uint32 hsv, uint32 steps);
CxColor HsvAddSaturationToRgb(uint32 hsv, uint32 amount);
CxColor HsvSubSaturationToRgb(uint32 hsv, uint32 amount);
CxColor HsvSetSaturationToRgb(uint32 hsv, uint32 saturation);
CxColor HsvLimitSaturationToRgb(uint32 hsv, uint32 limit);
CxColor HsvToRgbColor(uint32 hsv);
// (R x 76 + G x 152 + B x 28) >> 8: 0 to 255, for choosing dark or light marks on a face.
uint32 ColorLuminance(CxColor color);
// The colour of marks drawn on another: the one wanted, or where it would stand less than the step of
// luminance apart from the colour under it, a dark or a light grey, whichever is farther from that.
CxColor ReadableOn(CxColor wanted, CxColor under, uint32 step = 90);
