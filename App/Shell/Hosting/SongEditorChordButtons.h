#pragma once
// Lends the chord selector's buttons to the song editor's pop-ups (ChordButtonServices): one group and
// one settings record of the main window's own, whose colour mode and previews follow the selector's.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <map>

class ChordButtonSettings;
struct ChordButtonGroup;

namespace SongEditorChordButtons {

// Fills the song editor's services; called once the main window builds its composition page.
void Install();
// The pop-ups' shared group and settings (their registrations live there).
ChordButtonGroup& Group();
ChordButtonSettings& Settings();
// The larger chord suggestions' column groups by their codes.
std::map<uint32, ChordButtonGroup>& Columns();

} // namespace SongEditorChordButtons
