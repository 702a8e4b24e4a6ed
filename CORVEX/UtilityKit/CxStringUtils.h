#pragma once
// Comparisons of texts that ignore the case of ASCII letters.

#include "CORVEX/UtilityKit/CxTypes.h"

// -1, 0 or 1. Letters are folded to capitals and bytes compared as signed 8-bit values, so bytes
// 0x80-0xFF sort before ASCII and '[' to '`' sort after every letter. A shorter prefix sorts first.
int32 CompareNoCase(const char* a, const char* b);
// The same over at most count characters; a count of 0 or less compares equal.
int32 CompareNoCaseN(const char* a, const char* b, int32 count);
