#pragma once
// Anti-aliased straight lines with fractional end points (Wu's algorithm): walked along the major axis,
// the pixels straddling the exact position on the minor axis get the line's colour with their coverage as
// alpha. Every pixel is a one-pixel FillRect, so clipping and the four modes are FillRect's. The colour's
// own alpha is replaced by the coverage.

#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/UtilityKit/CxColor.h"

void DrawLine(CxBufferWindow& window, float x0, float y0, float x1, float y1, CxColor color, int32 mode);
// Thickness 1 to 5 pixels: below 2 a one-pixel line, above 5 drawn as 5.
void DrawThickLine(CxBufferWindow& window, float x0, float y0, float x1, float y1, CxColor color,
                   int32 thickness, int32 mode);
