#pragma once
// The Chord Suggestions pop-up's state for one opening: the section it was opened for and the sections
// after it, the chord before it, how many of the following sections it shows, the rule set loaded for it
// and its views. The context keeps the block until the next opening; the views live in the pop-up's
// layer and are forgotten when that layer closes.

#include "BaseClasses/ChordProgression/ChordProgressionRule.h"
#include "BaseClasses/Harmony/Chord.h"
#include "CORVEX/UtilityKit/CxPoint.h"
#include "CORVEX/UtilityKit/CxTypes.h"

class SongEditor;
class SongFragment;
class UIMenu;
class UIView;

namespace ChordSuggestions {

// The section and the sixteen after it; at most sixteen columns show.
constexpr int32 kSectionSlots = 17;
constexpr int32 kMaxExtraSections = 15;
constexpr int32 kMaxButtons = 15;
// Each shown column registers its buttons under kFirstCode + its index ('Sug0' to 'Sug?').
constexpr uint32 kFirstCode = FourCC("Sug0");
constexpr const char* kTitle = "Chord Suggestions";
constexpr const char* kNoRule = "No rule found.\nPlease check\nthe rules.";
constexpr const char* kNoRuleForChord = "No rule found.\nPlease check the rules or\nthe previous chord.";
constexpr const char* kRandomHelp =
    "Chord randomizer.\n\nRandomly create a chord progression\nfor the opened "
    "chords.\n\nRight click to see more options.";
// The control row's options field offers the colours (0x1), common notes (0x2) and previews (0x8).
constexpr uint32 kOptionSections = 11;
// The history step of a "Random!" fill.
constexpr const char* kRandomStep = "Random chords";
// The randomizer's menu codes: 'exp0' to 'exp4' set the level, 'allo' flips returning.
constexpr uint32 kLevelCode = FourCC("exp0");
constexpr uint32 kAllowReturnCode = FourCC("allo");

} // namespace ChordSuggestions

struct ChordSuggestionsData {
    // Where the pop-up points, in window coordinates.
    CxPoint anchor;
    // Entry 0 the section, then those after it in song order; null past the end. Not owned.
    SongFragment* sections[ChordSuggestions::kSectionSlots] = {};
    // The chord in force just before the section; empty when there is none.
    Chord previousChord;
    // The columns shown after the first one: 0 to 15.
    int32 extraSections = 0;
    ChordProgressionRule ruleSet;
    bool ruleSetLoaded = false;
    // The pop-up's views (owned by its layer); null once the layer has closed.
    UIView* panel = nullptr;
    UIView* allChords = nullptr;

    void ForgetViews() { panel = allChords = nullptr; }
};

namespace ChordSuggestions {

// Rebuilds the columns from the index on (0: all, with the previous chord's column), registering each
// column's buttons, marking the shown sections selected and the rest of the sixteen not, and fits the
// pop-up to its new size.
void Rebuild(SongEditor& editor, ChordSuggestionsData& data, int32 from);
// A suggested chord clicked in column index: the section takes it, the following shown sections are
// fitted to the rules again, one history step, and the later columns are rebuilt.
void Pick(SongEditor& editor, ChordSuggestionsData& data, int32 index, const char* ruleName);
// An arrow switched: on shows the column after it, off hides every column after it.
void ArrowSwitched(SongEditor& editor, ChordSuggestionsData& data, int32 number, bool on);
// "Random!": a progression from the rule set fills the shown sections (no history step).
void Randomize(SongEditor& editor, ChordSuggestionsData& data);
// The randomizer's options menu, marked by the context's level and returning flag, and what a choice
// of it changes (false for a code that is none of its items).
UIMenu* RandomizerMenu(int32 level, int32 allowReturn);
bool ApplyRandomizerChoice(uint32 code, int32* level, int32* allowReturn);

} // namespace ChordSuggestions
