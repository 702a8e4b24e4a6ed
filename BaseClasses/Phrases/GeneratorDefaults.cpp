/*
 * Remembers parameter values per generator kind while the process runs and applies them to other
 * descriptors of that kind. Values are stored as pairs of key and number in one map behind a
 * mutex, and are matched by key when taken. The overloads for a phrase definition do this for its
 * generator and, when flagged, its rhythm generator.
 */
#include "BaseClasses/Phrases/GeneratorDefaults.h"

#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"

#include <cctype>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

using Values = std::vector<std::pair<std::string, float>>;

struct Store {
    std::mutex lock;
    std::map<std::string, Values> kinds;
};

Store& TheStore() {
    static Store store;
    return store;
}

std::string KindOf(const GeneratorDescriptor& descriptor) {
    std::string kind = descriptor.GetName() != nullptr ? descriptor.GetName() : "";
    // Names differing only in case share an entry. The cast matters because tolower is undefined
    // for negative char values other than EOF.
    for (char& c : kind)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return kind;
}

// Hidden parameters keep data in their points (onsets, phrase references), buttons keep none.
bool HoldsValue(const ParameterDefinition& definition) {
    return (definition.flags & ParameterDefinition::kHidden) == 0 &&
           definition.kind != ParameterDefinition::kKindButton && definition.key.Length() > 0;
}

} // namespace

void StoreGeneratorDefaults(const GeneratorDescriptor& descriptor) {
    const std::string kind = KindOf(descriptor);
    if (kind.empty() || descriptor.definitions == nullptr)
        return;
    Values values;
    for (int32 i = 0; i < descriptor.parameterCount; ++i) {
        const ParameterDefinition& definition = descriptor.definitions[size_t(i)];
        // Only the first point's value is kept, so a parameter with several points is remembered
        // as a single number.
        if (HoldsValue(definition) && descriptor.slots[size_t(i)].count > 0)
            values.emplace_back(definition.key.Text(), descriptor.slots[size_t(i)].Points()[0].value);
    }
    Store& store = TheStore();
    std::lock_guard guard(store.lock);
    // Replaces the kind's whole entry: keys stored earlier but absent now are forgotten.
    store.kinds[kind] = std::move(values);
}

bool TakeGeneratorDefaults(GeneratorDescriptor& descriptor) {
    const std::string kind = KindOf(descriptor);
    Values values;
    {
        Store& store = TheStore();
        std::lock_guard guard(store.lock);
        const auto found = store.kinds.find(kind);
        if (found == store.kinds.end())
            return false;
        // Copied so that the lock is released before the descriptor is changed, and a store or
        // clear on another thread cannot disturb the loop below.
        values = found->second;
    }
    for (const auto& [key, value] : values) {
        const int32 parameter = descriptor.FindParameter(key.c_str());
        // Checked again on the receiving side, whose definitions may lack the key or have it
        // hidden.
        if (parameter >= 0 && HoldsValue(descriptor.definitions[size_t(parameter)]))
            descriptor.SetValueByKey(key.c_str(), value);
    }
    // True means the kind had an entry, even if no key in it matched.
    return true;
}

void StoreGeneratorDefaults(const PhraseDefinition& definition) {
    if (definition.generator != nullptr)
        StoreGeneratorDefaults(*definition.generator);
    // Stored second, so its values stand when both generators are of the same kind.
    if ((definition.flags & PhraseDefinition::kHasRhythmGenerator) != 0 && definition.rgenerator != nullptr)
        StoreGeneratorDefaults(*definition.rgenerator);
}

void TakeGeneratorDefaults(PhraseDefinition& definition) {
    bool changed = definition.generator != nullptr && TakeGeneratorDefaults(*definition.generator);
    // The call stands left of the || so that it still runs when the first generator has already
    // changed.
    if ((definition.flags & PhraseDefinition::kHasRhythmGenerator) != 0 && definition.rgenerator != nullptr)
        changed = TakeGeneratorDefaults(*definition.rgenerator) || changed;
    if (changed)
        definition.flags |= PhraseDefinition::kNeedsRegeneration;
}

void ClearGeneratorDefaults() {
    Store& store = TheStore();
    std::lock_guard guard(store.lock);
    store.kinds.clear();
}
