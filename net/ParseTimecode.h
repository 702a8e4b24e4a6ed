#pragma once
// Timecode text to microseconds: hours, minutes and seconds with any one-character separators, then
// either '.' and hundredths of a second or another separator and a frame number at the given rate.

#include "CORVEX/UtilityKit/CxTypes.h"

// Fills *result and returns it. Fields the text does not reach count as 0; a rate of 0 or below (or not a
// number) gives no frame part; a negative total gives 0. Arithmetic is 64-bit, so large hours do not wrap.
uint64* ParseTimecode(uint64* result, const char* text, float framesPerSecond);
