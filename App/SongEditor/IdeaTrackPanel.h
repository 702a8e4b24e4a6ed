#pragma once
// The idea tool's panels in a track's idea column: the pools the generator may pick from for the track
// (possible phrases, rhythm patterns and variations, each with its count), the arrangement of the
// phrases, magnet, scale lock and variations per phrase; and, for the melody track of a harmonizing
// workflow, how the melody is harmonized. Controls write the track's idea settings at once.

#include "CORVEX/UtilityKit/CxTypes.h"

class ChordRulesDB;
class Song;
class Track;
class UIListView;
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
// selection.
void RemoveFollowsSelection(UIListView* list, int32 event, int32 index);
// The list text of a pooled phrase or pattern: its name and its length in whole beats.
void ItemText(const char* name, int32 lengthTicks, char* out, int32 size);

} // namespace IdeaTrackPanel

// Both owned by the caller; the controls keep the track's address.
UIView* BuildTrackIdeaPanel(Track* track);
// The rule sets come from the library (null: none to choose).
UIView* BuildTrackHarmonizationPanel(Track* track, Song* song, const ChordRulesDB* rules);
