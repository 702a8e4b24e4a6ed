#pragma once
// The idea tool's panel in the master track's idea column: how the chord progression of a generated
// composition is found (a method and two options), the rule parameters of the generating method and the
// tempo. When the workflow harmonizes a melody the panel only names the melody track. Every control
// writes the composition's generation settings at once; a new method rebuilds the panel through the
// "songeditor" context ('Rege').

#include "CORVEX/UtilityKit/CxTypes.h"

class ChordRulesDB;
class CxMessage;
class Song;
class UIView;

namespace IdeaProgressionPanel {

// Texts of the methods, by their stored value (0..4).
constexpr int32 kMethodCount = 5;
const char* MethodText(int32 method);
// Option bits of the composition's progression options.
constexpr uint32 kRomanNumerals = 0x1;
constexpr uint32 kVoiceLeading = 0x2;
inline constexpr const char* kNoSelection = "Please make a selection in the browser first";
// The step of a change made in the panel: the settings are saved with the composition; repeats of it
// close together merge in the history.
inline constexpr const char* kEditedStep = "*Progression idea settings changed";
// Posted by the panel's scale field when a scale was chosen on it.
constexpr uint32 kScaleChanged = FourCC("idSC");
// The scale of the panel's own scale field becomes the composition's generation scale; false for a
// message of another code or from a field the panel no longer holds.
bool TakeScale(Song* song, UIView* panel, const CxMessage& message);

} // namespace IdeaProgressionPanel

// The panel for the composition (owned by the caller); the controls keep the song's address. The rule
// sets come from the library (null: none to choose).
UIView* BuildProgressionIdeaPanel(Song* song, const ChordRulesDB* rules = nullptr);
