#pragma once
// Copies a whole 32-bit image into a destination block of another size. Enlarging (destination at least
// as wide) is bilinear in 16.16 fixed point; reducing is a box filter that averages every source pixel
// under each destination pixel, weighted by its coverage in 1/256 of a pixel. Opaque: destination pixels
// are overwritten and alpha is filtered like the colour channels.

#include "CORVEX/UtilityKit/CxTypes.h"

// Pitches are in bytes. Nothing happens for a zero-sized source or destination or a null address.
void ScaleBlit(const void* source, int32 sourcePitch, int32 sourceWidth, int32 sourceHeight,
               void* destination, int32 destinationPitch, int32 destinationWidth, int32 destinationHeight);
