#pragma once
// "Note Accent": a small pop-up over a window that sets one note's level, one of the three accents or an
// explicit note-on velocity with a slider, and writes it straight into the note (no undo step).

#include "CORVEX/UtilityKit/CxPoint.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <functional>

struct PhraseNote;
class UILayer;
class UIView;
class UIWindow;

namespace NoteAccentPopup {

// Slider values the accents show; the note keeps the accent, whose velocity the phrase's variations decide.
constexpr int8 kStrong = -1;
constexpr int8 kMedium = -2;
constexpr int8 kWeak = -3;
int32 ShownVelocity(int8 level);

// The note as it is now, or null once it has gone; asked under the window's view lock at each action,
// so the pop-up never writes through a pointer into an array that has since changed.
using NoteLookup = std::function<PhraseNote*()>;

// Opens at the anchor (window coordinates, the pointer on the frame's top edge) and returns its layer,
// null when the note has gone or the window refused the layer. The note view is repainted and `changed`
// run after each change of the level.
UILayer* ShowNoteAccentPopup(UIWindow* window, UIView* noteView, CxPoint anchor, NoteLookup note,
                             std::function<void()> changed);

} // namespace NoteAccentPopup
