/*
 * Maps unit values to indices, sets starting values and random states of parameters, and turns a
 * phrase's notes into rhythm notes in place.
 */
#include "BaseClasses/Generators/GeneratorSupport.h"

#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Variations/GeneratorDescriptor.h"
#include "CORVEX/UtilityKit/CxClock.h"

int32 RandomIndex(int32 count, float unit) {
    if (unit < 0.0f)
        return 0;
    // Without this cap a unit of 1.0 would give count, one past the last index. The count must be
    // at least 1.
    if (unit > 0.99f)
        return count - 1;
    return TruncateToInt32(unit * float(count));
}

void GeneratorDescriptor::InitValue(int32 parameter, float value) {
    if (!IsSlot(parameter))
        return;
    slots[parameter].InitValue(value);
}

void GeneratorDescriptor::ResetRandomState(int32 parameter) {
    if (!IsSlot(parameter))
        return;
    RandomState& random = definitions[parameter].random;
    // A seed of 0 means none chosen yet. The new seed is stored, so later resets replay the same
    // sequence.
    if (random.seed == 0)
        random.seed = RandomNext() + uint32(uint64(SystemTime()));
    SeedRandomState(&random, random.seed);
}

void PhraseDefinition::SetDrumDummyNotes() {
    for (PhraseNote& note : notes)
        MakeRhythmNote(note);
}
