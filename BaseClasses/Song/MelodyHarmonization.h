#pragma once
// The two algorithms that choose one chord per prepared harmony window (PitchWindows.h): "Basic
// Functional", which maps each window's main melody note to a primary or secondary triad of the scale by
// fixed tables, and "By Available Chords (Based On Rules)", which searches a chord progression rule set
// for a chain of chords that follow each other by its rules and contain the melody notes. Song::Harmonize
// drives both and writes their chords into the composition.

#include "BaseClasses/Song/PitchWindows.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxTypes.h"

class ChordProgressionRule;
class CxClock;
class CxList;
class Scale;
struct RandomState;

// Appends a text for the user, on a line of its own after what the message already holds. Null message or
// text: nothing.
void AppendHarmonyMessage(CxString* message, const char* text);

constexpr int32 kHarmonizeBasicFunctional = 0;
constexpr int32 kHarmonizeByRules = 1;

// startEnd bits: how the chain opens and closes.
constexpr uint32 kStartWithI = 0x1;
constexpr uint32 kStartWithV = 0x2;
constexpr uint32 kStartWithIOrV = 0x4;
constexpr uint32 kEndWithI = 0x80;
constexpr uint32 kEndWithPerfectCadence = 0x200;
constexpr uint32 kEndWithImperfectCadence = 0x400;
constexpr uint32 kEndWithAny = kEndWithI | kEndWithPerfectCadence | kEndWithImperfectCadence;
constexpr uint32 kEndWithCadence = kEndWithPerfectCadence | kEndWithImperfectCadence;

// Inversions: how a chosen chord is voiced.
constexpr int32 kInversionNone = 0;
constexpr int32 kInversionTopNoteToMelody = 1;
constexpr int32 kInversionNearestNotes = 2;
constexpr int32 kInversionSmoothBass = 3;
constexpr int32 kInversionSmoothTop = 4;

// sixthsSevenths of the rules algorithm.
constexpr int32 kNoSixthsOrSevenths = 0;
constexpr int32 kOnlySixths = 1;
constexpr int32 kOnlySevenths = 2;
constexpr int32 kSixthsAndSevenths = 3;

// Fills the chord of every window from its melody note. secondaryChords and sevenths are levels 0..4 of
// 25 % each; the draws come from random. The message is not used.
void HarmonizeBasicFunctional(const Scale* scale, PitchWindowList& windows, RandomState* random,
                              uint32 startEnd, int32 secondaryChords, int32 sevenths, int32 inversion,
                              CxString* message);

// What the three search operations of the rules algorithm share.
struct HarmonyRulesData {
    ChordProgressionRule* ruleSet = nullptr;
    const Scale* scale = nullptr;
    PitchWindowList* windows = nullptr;
    RandomState* random = nullptr;
    uint32 startEnd = 0;
    // Kept for the record; the rules algorithm does not read it.
    int32 secondaryChords = 0;
    int32 sixthsSevenths = 0;
    int32 inversion = 0;
    // 0 "Most Expected" .. 4 "Random".
    int32 expectedness = 0;
    // Set for the second search: a window without candidates may hold the chord before it.
    bool relaxed = false;
};

// The search operations; data is a HarmonyRulesData, the candidates are Chord records made with new.
// The candidates of window index (null previous: the opening), in rule-weight order moved by the opening
// and cadence choices and by the expectedness draw.
void GenerateHarmonyCandidates(void* data, int32 index, void* previous, CxList* out);
void ReleaseHarmonyCandidates(void* data, CxList* list);
void* CopyHarmonyCandidate(void* data, void* chord);

// Fills the chord of every window with a chain found in the rule set of that name (in the program's rule
// library); windows the search could not reach keep empty chords. The search runs on the clock given
// (null: the program's current clock).
void HarmonizeByRules(const Scale* scale, const char* ruleSet, PitchWindowList& windows, RandomState* random,
                      uint32 startEnd, int32 secondaryChords, int32 sixthsSevenths, int32 inversion,
                      int32 expectedness, CxString* message, CxClock* clock = nullptr);
