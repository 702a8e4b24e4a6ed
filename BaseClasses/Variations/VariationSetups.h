#pragma once
// The built-in variations: a set-up that fills a fresh descriptor (name, explanation, flags, parameters and
// apply function) and the apply function that transforms a phrase's processed notes, or every phrase of a
// track range, without touching the stored notes. The registry (VariationRegistry) calls the set-ups.
//
// Source files: MidiEchoVariation.cpp (MIDI Echo), NoteShapeVariations.cpp (Staccato-Legato, Make Monophonic,
// Transpose, Limit Note Range), ExpressionVariations.cpp (Expression, Audio Gain), StrumSwingVariations.cpp
// (Strumming, Swing), RestSpreadVariations.cpp (Rests, Spread Out Chord Notes).

#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Tracks/TrackRange.h"
#include "BaseClasses/Variations/GeneratorDescriptor.h"
#include "CORVEX/UtilityKit/CxList.h"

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

// The phrase at an index of a range's list, null outside it.
inline Phrase* RangePhraseAt(const TrackRange& range, int32 index) {
    return range.phrases != nullptr ? static_cast<Phrase*>(range.phrases->ItemAt(index)) : nullptr;
}
