#pragma once
// The "MIDI" page of the settings tabs: the MIDI input and the default MIDI output, which transport
// messages are received and sent, a rescan of the device lists and the hints. The page only shows and
// sends; HandleMidiPageMessage stores the choices in the editor's preferences and opens the devices:
// 'MidI' and 'MidO' ("Name"; "None" closes), '!i32' and 'MClk' ("ptr" to one of the page's flags, the
// box's "state"), 'morH' with "page" "midi" (the hints).

#include "CORVEX/UtilityKit/CxTypes.h"

class CxMessage;
class UIPopupField;
class UIView;
class ShellServices;

inline constexpr uint32 kMidiInputCode = FourCC("MidI");
inline constexpr uint32 kMidiOutputCode = FourCC("MidO");
inline constexpr uint32 kSetFlagCode = FourCC("!i32");
inline constexpr uint32 kMidiClockFlagCode = FourCC("MClk");
// Both device lists are filled again from the devices attached now, and the user is told.
inline constexpr uint32 kScannedCode = FourCC("MISc");

// Builds the page from the editor's preferences and the MIDI engine's device lists.
UIView* BuildMidiPage(ShellServices* editor);

// Rebuild the popup's menu: "None" and one entry per device (a single "None" without a message, the
// popup disabled, when there is none), the stored name marked, else the first entry. The device count.
int32 FillMidiInputMenu(UIPopupField* field, const char* inputName, const char* outputName);
int32 FillMidiOutputMenu(UIPopupField* field, const char* inputName, const char* outputName);

// The page's codes; false for any other code or a flag pointer that is not the page's.
// Opens the page's hint panel at the top right of the message's "button" (else the page's hint button),
// or closes it when shown.
void ShowMidiHints(ShellServices* editor, CxMessage* message);
bool HandleMidiPageMessage(ShellServices* editor, CxMessage* message);
