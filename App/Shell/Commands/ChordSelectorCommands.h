#pragma once
// The main window's side of the chord pickers: the chord controllers' MIDI takes ('MREC' and the engine's
// time-out), the chord browser's reveal of a chord ('Chdb', "scrollto"), a preview instrument changed
// ('PIch'), and the chord held on the MIDI keyboard named into the song editor ('MIcb', posted by the
// main window's own MIDI chord listener).

#include "CORVEX/UtilityKit/CxTypes.h"

class CxMessage;
class ShellServices;

namespace ChordSelectorCommands {

constexpr uint32 kHeldChord = FourCC("MIcb");
constexpr uint32 kInstrumentChanged = FourCC("PIch");

// True when the message was one of these commands.
bool Handle(ShellServices* editor, CxMessage* message);
// The main window's MIDI chord listener, posting 'MIcb' to its window (null editor: removes it).
void InstallListener(ShellServices* editor);

} // namespace ChordSelectorCommands
