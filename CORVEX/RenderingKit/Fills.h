#pragma once
// The pixel primitives almost every view uses: filling a rectangle in four modes, copying or blending
// one buffer window into another, blending a colour through an 8-bit coverage mask, and greying an area.
// Every one clips through CxBufferWindow::ClipToRect and returns the rectangle it drew, (0, 0, -1, -1)
// when it drew nothing. Blends compute D + floor((S - D) * weight / 256), so an opaque blend lands one
// step short (255 over 0 gives 254).

#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/UtilityKit/CxColor.h"

// FillRect modes.
constexpr int32 kFillCopy = 0;
constexpr int32 kFillBlend = 1;
constexpr int32 kFillSetAlpha = 2;
constexpr int32 kFillMultiplyAlpha = 3;

// DrawBitmap mode that blends by the source alpha; every other mode copies.
constexpr int32 kBitmapBlend = 1;

// Mode 0 stores the colour; 1 blends it by its alpha keeping the destination alpha (alpha 255 stores it
// exactly); 2 sets the alpha byte; 3 multiplies the alpha by the colour's alpha / 256. Other modes draw
// nothing but still return the clipped rectangle. The target has 4 bytes per pixel.
CxRect FillRect(CxBufferWindow& target, CxRect rect, int32 mode, CxColor color);

// The one-pixel FillRect of (x, y, x + 1, y + 1), without the general clipping arithmetic; lines and round
// shapes write every pixel through it.
void FillPixel(CxBufferWindow& target, float x, float y, int32 mode, CxColor color);

// Copies the source into rect; the top-left of rect shows the top-left of the source's clip rectangle.
// Mode 1 blends by the source alpha, other modes copy. The copy is limited to what the source holds.
CxRect DrawBitmap(CxBufferWindow& target, const CxBufferWindow& source, CxRect rect, int32 mode);
CxRect DrawBitmap(CxBufferWindow& target, const CxBufferWindow& source, CxRect rect, int32 mode,
                  int32 opacity);

// The row engine under DrawBitmap: rows = min(heights), count = min(widths). Opacity 255 copies or
// blends by the source alpha (alpha moves toward 255); below 255 it mixes the colour channels and keeps
// the destination alpha. Nothing happens for opacity <= 0, a zero size or a null address.
void BlitPixels(bool blend, int32 opacity, const void* source, int32 sourcePitch, int32 sourceWidth,
                int32 sourceHeight, void* destination, int32 destinationPitch, int32 destinationWidth,
                int32 destinationHeight);

// Blends the colour through a 1-byte-per-pixel mask placed like DrawBitmap's source: weight
// floor(coverage * alpha / 256) for the colour channels, and the alpha moves toward 255 by the same weight.
CxRect DrawCoverageMask(CxBufferWindow& target, const CxBufferWindow& mask, CxRect rect, CxColor color);

// Turns the area (within the clip and the bounds) into opaque grey (76 R + 152 G + 28 B) >> 8.
CxRect DesaturateRect(CxBufferWindow& target, CxRect rect);
