#pragma once

#include "CORVEX/UtilityKit/CxRect.h"

// The largest frame a window may take: the screen's work area (the desktop's panels left out). The
// headless screen is 1920 by 1080 pixels.
void GetScreenFrame(CxRect& frame);
