#pragma once
// The idea tool's panels in a track's idea column: the pools the generator may pick from for the track
// (possible phrases, rhythm patterns and variations, each with its count), the arrangement of the
// phrases, magnet, scale lock and variations per phrase; and, for the melody track of a harmonizing
// workflow, how the melody is harmonized. Controls write the track's idea settings at once.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <functional>

class ChordRulesDB;
class Context;
class CxMessage;
class GeneratorDescriptor;
class Phrase;
class PhraseDefinition;
class SliderControl;
class Song;
class Track;
class UIListView;
class UIMenu;
class UIObjectListView;
class UIUniversalController;
class UIView;

namespace IdeaTrackPanel {

// The label of an arrangement form: its phrase letters followed by "...".
void FormLabel(const uint8* form, char* out, int32 size);
// The arrangement choices for the phrase count: the forms valued 0, 1, ... (counts of 1 or less the
// one-phrase form), then "Random Preset" -1 and "Random Order" -2 when asked; above 8 only
// "(No Arrangement)" 0.
void FillArrangementChoices(UIUniversalController* control, int32 phrases, bool withRandom);
// A list's notification: the nearest "removei" around the list is enabled exactly while it has a
// selection; a press below the items posts 'Open' to the browser of the list's library.
void RemoveFollowsSelection(UIListView* list, int32 event, int32 index);
// The browser context ("PhraseDB", "RhythmDB", "VariationDB", "ProgressionDB") of an idea list, or null.
const char* LibraryOfList(const char* listName);
// The list text of a pooled phrase or pattern: its name and its length in whole beats.
void ItemText(const char* name, int32 lengthTicks, char* out, int32 size);
// The panel's settings menu for the track, emptied first: clear, save to and load from an idea file, copy
// and paste through the idea clipboard. Clear, load and paste rebuild the panels.
void FillSettingsMenu(UIMenu* menu, Track* track);
// One item per variation of the library a phrase may take (neither flag 0x10 nor 0x20), in library order;
// choosing one calls chosen with its name.
void FillVariationMenu(UIMenu* menu, const std::function<void(const char* name)>& chosen);
// A copy of the library's variation of that name joins the track's possible variations; null when the
// library has none.
GeneratorDescriptor* AddLibraryVariation(Track* track, const char* name);

// The handler of the "variation_actions" context: a parameter control's message reaches the variation
// it names only while a track of the composition shown still holds it. Always 1.
int32 VariationActionsHook(Context* context, CxMessage* message);

// The main window's alert, through the song editor's context.
void Alert(const char* text);
// A history step through the song editor's context: the idea settings are saved with the composition.
void Edited(const char* step);
// A change of the composition's idea settings from a control, run on the thread that pressed it while the
// window paints and a generation reads them: under the song editor's views and the composition's lock.
// False, with nothing changed, when either was refused.
bool ChangeUnderHold(Song* song, const std::function<void()>& change);
// Whether a slider's notification ends a change that is a history step: its release (a click included,
// for a slider that sends one after every press) or a wheel step.
bool SliderChangeEnds(const SliderControl* slider, int32 event);
// The step of a change made in the panels; repeats of it close together merge in the history.
inline constexpr const char* kEditedStep = "*Track idea settings changed";
// The steps of the settings menu's commands.
inline constexpr const char* kClearedStep = "Track idea settings cleared";
inline constexpr const char* kLoadedStep = "Track idea settings loaded";
inline constexpr const char* kPastedStep = "Track idea settings pasted";

inline constexpr const char* kNoPhraseSelection = "Please make a selection in the phrase browser first";
inline constexpr const char* kNoRhythmSelection = "Please make a selection in the rhythm browser first";
inline constexpr const char* kRodaveNotHere =
    "Rodave Variruv cannot be used here. It is a special\ngenerator "
    "that requires a 'previous' and a 'next' phrase.";
// The length a pooled phrase without one gets from "genlength": 0 or less one bar of 4/4 (1024 ticks),
// 1..99 that many bars, 100 and more (value - 100) beats.
int32 DefaultPhraseLength(int32 genLength, int32 beatsPerBar);
// A copy of the library phrase joins the track's pool (its length from "genlength" when it has none),
// through the pool's list view when one is given, and is returned; null, after telling the user, for one
// the generator cannot use there.
Phrase* AddPossiblePhrase(Track* track, const PhraseDefinition& definition, UIObjectListView* list = nullptr);

} // namespace IdeaTrackPanel

// Both owned by the caller; the controls keep the track's address.
UIView* BuildTrackIdeaPanel(Track* track);
// The rule sets come from the library (null: none to choose).
UIView* BuildTrackHarmonizationPanel(Track* track, Song* song, const ChordRulesDB* rules);
