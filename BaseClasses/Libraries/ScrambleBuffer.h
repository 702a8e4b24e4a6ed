#pragma once
// The scrambling of data files that should not be read or edited as plain text: in place, length kept,
// its own inverse (the same call scrambles and unscrambles), and every byte below 0x80 becomes a byte of
// 0x80 or more, so readers tell scrambled data by bit 7 of a byte that is ASCII in the plain form.

#include "CORVEX/UtilityKit/CxTypes.h"

// Scrambles or unscrambles length bytes at data; the number of bytes processed, -1 for a length of 0 or
// null data.
int32 ScrambleBuffer(uint8* data, uint32 length);
// ScrambleBuffer from one array into another of at least length bytes (the same array, or one that does
// not overlap it): a copy and the scrambling in one pass.
int32 ScrambleBufferInto(const uint8* from, uint8* to, uint32 length);
