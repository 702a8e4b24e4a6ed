#pragma once

#include "CORVEX/UtilityKit/CxRect.h"

// The largest frame a window may take: (0, 0, widest window, screen height). Without a window system
// behind the views this is the headless screen of 1920 by 1080 pixels.
void GetScreenFrame(CxRect& frame);
