#pragma once
// The generator registry: the rhythm-generator list and the phrase-generator entries, each entry a definition
// carrying the generator's name, group, explanation, entry flags, default length, its prototype descriptor
// and (for phrase generators that use one) its own copy of a rhythm generator. Built once at start-up and
// only read afterwards; readers of stored generators look entries up by name and copy the prototype.

#include "BaseClasses/Phrases/GeneratorLookup.h"
#include "CORVEX/UtilityKit/CxOwningList.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <memory>

class GeneratorDescriptor;
class PhraseDefinition;

class GeneratorRegistry : public GeneratorLookup {
public:
    static GeneratorRegistry& Global();

    GeneratorRegistry();
    GeneratorRegistry(const GeneratorRegistry&) = delete;
    GeneratorRegistry& operator=(const GeneratorRegistry&) = delete;

    void AddRhythmGenerator(std::unique_ptr<PhraseDefinition> entry);
    void AddPhraseGenerator(std::unique_ptr<PhraseDefinition> entry);
    void Clear();

    int32 CountRhythmGenerators() const { return mRhythmGenerators.CountItems(); }
    const PhraseDefinition* RhythmGeneratorAt(int32 index) const { return mRhythmGenerators.ItemAt(index); }
    int32 CountPhraseGenerators() const { return mPhraseGenerators.CountItems(); }
    const PhraseDefinition* PhraseGeneratorAt(int32 index) const { return mPhraseGenerators.ItemAt(index); }

    // The first rhythm generator whose name equals name, ignoring ASCII case; null when none.
    const PhraseDefinition* Find(const char* name) const;
    // Its prototype generator, or null.
    const GeneratorDescriptor* FindPrototype(const char* name) const override;
    // The phrase generator of that name (ignoring ASCII case); null when none.
    const PhraseDefinition* FindPhraseGenerator(const char* name) const;

private:
    CxOwningList<PhraseDefinition> mRhythmGenerators;
    CxOwningList<PhraseDefinition> mPhraseGenerators;
};

// Empties the registry and builds every generator entry in table order: the rhythm generators first, then
// the phrase generators, each of these with its own copy of its default rhythm generator.
void BuildGeneratorRegistry(GeneratorRegistry& registry);

// A copy of the global registry's rhythm generator of that name (ignoring ASCII case), or a new "Manual
// Editing" descriptor for that name, an unknown name or null.
std::unique_ptr<GeneratorDescriptor> CreateRhythmGenerator(const char* name);
