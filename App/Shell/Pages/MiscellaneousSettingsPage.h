#pragma once
// The "Miscellaneous" settings page: the general preferences, one scrolling list of controls under
// headings, each bound to a main-window variable. Linked controls (choice rows, value fields) write their
// variables themselves; check boxes and popups send a message with "ptr" that the main window takes
// (HandleMiscellaneousMessage), some with an effect at once (window on top, pop-up help and its delay,
// the guitar transposition and plug-in editor flags). Under most headings the registered preference items
// of the same group follow, so a new registry item shows without changes here.
//
// Built once with the side panel; it shows the values the variables hold then and from then on writes them.

#include "CORVEX/UtilityKit/CxTypes.h"

class CxMessage;
class UIView;
class ShellServices;

// The root view "uiroot" holding "prefscroller" and "preflist".
UIView* BuildMiscellaneousPage(ShellServices* editor);

// The page's check box and popup messages ('!i32', '!boo', 'Gi32', 'Vi32', 'Ti32', 'Pi32', 'Pdly',
// 'Au32'): writes the variable "ptr" names (only the page's own variables; others are refused) and applies
// the effect. False for other messages.
bool HandleMiscellaneousMessage(ShellServices* editor, CxMessage* message);
