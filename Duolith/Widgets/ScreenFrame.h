#pragma once

#include "CORVEX/UtilityKit/CxRect.h"

// The largest frame a window may take: (0, 0, width, height) of the whole screen (the root window). The
// headless screen is 1920 by 1080 pixels.
CxRect GetScreenFrame();
// The same, for callers that pass the rectangle to fill.
void GetScreenFrame(CxRect& frame);
