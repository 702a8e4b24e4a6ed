#pragma once
// Round things: anti-aliased rings and discs (or a round alpha mask over what is there), small shaded
// dots, discs whose colour is sampled from the buffer beside them, and conical sectors. Each visits the
// pixel centres of a bounding area, turns the distance (or angle) from the centre into a coverage and
// writes the pixel as a one-pixel FillRect.

#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/UtilityKit/CxColor.h"

// Gradient kinds of DrawCircle rings: the position s along which the colour runs.
constexpr int32 kCircleGradientNone = 0;
constexpr int32 kCircleGradientY = 1;
constexpr int32 kCircleGradientX = 2;
constexpr int32 kCircleGradientXPlusY = 3;
constexpr int32 kCircleGradientXMinusY = 4;

// A ring of width ringWidth (a negative width draws a disc) in a FillRect mode. Outside the ring every
// mode but blend clears the bounding square to transparent black; clearInside clears the hole too.
void DrawCircle(CxBufferWindow& window, bool clipToClip, float cx, float cy, float radius, float ringWidth,
                CxColor color, int32 mode, int32 gradientKind, float gradientStart, CxColor startColor,
                float gradientEnd, CxColor endColor, bool clearInside);

// A small anti-aliased dot, blended; shaded draws it as a lit ball.
void DrawDot(CxBufferWindow& window, float cx, float cy, float radius, CxColor color, bool shaded);

// A blended disc whose colour in each row is read from the buffer at (cx - 1) for a negative side, else
// at cx, half a pixel above the row.
void FillDiscSampled(CxBufferWindow& window, bool clipToClip, float cx, float cy, float radius, float side);

// Stores a conical gradient inside the sector (endAngle - span, endAngle] measured clockwise on the screen
// from the positive x axis, and outsideColor elsewhere. The colour is the given one at the end angle and
// changes by the slopes (channel units per radian) backwards round the circle.
void FillConicalSector(CxBufferWindow& window, bool clipToClip, float cx, float cy, float span,
                       float endAngle, CxColor color, CxColor outsideColor, float slopeRed, float slopeGreen,
                       float slopeBlue, float slopeAlpha);
