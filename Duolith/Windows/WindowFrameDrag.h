#pragma once
// The move and resize loop of views that act as a borderless window's frame.

#include "CORVEX/UtilityKit/CxPoint.h"
#include "CORVEX/UtilityKit/CxTypes.h"

class UIWindow;

// After a press at the client point, moves the window with the pointer, or resizes it within its size
// limits, until button 1 is released or the window goes. Runs on the mouse worker, polling at the
// interval given in microseconds; the window's tracking count is raised meanwhile.
void DragWindowFrame(UIWindow* window, CxPoint press, bool resize, int64 pollMicroseconds = 5000);
