#pragma once
// The generator panels' parameter sliders and menus reach the main window as 'MO!!' ("value") and 'MOM!'
// ("val"), with the descriptor ("mod") and the parameter's index ("cont"): the value becomes the first
// point of the parameter, and a choice that gates the next parameter's control enables it when the chosen
// choice ends with ':', and disables it otherwise.

#include "CORVEX/UtilityKit/CxTypes.h"

class CxMessage;
class UIWindow;

namespace GeneratorMenus {

// 1 to enable the gated control, 0 to disable it, -1 to leave it (the text has no such choice).
int32 GatedControlState(const char* choiceText, int32 choice);
// True when the message was one of the two; the gated control changes only while the window shows it.
bool Handle(UIWindow* window, CxMessage* message);

} // namespace GeneratorMenus
