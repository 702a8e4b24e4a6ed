#pragma once
// Small rectangle primitives built on FillRect's clipping: one-pixel frames, diagonal hatching, alpha
// ramps, one-row gradient and ramp spans, and a masked span store or blend.

#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/UtilityKit/CxColor.h"

// Top, left, right and bottom edges in any FillRect mode; corners written once.
void FrameRect(CxBufferWindow& window, CxRect rect, int32 mode, CxColor color);

// Every eighth rising diagonal of the rectangle, from its top-left pixel; mode 0 stores, 1 blends by the
// colour's alpha, others draw nothing. The pattern stays in place when the rectangle is clipped.
void FillHatch(CxBufferWindow& window, CxRect rect, int32 mode, CxColor color);

// The colour with alpha running from alpha1 at the left edge to alpha2 at the right edge (low 8 bits of
// each). Mode 1 blends the colour in by that alpha and leaves opaque pixels; other modes store it.
// Returns the clipped rectangle.
CxRect FillAlphaRamp(CxBufferWindow& window, CxRect rect, int32 mode, CxColor color, uint16 alpha1,
                     uint16 alpha2);

// One row (x1, y, x2, y + 1): an opaque gradient from colour1 to colour2.
void FillGradientSpan(CxBufferWindow& window, float x1, float x2, float y, CxColor color1, CxColor color2);
// One row of FillAlphaRamp, starting the ramp at x1 itself.
void FillAlphaRampSpan(CxBufferWindow& window, float x1, float x2, float y, CxColor color, int32 alpha1,
                       int32 alpha2, int32 mode);

// The floor(x2 - x1) + 1 pixels of a row from index trunc(x1): each pixel d becomes (d & ~mask) | (q & mask)
// with q the colour (any mode but 1; a colour of alpha 0 changes nothing) or the colour blended over d
// (mode 1). The caller guarantees the pixels lie in the row.
void BlendSpanMasked(uint32* row, float x1, float x2, int32 mode, CxColor color, uint32 mask);
