#pragma once
// The Quick Suggestions pop-up's state for one opening: the section it was opened for, the chord before
// it, the rule set loaded for it, and the views of the pop-up that its chord clicks rebuild. The context
// keeps the block until the next opening; the views it names live in the pop-up's layer and are cleared
// when that layer closes.

#include "BaseClasses/ChordProgression/ChordProgressionRule.h"
#include "BaseClasses/Harmony/Chord.h"
#include "CORVEX/UtilityKit/CxPoint.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <string>
#include <vector>

class Scale;
class SongFragment;
class UIView;

struct QuickSuggestionsData {
    // Left-bottom corner of the chord box in the view's content coordinates.
    CxPoint anchor;
    // Where the pop-up points, in window coordinates.
    CxPoint windowAnchor;
    SongFragment* section = nullptr;
    // The chord in force just before the section; empty when there is none.
    Chord previousChord;
    ChordProgressionRule ruleSet;
    bool ruleSetLoaded = false;
    // The pop-up's views (owned by its layer); null once the layer has closed.
    UIView* panel = nullptr;
    UIView* allChordsRow = nullptr;
    UIView* borrowedSection = nullptr;
    UIView* substitutionsSection = nullptr;
    UIView* passingSection = nullptr;
    UIView* borrowedRow = nullptr;
    UIView* substitutionsRow = nullptr;
    UIView* passingRow = nullptr;
    UIView* scaleChordsSection = nullptr;
    UIView* scaleChordsRow = nullptr;
    UIView* chordBuilderSection = nullptr;
    UIView* chordBuilderBody = nullptr;
    // The Chord Voicing Editor section and the embedded editor it shows.
    UIView* voicingSection = nullptr;
    UIView* voicingEditorView = nullptr;
    // The slash-chord buttons of the chords on the scale, which follow the section's chord.
    std::vector<UIView*> slashButtons;

    void ForgetViews() {
        panel = allChordsRow = borrowedSection = substitutionsSection = passingSection = nullptr;
        borrowedRow = substitutionsRow = passingRow = nullptr;
        scaleChordsSection = scaleChordsRow = chordBuilderSection = chordBuilderBody = nullptr;
        voicingSection = voicingEditorView = nullptr;
        slashButtons.clear();
    }
};

namespace QuickSuggestions {

// Texts the pop-up shows.
constexpr const char* kTitle = "Quick Suggestions";
constexpr const char* kNoRuleSet =
    "Please select a chord progression rule set in the composition\nby opening the master track inspector.";
constexpr const char* kRuleSetMissing = "The specified chord progression rule\n'%s'\nnot found";
constexpr const char* kNoRule = "No rule found. Please check the rules.";
constexpr const char* kNoRuleForChord = "No rule found. Please check the rules or the previous chord.";
constexpr const char* kNoneFound = "None found.";
constexpr const char* kNoPrevious = "There is no previous chord!";
constexpr const char* kNoNext = "There is no next chord!";
constexpr const char* kChangedStep = "Chord changed to '%s'";
constexpr const char* kMoreSuggestions = "More suggestions...";
// The most rule suggestions the first row offers.
constexpr int32 kMaxRuleButtons = 8;
// Button registrations in the shared chord-button settings.
constexpr uint32 kButtonsCode = FourCC("quic");
constexpr uint32 kSlashButtonsCode = FourCC("slsh");

// A suggested chord name (a degree chord such as "IV" or "bIIImaj7") as a button shows it: parsed, named
// in roman numerals through the scale for the selection test, and in letter notation turned into pitch
// classes through the scale.
Chord Prepare(const char* text, const Scale* scale, int32 notation, std::string* romanName);
// A chord's name as rule sets name chords: in roman numerals through the scale.
std::string RuleName(const Chord& chord, const Scale* scale);
// The chord's rule name, a chord of four or more notes losing its top note (named anew from the chord
// library) until the set has rules from it; false with the reason when none could be found.
bool UsableRuleName(const ChordProgressionRule& set, const Chord& chord, const Scale* scale,
                    std::string* name, const char** message);
// The rule names to offer after the previous chord, highest weight first: the start rules without one,
// else the rules from its roman name, a chord of four or more notes losing its top note (named anew from
// the chord library) until the set has rules from it. A message when none could be found.
std::vector<const cprule*> RulesAfter(const ChordProgressionRule& set, const Chord& previous,
                                      const Scale* scale, const char** message);
// The chords a column of the chords on the scale offers for a degree: the triads the scale allows there,
// major, minor, diminished and augmented, as degree chords, and with only one of them the four-note chord
// of its first seventh (minor, major, sixth) that fits the scale.
std::vector<Chord> DegreeChords(const Scale& scale, int32 degree);

} // namespace QuickSuggestions
