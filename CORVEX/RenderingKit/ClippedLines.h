#pragma once
// Hard-edged lines one pixel wide between points with fractional coordinates, clipped in floating point to
// a rectangle grown by half a pixel and to the target, then walked with Bresenham's algorithm on
// coordinates in 1/1024 of a pixel. Both end pixels are drawn.

#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/UtilityKit/CxColor.h"

// Mode 0 stores the colour; mode 1 blends it (alpha: the coverage of the colour over the pixel's own);
// other modes draw nothing. The target has 4 bytes per pixel.
void DrawClippedLine(CxBufferWindow& target, CxRect clipRect, CxPoint p1, CxPoint p2, int32 mode,
                     CxColor color);
