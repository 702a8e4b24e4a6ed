#pragma once
// The windows in which harmonisation looks at a melody: for each stretch of whole beats, the sounding
// notes that overlap it and how much of each falls there. BuildPitchWindows cuts a phrase into bar or
// beat windows; PrepareHarmonyWindows then decides where the chord may change, weighs the notes, drops
// those outside the scale or too short to matter and sums the weight per pitch, leaving in each window
// the main melody note the chord-choosing algorithms read.

#include "BaseClasses/Harmony/Chord.h"
#include "CORVEX/UtilityKit/CxOwningList.h"
#include "CORVEX/UtilityKit/CxTypes.h"

class Phrase;
class Scale;

// One sounding note as seen from one window.
struct NoteOverlap {
    // The note's rendered pitch and level.
    int16 pitch = 0;
    int8 level = 0;
    // The later of the window start and the note start (absolute tick), and from there to the note's end
    // (not cut at the window's end).
    int32 overlapStart = 0;
    int32 overlapLength = 0;
    int32 noteStart = 0;
    int32 noteLength = 0;
    // The overlap's share: of the window's length when built, of the window's total overlap once
    // prepared. Above 1 for a note that outlasts its window.
    float fraction = 0.0f;
    // The note's index in the phrase's processed notes.
    int32 noteIndex = 0;

    int64 OverlapEnd() const { return int64(overlapStart) + overlapLength; }
};

using NoteOverlapList = CxOwningList<NoteOverlap>;

// One harmony window. It owns the entries of both its lists.
class PitchWindow {
public:
    PitchWindow(int32 windowStart, int32 windowLength);
    ~PitchWindow() = default;
    PitchWindow(const PitchWindow&) = delete;
    PitchWindow& operator=(const PitchWindow&) = delete;

    // The window with copies of its entries and its chord.
    PitchWindow* Copy() const;
    int64 End() const { return int64(start) + length; }
    // The main melody note: the first entry of the merged list while the window has overlap entries;
    // null otherwise.
    NoteOverlap* MelodyNote() const;

    int32 start;
    int32 length;
    // The sounding notes; after preparation in weight order, heaviest first.
    NoteOverlapList overlaps;
    // After preparation one entry per pitch, with the overlap lengths and fractions of that pitch summed,
    // heaviest first.
    NoteOverlapList merged;
    // The chord chosen for the window; empty until then.
    Chord chord;
};

// Owns its windows.
class PitchWindowList : public CxOwningList<PitchWindow> {
public:
    PitchWindowList() { ownsItems = true; }
};

// Appends windows of the beats' length to out, from the first window holding the phrase's start (counted
// in whole windows from firstStart) to the last one starting at or before the phrase's end. Beats of 0 or
// less give no windows.
void BuildPitchWindows(const Phrase& phrase, PitchWindowList& out, int32 beats, int32 firstStart);

// For CxList::SortItems over lists of PitchWindow* and NoteOverlap*: the earliest window first; the
// latest overlap first; the largest fraction first (fractions closer than a thousandth are equal).
int ComparePitchWindowStart(const void* a, const void* b);
int CompareNoteOverlapStart(const void* a, const void* b);
int CompareNoteOverlapFraction(const void* a, const void* b);

// Chord positions of a harmonisation: where the chord may change.
constexpr int32 kChordOnBars = 0;
constexpr int32 kChordOnBarsOrStrongBeats = 1;
constexpr int32 kChordOnStrongBeats = 2;
constexpr int32 kChordOnBeats = 3;

// mode = (beats per bar << 8) | chord positions. Splits bars at their strong beat (positions 2 always,
// 1 where the halves differ), joins beats on which no note begins (positions 3), weighs the entries,
// drops those outside the scale (null: none) and the light ones, joins windows left empty with their
// neighbours and builds the merged lists. Windows and entries it removes are deleted.
void PrepareHarmonyWindows(PitchWindowList& windows, int32 mode, const Scale* scale);
// The offset of the strong beat that splits a bar of the beats.
int32 StrongBeatSplit(int32 beatsPerBar);

// The number of pitch classes among the window's entries (pitches 0..127); the twelve counts go to
// histogram when it is not null.
int32 PitchClassCount(const PitchWindow& window, uint16* histogram);
