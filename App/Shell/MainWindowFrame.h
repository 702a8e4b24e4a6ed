#pragma once
// Where the main window opens: the frame stored under "win", kept on the screen, or the default frame,
// 1200 x 800 centred.

#include "CORVEX/UtilityKit/CxRect.h"

class CxMessage;

// The settings key of the main window's frame.
inline constexpr const char* kMainWindowFrameKey = "win";

// The stored frame; false when there is none, or one with a coordinate that is not a finite number (which
// counts as none).
bool ReadMainWindowFrame(const CxMessage& settings, CxRect* frame);

// The frame to open: a saved frame (null for none) unless Ctrl was held, kept inside screen (its left and
// top at least 8 and 30 from the screen's corner, moved there when its corner is off the screen, cut to
// the screen and widened or heightened when under 400 pixels), else 1200 x 800 centred on screen.
CxRect SettleMainWindowFrame(const CxRect* saved, bool ctrlHeld, CxRect screen);
