#pragma once
// TutorialPanel: the quick start tour's overlay as the main window keeps it: the layer it is shown on
// and the page on show (-1 while closed). The tour records the layer when it opens its panel and reads
// the page before every delayed step, giving up once the page has changed; Escape and the panel's own
// Close button close it. One main window per process, so the state is the process's.

#include "CORVEX/UtilityKit/CxTypes.h"

class UILayer;
class UIWindow;

namespace TutorialPanel {

// How the panel goes: it shrinks from its full size to kClosedSide x kClosedSide over kCloseMicros.
constexpr int64 kCloseMicros = 300000;
constexpr float kClosedSide = 20.0f;

// The tour's panel opened on the layer of the window, showing page 0.
void Opened(UIWindow* window, UILayer* layer);
// Any thread: the page on show, -1 when closed.
int32 Page();
// The window's thread: the page the tour now shows; ignored while closed.
void SetPage(int32 page);
// True while a panel is shown on a layer that is still the window's.
bool IsShown();
// The window's thread: when the panel is shown, resets the page to -1, starts the layer's closing
// animation, forgets the panel and returns true; otherwise false and nothing changes.
bool Close();

} // namespace TutorialPanel
