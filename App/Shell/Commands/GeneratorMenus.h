#pragma once
// The generator panels' parameter sliders and menus reach the main window as 'MO!!' ("value") and 'MOM!'
// ("val"), with the descriptor ("mod") and the parameter's index ("cont"): the value becomes the first
// point of the parameter, and a choice that gates the next parameter's control enables it when the chosen
// choice ends with ':', and disables it otherwise. The variation editor's other controls come the same way:
// a check box's 'MOC!' ("state", 0 or 1), a bit menu's 'MOMM' ("val", the item's bit, which the choice
// switches), a second slider's 'MO2!' ("value") and a three-value slider's 'MO3!' ("value1" the first
// point, "value2" the second).

#include "CORVEX/UtilityKit/CxTypes.h"

#include <functional>

class CxMessage;
class UIWindow;

namespace GeneratorMenus {

// 1 to enable the gated control, 0 to disable it, -1 to leave it (the text has no such choice).
int32 GatedControlState(const char* choiceText, int32 choice);
// Runs a write of a descriptor that may be the composition's (a track's or a phrase's, which the player
// renders and the window paints) under the composition's lock.
using WriteGuard = std::function<void(const std::function<void()>& write)>;
// The guard of the program's current composition (none: the write runs alone).
WriteGuard CurrentCompositionGuard();
// True when the message was one of these; the gated control changes only while the window shows it.
// The value is written under the window's views, then the guard (view lock before the song lock).
bool Handle(UIWindow* window, CxMessage* message, const WriteGuard& guard = {});

} // namespace GeneratorMenus
