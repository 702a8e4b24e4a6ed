#pragma once
// The song editor's panel of mouse and keyboard gestures: what can be done on the left, how on the right,
// in four groups. One panel per window; asking again while it is open closes it.

#include "CORVEX/UtilityKit/CxPoint.h"

#include <vector>

class UIView;
class UIWindow;

namespace KeyboardHelp {

struct Line {
    const char* action;
    const char* gesture;
    bool heading;
};

// The name of the panel's root view (found among the window's layers).
constexpr const char* kPanelName = "keyhelp";
// The scroll view round the two columns, which scrolls them in a window lower than the panel.
constexpr const char* kScrollerName = "keyhelp-scroller";

// The 35 lines of both columns, headings and the blank line after each group included.
const std::vector<Line>& Lines();
// A fresh view tree: the gradient panel holding the two columns, a label per cell.
UIView* Build();
// Opens a freshly built panel at the anchor (window coordinates), or closes the one open; true when it
// opened.
bool Toggle(UIWindow* window, CxPoint anchor);
// Closes the open panel; true when there was one.
bool Close(UIWindow* window);
UIView* OpenPanel(UIWindow* window);

} // namespace KeyboardHelp
