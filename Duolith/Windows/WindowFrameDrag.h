#pragma once
// The move and resize loop of views that act as a borderless window's frame.

#include "CORVEX/UtilityKit/CxPoint.h"

class UIWindow;

// After a press at the client point, moves the window with the pointer, or resizes it within its size
// limits, until button 1 is released or the window goes. Runs on the mouse worker, polling every 5 ms;
// the window's tracking count is raised meanwhile.
void DragWindowFrame(UIWindow* window, CxPoint press, bool resize);
