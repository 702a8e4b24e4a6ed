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

// Blending spans. Each channel moves toward a target by a weight w of 0 to 255:
// D' = D + floor((S - D) * w / 256). Every span has a plain form and an SSE4.1 form that give identical
// bytes; the unsuffixed name picks the SSE4.1 form when the processor has it. The Sse41 forms must only be
// called when CpuHasSse41() is true.

// Blue, green and red move toward the colour's by weight; alpha is kept.
void BlendSpanToColor(uint32* destination, int32 count, uint32 color, uint32 weight);
void BlendSpanToColorPlain(uint32* destination, int32 count, uint32 color, uint32 weight);
void BlendSpanToColorSse41(uint32* destination, int32 count, uint32 color, uint32 weight);

// Blue, green and red move toward the source pixel's by weight; alpha is kept.
void MixSpan(const uint32* source, uint32* destination, int32 count, uint32 weight);
void MixSpanPlain(const uint32* source, uint32* destination, int32 count, uint32 weight);
void MixSpanSse41(const uint32* source, uint32* destination, int32 count, uint32 weight);

// Source over destination by the source's alpha Sa: blue, green and red move toward the source by Sa, the
// alpha toward 255 by Sa. No shortcut for Sa 0 or 255 (255 over 0 gives 254).
void BlendSpanOver(const uint32* source, uint32* destination, int32 count);
void BlendSpanOverPlain(const uint32* source, uint32* destination, int32 count);
void BlendSpanOverSse41(const uint32* source, uint32* destination, int32 count);

// Source over destination with an extra opacity below 255: blue, green and red move by
// floor((S - D) * Sa * floor(opacity / 2) / 32768); alpha is kept.
void BlendSpanOverFaded(const uint32* source, uint32* destination, int32 count, uint32 opacity);
void BlendSpanOverFadedPlain(const uint32* source, uint32* destination, int32 count, uint32 opacity);
void BlendSpanOverFadedSse41(const uint32* source, uint32* destination, int32 count, uint32 opacity);

// A colour through 8-bit coverage: e = floor(coverage * colour alpha / 256); blue, green and red move
// toward the colour by e, the alpha toward 255 by e.
void CoverageSpan(const uint8* coverage, uint32* destination, int32 count, uint32 color);
void CoverageSpanPlain(const uint8* coverage, uint32* destination, int32 count, uint32 color);
void CoverageSpanSse41(const uint8* coverage, uint32* destination, int32 count, uint32 color);
