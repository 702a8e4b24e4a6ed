#pragma once
// The generators that carry no musical algorithm but hold the structure together: "Manual Editing" (the
// rhythm whose onsets the user edits, kept as points of value slot 0), the reference to a shared rhythm of
// the composition, "Dummy" (middle C hits for drum tracks) and "Rest" (silence).

#include "BaseClasses/Phrases/GeneratorDescriptor.h"

constexpr const char* kDummyGeneratorName = "Dummy";
constexpr const char* kManualEditingName = "Manual Editing";
constexpr const char* kRestGeneratorName = "Rest";
// Descriptor flag of "Rest".
constexpr uint32 kRestFlags = 0x100000;
// References that lead through more shared rhythms than this stop: a reference never runs itself.
constexpr int32 kMaxSharedRhythmDepth = 8;

// The name "Dummy", no parameters, the Dummy process.
void DefineDummyGenerator(GeneratorDescriptor& descriptor);
// "Manual Editing": one parameter "snap" ("Snap|1/4|1/8|1/16|1/32|1/64", constant and hidden, a popup) whose
// slot holds no value but the onsets, empty at first; flags 0, the pattern length left as it is.
void DefineManualEditingGenerator(GeneratorDescriptor& descriptor);
// A reference to a shared rhythm: no parameters, the shared rhythm's pattern length and id, the name given.
void DefineSharedRhythmGenerator(GeneratorDescriptor& descriptor, const GeneratorDescriptor& shared,
                                 const char* name);
// Installs the reference's process only (the stored name, id and length stay), as readers need.
void DefineSharedRhythmGenerator(GeneratorDescriptor& descriptor);
// While one lives, references generated on this thread to the shared rhythm of the stand-in's own id play
// the stand-in instead of their track's (an editor's copy of a shared rhythm, generated away from the
// composition). Null stands in for nothing; stand-ins nest.
class SharedRhythmStandIn {
public:
    explicit SharedRhythmStandIn(GeneratorDescriptor* standIn);
    ~SharedRhythmStandIn();
    SharedRhythmStandIn(const SharedRhythmStandIn&) = delete;
    SharedRhythmStandIn& operator=(const SharedRhythmStandIn&) = delete;

private:
    GeneratorDescriptor* mPrevious;
};
// "Rest": no parameters, flags 0x100000, a process that empties the phrase.
void DefineRestGenerator(GeneratorDescriptor& descriptor);

// The process functions.
void ManualEditingProcess(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                          const int64* values);
void SharedRhythmProcess(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                         const int64* values);
void DummyProcess(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                  const int64* values);
void RestProcess(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                 const int64* values);

// The level byte of a Manual Editing onset value: 1, 2, 3 (either sign) the accents -1, -2, -3; any other
// value a velocity clamped to 0..127 and truncated.
int8 OnsetLevel(float value);

class Phrase;
// A phrase placed on a drum track: a "Phrase Container" plays two plain General MIDI beats
// ("BeatGM_Basic1" and "BeatGM_Basic3" in its first two entries) and a "Rodave Variruv" leaves the
// pitches alone (parameters 1 to 5 at 0). Other phrases are left as they are.
void PrepareForDrumTrack(Phrase& phrase);
// Whether the definition's generator is the "Melody Generator" (whose settings the phrase page explains).
bool HasMelodyGenerator(const PhraseDefinition& definition);
