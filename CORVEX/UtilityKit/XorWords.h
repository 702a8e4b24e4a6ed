#pragma once

#include "CORVEX/UtilityKit/CxTypes.h"

// Replaces each of the first count words by word ^ value; applying it twice restores the words.
void XorWords(uint32* words, uint32 value, int32 count);
