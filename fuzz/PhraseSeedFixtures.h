#pragma once
// The phrases the phrase library's seeds are written from: a plain phrase and a generated one with a
// manual rhythm.

#include "BaseClasses/Generators/GeneratorRegistry.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/GeneratorSetups.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"

#include <memory>

namespace phrasefixture {

inline PhraseDefinition* PlainPhrase() {
    auto* definition = new PhraseDefinition();
    definition->name.SetTo("Two \"Notes\"");
    definition->length = 1024;
    definition->explanation.SetTo("Added 2015-03-07 10:20:30\nby hand");
    PhraseNote first(0, 128, 60, -1);
    first.noteoffsetsteps = 2;
    PhraseNote second(256, 128, 64, -2);
    second.octaveoffset = -1;
    definition->AddNote(first);
    definition->AddNote(second);
    return definition;
}

// A copy of a registry generator with a manual rhythm of three onsets.
inline PhraseDefinition* GeneratedPhrase(const GeneratorRegistry& registry) {
    auto* definition = new PhraseDefinition();
    definition->Copy(*registry.FindPhraseGenerator("Generic Generator"));
    definition->name.SetTo("Groove");
    definition->length = 2048;
    definition->flags |= PhraseDefinition::kHasRhythmGenerator;
    definition->rgenerator = std::make_unique<GeneratorDescriptor>();
    DefineManualEditingGenerator(*definition->rgenerator);
    for (const int32 tick : {0, 256, 768})
        definition->rgenerator->AppendPoint(0, tick, 1.0f, 128);
    return definition;
}

} // namespace phrasefixture
