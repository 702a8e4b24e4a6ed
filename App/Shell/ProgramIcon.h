#pragma once
// The program's icon as the window carries it: its SVG drawn at a square size.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <vector>

// size x size 0xAARRGGBB words, rows top down; empty when the size is not 1 to 512.
std::vector<uint32> ProgramIconPixels(int32 size);
