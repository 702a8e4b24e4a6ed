#pragma once
// The built-in variations: a set-up that fills a fresh descriptor (name, explanation, flags, parameters and
// apply function) and the apply function that transforms a phrase's processed notes, or every phrase of a
// track range, without touching the stored notes. The registry (VariationRegistry) calls the set-ups.
//
// Source files: MidiEchoVariation.cpp (MIDI Echo), NoteShapeVariations.cpp (Staccato-Legato, Make Monophonic,
// Transpose, Limit Note Range), ExpressionVariations.cpp (Expression, Audio Gain), StrumSwingVariations.cpp
// (Strumming, Swing), RestSpreadVariations.cpp (Rests, Spread Out Chord Notes), NoteSelectionVariations.cpp
// (Remove Note, Double Note, Remove Short Notes), ChordMirrorVariations.cpp (Swap and Permute Chord Notes,
// Mirror Horizontally and Vertically, Rotate Notes), TimingVariations.cpp (Quantize, Humanize, Delay Notes),
// AddedNoteVariations.cpp (Add Interval, Add Chord Notes), RhythmVariations.cpp (Apply Rhythm, Extract
// Rhythm), JoinRepeatVariations.cpp (Join Notes, Double and Triple Phrase), VelocityVariations.cpp (Velocity,
// Velocity Range, Accents, Velocity Generator), NoteLengthVariations.cpp (Adjust Note Lengths and its v2),
// SimplifyVariations.cpp (Simplify Phrase, Show/Hide Non-Existent Chord Notes).

#include "BaseClasses/Core/TrackRange.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/GeneratorSupport.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "CORVEX/UtilityKit/CxList.h"

#include <algorithm>
#include <limits>

class Chord;
class Scale;

void SetupStaccatoLegato(GeneratorDescriptor& descriptor);
void SetupMakeMonophonic(GeneratorDescriptor& descriptor);
void SetupTranspose(GeneratorDescriptor& descriptor);
void SetupLimitNoteRange(GeneratorDescriptor& descriptor);
void SetupExpression(GeneratorDescriptor& descriptor);
void SetupAudioGain(GeneratorDescriptor& descriptor);
void SetupGuitarStrumming(GeneratorDescriptor& descriptor);
void SetupSwing(GeneratorDescriptor& descriptor);
void SetupRests(GeneratorDescriptor& descriptor);
void SetupSpreadOutChordNotes(GeneratorDescriptor& descriptor);
void SetupMidiEcho(GeneratorDescriptor& descriptor);
void SetupRemoveNote(GeneratorDescriptor& descriptor);
void SetupDoubleNote(GeneratorDescriptor& descriptor);
void SetupRemoveShortNotes(GeneratorDescriptor& descriptor);
void SetupSwapChordNotes(GeneratorDescriptor& descriptor);
void SetupPermuteChordNotes(GeneratorDescriptor& descriptor);
void SetupMirrorHorizontally(GeneratorDescriptor& descriptor);
void SetupMirrorVertically(GeneratorDescriptor& descriptor);
void SetupRotateNotes(GeneratorDescriptor& descriptor);
void SetupQuantize(GeneratorDescriptor& descriptor);
void SetupHumanize(GeneratorDescriptor& descriptor);
void SetupDelayNotes(GeneratorDescriptor& descriptor);
void SetupAddInterval(GeneratorDescriptor& descriptor);
void SetupAddChordNotes(GeneratorDescriptor& descriptor);
void SetupApplyRhythm(GeneratorDescriptor& descriptor);
void SetupExtractRhythm(GeneratorDescriptor& descriptor);
void SetupJoinNotes(GeneratorDescriptor& descriptor);
void SetupDoublePhrase(GeneratorDescriptor& descriptor);
void SetupTriplePhrase(GeneratorDescriptor& descriptor);
void SetupVelocity(GeneratorDescriptor& descriptor);
void SetupVelocityRange(GeneratorDescriptor& descriptor);
void SetupAccents(GeneratorDescriptor& descriptor);
void SetupVelocityGenerator(GeneratorDescriptor& descriptor);
void SetupAdjustNoteLengths(GeneratorDescriptor& descriptor);
void SetupAdjustNoteLengthsV2(GeneratorDescriptor& descriptor);
void SetupSimplifyPhrase(GeneratorDescriptor& descriptor);
void SetupShowHideChordNotes(GeneratorDescriptor& descriptor);

void ApplyStaccatoLegato(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                         const int64* values);
void ApplyMakeMonophonic(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                         const int64* values);
void ApplyTranspose(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                    const int64* values);
void ApplyLimitNoteRange(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                         const int64* values);
void ApplyExpression(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                     const int64* values);
void ApplyStrumming(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                    const int64* values);
void ApplySwing(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                const int64* values);
void ApplyRests(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                const int64* values);
void ApplySpreadOutChordNotes(GeneratorDescriptor* descriptor, const ProcessTarget& target,
                              const uint32* codes, const int64* values);
void ApplyMidiEcho(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                   const int64* values);
void ApplyRemoveNote(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                     const int64* values);
void ApplyDoubleNote(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                     const int64* values);
void ApplyRemoveShortNotes(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                           const int64* values);
void ApplySwapChordNotes(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                         const int64* values);
void ApplyPermuteChordNotes(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                            const int64* values);
void ApplyMirrorHorizontally(GeneratorDescriptor* descriptor, const ProcessTarget& target,
                             const uint32* codes, const int64* values);
void ApplyMirrorVertically(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                           const int64* values);
void ApplyRotateNotes(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                      const int64* values);
void ApplyQuantize(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                   const int64* values);
void ApplyHumanize(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                   const int64* values);
void ApplyDelayNotes(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                     const int64* values);
void ApplyAddInterval(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                      const int64* values);
void ApplyAddChordNotes(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                        const int64* values);
void ApplyRhythmVariation(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                          const int64* values);
void ApplyExtractRhythm(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                        const int64* values);
void ApplyJoinNotes(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                    const int64* values);
void ApplyDoublePhrase(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                       const int64* values);
void ApplyTriplePhrase(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                       const int64* values);
void ApplyVelocity(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                   const int64* values);
void ApplyVelocityRange(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                        const int64* values);
void ApplyAccents(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                  const int64* values);
void ApplyVelocityGenerator(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                            const int64* values);
void ApplyAdjustNoteLengths(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                            const int64* values);
void ApplyAdjustNoteLengthsV2(GeneratorDescriptor* descriptor, const ProcessTarget& target,
                              const uint32* codes, const int64* values);
void ApplySimplifyPhrase(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                         const int64* values);
void ApplyShowHideChordNotes(GeneratorDescriptor* descriptor, const ProcessTarget& target,
                             const uint32* codes, const int64* values);
// The process of variations whose effect lies elsewhere ("Audio Gain" is read by the audio rendering).
void IgnoreVariation(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                     const int64* values);

// 1 when one of the first count entries of a strum group holds the note index in its high 16 bits.
int32 StrumGroupHasNote(int32 count, const uint32* entries, int32 noteIndex);

// The phrases a track-range run goes through, in list order: the walk stops at the first phrase that
// begins (lead-in included) at or after the range end and skips phrases that end before the range start.
// fn receives the phrase and its index in the list.
template <typename Fn> void ForEachRangePhrase(const TrackRange& range, Fn fn) {
    if (range.phrases == nullptr)
        return;
    for (int32 i = 0; i < range.phrases->CountItems(); ++i) {
        auto* phrase = static_cast<Phrase*>(range.phrases->ItemAt(i));
        if (phrase == nullptr)
            continue;
        if (int64(phrase->Start()) + phrase->LeadInOffset() >= range.endTick)
            break;
        if (int64(phrase->Start()) + phrase->EffectiveLength() < range.firstTick)
            continue;
        fn(*phrase, i);
    }
}

// The phrases a run works on: the phrase of a phrase run, or every phrase a track-range run visits. fn
// receives the phrase and the tick at which one-value settings are read: the phrase's start for a phrase
// run, the track's tick 0 for a range run.
template <typename Fn> void ForEachTargetPhrase(const ProcessTarget& target, Fn fn) {
    if (target.range != nullptr)
        ForEachRangePhrase(*target.range, [&](Phrase& phrase, int32) { fn(phrase, 0); });
    else if (target.phrase != nullptr)
        fn(*target.phrase, target.phrase->Start());
}

// The phrase at an index of a range's list, null outside it.
inline Phrase* RangePhraseAt(const TrackRange& range, int32 index) {
    return range.phrases != nullptr ? static_cast<Phrase*>(range.phrases->ItemAt(index)) : nullptr;
}

// The definition flags most variation parameters carry: one value (bit 0x1), and 0x1000000, which only the
// panels read.
constexpr uint32 kOneValueRow = 0x1000001;

// The switch and choice rows the variation set-ups share. A choice's label holds the choices after its first
// "|" and its maximum is the last choice's index. The fixed rows may only be one value (capabilities 0x1) and
// show their index; the held ones (0x39) may be one value and hold from point to point, with the bits only
// the panels read, and a held choice leaves its format to the panels.
ParameterSpec SwitchRow(const char* key, const char* label, float value = 0.0f);
ParameterSpec HeldSwitchRow(const char* key, const char* label, const char* help, float value = 0.0f,
                            uint32 flags = kOneValueRow);
ParameterSpec ChoiceRow(const char* key, const char* label, const char* help, float last, float value,
                        uint32 flags = kOneValueRow);
ParameterSpec HeldChoiceRow(const char* key, const char* label, const char* help, float last, float value,
                            uint32 flags = kOneValueRow);

// The song position of the next onset of the track after note i of the phrase at index x of the range, among
// the notes that match(candidate): later notes of the phrase with a later nominal start, then notes of the
// following phrases that begin later; the phrase's end when there is none. The walk over the following
// phrases stops at the first one that starts after the onset found so far.
template <typename Match>
int64 NextMatchingTrackOnset(const TrackRange& range, int32 x, const Phrase& phrase, int32 i, Match match) {
    const PhraseNoteArray& notes = phrase.processed.notes;
    const int64 base = phrase.Start();
    const int64 nominal = base + notes[i].NominalStart();
    constexpr int64 kNone = std::numeric_limits<int64>::max();
    int64 best = kNone;
    for (int32 j = i + 1; j < notes.count; ++j) {
        if (match(notes[j]) && base + notes[j].NominalStart() > nominal)
            best = std::min(best, base + notes[j].startbeat);
    }
    for (int32 y = x + 1; y < range.phrases->CountItems(); ++y) {
        const Phrase* later = RangePhraseAt(range, y);
        if (later == nullptr)
            continue;
        if (best != kNone && best > 0 && later->Start() > best)
            break;
        for (const PhraseNote& candidate : later->processed.notes) {
            if (match(candidate) && int64(later->Start()) + candidate.NominalStart() > nominal)
                best = std::min(best, int64(later->Start()) + candidate.startbeat);
        }
    }
    return best != kNone ? best : base + phrase.SourceLength();
}

// Parameters whose capabilities are exactly 0x3 (a value or a lane) keep the set-up row height; all others
// get the constructor's 100.
void KeepDefaultRowHeights(GeneratorDescriptor& descriptor);

// The selection rules of the note variations, appended to the list in ascending index order; the number
// appended. Kinds 0 to 14 are the "selection" choices, 15 the notes shorter than the parameter and 16 the
// shortest note of every run of notes with one start. Track mode tests the beat kinds on song positions.
int32 SelectNotes(const Phrase& phrase, int32 kind, int32 parameter, IndexList& list, bool trackMode,
                  RandomState* random);

// The harmony of the phrase context table: 'Clst' is a CxList of Chord records in time order, each with
// its `start` tick; 'Slst' a CxList of Scale records in time order from the scale in force at the phrase's
// start. Null when the table or the code is missing.
const CxList* ContextChordList(const uint32* codes, const int64* values);
const CxList* ContextScaleList(const uint32* codes, const int64* values);
// The last chord of the list that starts at or before the tick (the first when all start later); null for
// a missing or empty list.
Chord* ChordAtTick(const CxList* chords, int32 tick);
// The scale in force at the start of the list's span: its first entry; null for a missing or empty list.
const Scale* ScaleInForce(const CxList* scales);

// A song position held to the 32-bit tick range.
inline int32 SongTick(int64 tick) {
    return tick > INT32_MAX ? INT32_MAX : (tick < INT32_MIN ? INT32_MIN : int32(tick));
}

// A pitch moved by delta semitones: silent when it leaves MIDI's range, and a silent pitch stays silent.
inline int16 ShiftedPitch(int32 pitch, int32 delta) {
    const int32 moved = pitch + delta;
    if (pitch < 0 || moved < 0 || moved > 127)
        return PhraseNote::kSilentPitch;
    return int16(moved);
}
