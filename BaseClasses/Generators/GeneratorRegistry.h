#pragma once
// The generator registry: one entry per phrase generator and rhythm generator, in registration order, each a
// definition carrying the generator's name, group, explanation, flags and prototype descriptor. Readers of
// stored rhythm generators look entries up by name and copy the prototype.

#include "CORVEX/UtilityKit/CxOwningList.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <memory>

class GeneratorDescriptor;
class PhraseDefinition;

class GeneratorRegistry {
public:
    static GeneratorRegistry& Global();

    GeneratorRegistry();
    GeneratorRegistry(const GeneratorRegistry&) = delete;
    GeneratorRegistry& operator=(const GeneratorRegistry&) = delete;

    void Add(std::unique_ptr<PhraseDefinition> entry);
    void Clear() { mEntries.MakeEmpty(); }
    int32 CountEntries() const { return mEntries.CountItems(); }
    const PhraseDefinition* EntryAt(int32 index) const { return mEntries.ItemAt(index); }
    // The first entry whose name equals name, ignoring ASCII case; null when none.
    const PhraseDefinition* Find(const char* name) const;
    // Its prototype generator, or null.
    const GeneratorDescriptor* FindPrototype(const char* name) const;

private:
    CxOwningList<PhraseDefinition> mEntries;
};
