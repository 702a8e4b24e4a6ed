#pragma once
// "Rodave Variruv": fills its phrase with a gradual transition from the phrase before it on the track (the
// source) to the phrase after it (the target). The track keeps both in the reference fields of points 0
// and 1 of value slot 0; this generator turns its parameters into the option word of the morph and calls
// it. The morph itself belongs to the song generator, which installs it at start-up.

#include "BaseClasses/Phrases/GeneratorDescriptor.h"

// The morph: writes into phrase the transition from source to target (either may be null), drawing from
// state.
using PhraseMorphFunction = void (*)(Phrase* phrase, Phrase* source, Phrase* target, uint32 options,
                                     RandomState* state);

// Option bits of the morph. The low nine bits are the time grid in ticks.
constexpr uint32 kMorphNoTimeMovement = 0x1FF;
constexpr uint32 kMorphSnapToSemitones = 0x200;
constexpr uint32 kMorphSnapToScale = 0x400;
constexpr uint32 kMorphPairChanges = 0x1000;
constexpr uint32 kMorphChordNotesTogether = 0x4000;
constexpr uint32 kMorphAlways = 0x8000;
constexpr uint32 kMorphTranspose = 0x10000;

// Installs the morph (null: none, and the generator leaves its phrase as it is).
void SetPhraseMorphFunction(PhraseMorphFunction morph);
PhraseMorphFunction GetPhraseMorphFunction();

void DefinePhraseMorpher(GeneratorDescriptor& descriptor);
void PhraseMorpherProcess(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                          const int64* values);

// The option word for the parameter values "hsnap" (0 no movement in time, 1 to 6 quarters to 128ths, other
// values 4 ticks), "vsnap" (0 none, 1 semitones, other values the scale) and the three switches.
uint32 PhraseMorphOptions(int32 timeSnap, int32 pitchSnap, bool pairChanges, bool chordNotesTogether,
                          bool transpose);

// The source and target the track stored in slot 0 (null when not set).
Phrase* MorphSource(const GeneratorDescriptor& descriptor);
Phrase* MorphTarget(const GeneratorDescriptor& descriptor);
void SetMorphPhrases(GeneratorDescriptor& descriptor, Phrase* source, Phrase* target);
