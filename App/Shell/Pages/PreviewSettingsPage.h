#pragma once
// The "Preview" settings page: for each preview instrument (chord, bass, scale, rhythm) its instrument
// picker, its MIDI output device and channel, both only for a MIDI instrument; the note-on velocity of
// previews and the octave and bass range of chord previews. The controls write the main window's fields at
// once; the popups' messages ('Dev?' with "ID" and "Name", 'Cha?' with "channel") go to
// HandlePreviewPageMessage.

#include "App/Shell/Services/ShellMessages.h"
#include "CORVEX/UtilityKit/CxTypes.h"

class CxMessage;
class RTMidiEngine;
class UIMenu;
class UIPopupField;
class UIView;
class ShellServices;

// "Default (%s)" then one entry per output device, the current one marked (the first when none is);
// a lone disabled "<none>" without devices. The device count. Takes the window's view lock when the popup
// is in a window; when that fails the menu stays as it was.
int32 FillMidiDeviceMenu(UIPopupField* popup, const char* current, uint32 code, RTMidiEngine* midi);
// Appends channels 1 to 16 ("channel"), marking the current one. Always 0.
int32 FillMidiChannelMenu(UIMenu* menu, int32 channel, uint32 code);

// The root view "previewsett": per preview instrument its picker ('PIch' after a choice), device and
// channel.
UIView* BuildPreviewPage(ShellServices* editor);
// That rebuild, under the window's view lock; nothing without the page or the lock.
void RebuildPreviewInstrumentSection(ShellServices* editor);
bool HandlePreviewPageMessage(ShellServices* editor, CxMessage* message);
