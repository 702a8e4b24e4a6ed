#pragma once
// Leaf routines over one row of 0xAARRGGBB pixels: a nearest-neighbour stretch and a colour transform
// with per-column alpha and colour terms, written plainly or blended over the destination.

#include "CORVEX/UtilityKit/CxTypes.h"

// Fixed-point position/step of the stretch: 18 fraction bits.
constexpr int32 kSpanStepOne = 1 << 18;
// Alpha scale of a column, 1.15 fixed point.
constexpr uint32 kSpanAlphaOne = 1u << 15;
// Colour scales, 16.16 fixed point.
constexpr uint32 kSpanScaleOne = 1u << 16;
// Terms per column: red offset, red scale, green offset, green scale, blue offset, blue scale.
constexpr int32 kSpanTermsPerColumn = 6;

// destination[i] = source[position >> 18], position starting at 0 and growing by step per pixel.
void StretchSpanNearest(const uint32* source, uint32* destination, int32 count, int32 step);

// Writes destination pixels 0..endRow-1 from the transformed source pixels. Columns below leftEnd take
// their own terms, columns leftEnd..middleEnd-1 share term leftEnd, the columns after that take terms
// leftEnd+1 onwards. alphaScales and colourTerms (6 per entry) must cover every term used.
void TransformSpan(const uint32* alphaScales, const uint32* colourTerms, const uint32* source,
                   uint32* destination, int32 leftEnd, int32 middleEnd, int32 endRow);

// The same slices, blended over the destination with the transformed alpha.
void TransformSpanOver(const uint32* alphaScales, const uint32* colourTerms, const uint32* source,
                       uint32* destination, int32 leftEnd, int32 middleEnd, int32 endRow);
