#pragma once
// The cursor helpers: any thread asks the active window to show one of seven cursors, and to go back to
// the cursor it showed before. Both return at once; the window's thread makes the change.

#include "CORVEX/UtilityKit/CxTypes.h"

// Shapes of SetCursorShape.
constexpr uint32 kCursorArrow = 0;
constexpr uint32 kCursorWestEast = 1;
constexpr uint32 kCursorNorthSouth = 2;
constexpr uint32 kCursorMove = 3;
constexpr uint32 kCursorPencil = 4;
constexpr uint32 kCursorWait = 5;
constexpr uint32 kCursorOpenHand = 6;

// Shapes above 6, or no active window: nothing happens.
void SetCursorShape(uint32 shape);
// The cursor the active window showed before the last shape set anywhere (one slot for the process).
void RestoreCursorShape();
