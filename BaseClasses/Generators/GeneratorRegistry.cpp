#include "BaseClasses/Generators/GeneratorRegistry.h"

#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "CORVEX/UtilityKit/CxStringUtils.h"

GeneratorRegistry& GeneratorRegistry::Global() {
    static GeneratorRegistry registry;
    return registry;
}

GeneratorRegistry::GeneratorRegistry() {
    mEntries.ownsItems = true;
}

void GeneratorRegistry::Add(std::unique_ptr<PhraseDefinition> entry) {
    if (entry != nullptr)
        mEntries.AddItem(entry.release());
}

const PhraseDefinition* GeneratorRegistry::Find(const char* name) const {
    if (name == nullptr)
        return nullptr;
    for (int32 i = 0; i < mEntries.CountItems(); ++i) {
        const PhraseDefinition* entry = mEntries.ItemAt(i);
        if (entry != nullptr && CompareNoCase(entry->name.Text(), name) == 0)
            return entry;
    }
    return nullptr;
}

const GeneratorDescriptor* GeneratorRegistry::FindPrototype(const char* name) const {
    const PhraseDefinition* entry = Find(name);
    return entry != nullptr ? entry->generator.get() : nullptr;
}
