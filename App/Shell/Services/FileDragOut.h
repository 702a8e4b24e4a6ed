#pragma once
// Dragging a file the program has just written out of it, to another program or onto one of its own
// windows: a '_DRP' message with the file, shown as the MIDI-file picture. The track headers and the
// composition's file button start theirs through this.

#include "CORVEX/UtilityKit/CxPoint.h"

#include <string>

class CxBufferWindow;
class UIWindow;

// 32 x 32: a page with a folded corner and a note on it. Made on first use and kept.
const CxBufferWindow& FileDragImage();

// Runs the drag from the window's mouse worker until the button is released (UIWindow::StartDrag), the
// MIDI importer's pending drop released first. False, starting nothing, without a window or a path.
bool DragFileOut(UIWindow* window, const std::string& path, CxPoint hotPoint);
