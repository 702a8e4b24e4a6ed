#pragma once
// The strum pattern's grid: what its clicks do to the events of the strum pattern generator (the points of
// its parameter 0: tick the event word, length the string word). The grid itself is built by the phrase
// inspector (StrumPatternEditor.cpp); these functions hold the rules so both can be checked alone.

#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <functional>
#include <vector>

class GeneratorDescriptor;
class UIControl;
class UILayer;
class UIView;
struct ValuePoint;

namespace strum_editor {

constexpr int32 kStrings = 6;
constexpr uint32 kKeptStringBits = 0xC0000000u;

// How many events the grid shows: the events the generator used last ("lastusedstrm", parameter 5) when
// that is above 0 and below the count, else all; a stored value that is not a number or huge shows all.
int32 ShownEvents(const GeneratorDescriptor& descriptor);
// The gap between event columns: 8 up to 16 events, 2 up to 20, none beyond.
float GridGap(int32 shown);
// A click on string field `field` of a strings word with the modifier keys (1 Shift, 2 Ctrl, 4 Alt):
// Shift clears every string, Alt steps every string, Ctrl clears the one, a plain click steps the one
// (ignored, muted, soft, normal, hard, ignored). The whole five-bit field steps, so spread bits fall to 0.
uint32 CellClick(uint32 strings, int32 field, uint32 modifiers);
// The string's state in every event of the slot (not only the shown ones) from its highest state:
// 0 or 1 to soft, soft to normal, normal to hard, hard (or above) to ignored; spread bits stay.
void HeaderClick(GeneratorDescriptor& descriptor, int32 field);
// Down and up alternate; an event without a direction becomes down.
uint32 DirectionClick(uint32 flags);
// The strings no event plays are excluded from the next random pattern; the pattern empties and every
// parameter gets new seeds.
void Randomize(GeneratorDescriptor& descriptor);
// The options panel's edits of every event. Velocities: every string field rewritten from its new state
// (hard, normal or soft replace the other two sounding states; ignored and muted stay), its spread bits 0.
enum class BulkEdit {
    kHard,
    kNormal,
    kSoft,
    kNoteSpread0,
    kNoteSpread1,
    kNoteSpread2,
    kNoteSpread3,
    kStrumSpread0,
    kStrumSpread1,
    kStrumSpread2,
    kStrumSpread3,
    kUp,
    kDown,
    kUpDown,
    kDownUp,
    kAuto
};
void ApplyBulkEdit(GeneratorDescriptor& descriptor, BulkEdit edit);
// Every event's first word keeps its low byte and takes the delay in bits 8-15 (bits 16-31 cleared).
void SetStringDelay(GeneratorDescriptor& descriptor, int32 delay);
// The first event's delay, 2 without events.
int32 StringDelay(const GeneratorDescriptor& descriptor);
// A keyswitch's note name ("D1"), and typed text back to a note: a note name (any case), else the leading
// integer, else 0.
CxString KeyswitchName(int32 note);
int32 ParseKeyswitch(const CxString& text);
// The state (bits 0-2) of a string field.
inline uint32 StringState(uint32 strings, int32 field) {
    return (strings >> (5 * field)) & 7u;
}

} // namespace strum_editor

// A string cell's look for its state, at the cell size: ignored shows nothing, muted the 'clea' icon, soft,
// normal and hard the 'pick' icon in light, middle and deep blue; each with its help text. States of 5 and
// more change nothing. Taken under the cell's window's view lock when this thread may take it.
void SetStringStateLook(uint32 state, float size, UIControl* cell);

// What the grid and its options pop-up need of the inspector that shows them (the phrase inspector's
// Generator tab, the phrase generator inspector's page): the shown events as they are now, an edit of the
// generator followed by a regeneration and a rebuild, and the options pop-up at its anchor.
struct StrumGridHost {
    // Copies the shown events; false when the phrase has no generator.
    std::function<bool(std::vector<ValuePoint>&)> events;
    std::function<void(const std::function<void(GeneratorDescriptor&)>&)> edit;
    std::function<void(UIControl*)> options;
};
// Appends the events the grid shows (the first "lastusedstrm" when that narrows them) to events.
bool CopyShownStrums(const GeneratorDescriptor& generator, std::vector<ValuePoint>& events);
// Appends the header row ("Strum Pattern:", "Randomize!", "Options") and the grid to the column.
void BuildStrumGrid(UIView* column, const StrumGridHost& host);
// The options pop-up's content for a copy of the generator; each control hands its edit (and whether
// parameter 1 takes new seeds) to apply.
using StrumOptionsEdit = std::function<void(const std::function<void(GeneratorDescriptor&)>&, bool reseed)>;
UIView* BuildStrumOptionsPanel(const GeneratorDescriptor& copy, const StrumOptionsEdit& apply);
// Opens the pop-up with that content hanging from the middle of the anchor's bottom edge, closed by a click
// outside it; the anchor's window's view lock held. Null when the window opened none.
UILayer* OpenStrumOptionsUnder(UIControl* anchor, UIView* content);
