/*
 * Keeps one prototype descriptor for each built-in variation and finds them by name.
 * BuildVariationRegistry fills the list from a table of setup functions; until it has run on a
 * registry, lookups there find only what was added by hand. Callers get either a copy of their own
 * or a pointer to the shared prototype.
 */
#include "BaseClasses/Variations/VariationRegistry.h"

#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Variations/VariationSetups.h"

#include <cstring>

namespace {

using SetupFunction = void (*)(GeneratorDescriptor&);

// The built-in variations, in menu order.
const SetupFunction kVariationSetups[] = {
    SetupRemoveNote,
    SetupDoubleNote,
    SetupJoinNotes,
    SetupSwapChordNotes,
    SetupPermuteChordNotes,
    SetupDoublePhrase,
    SetupTriplePhrase,
    SetupMirrorHorizontally,
    SetupMirrorVertically,
    SetupQuantize,
    SetupHumanize,
    SetupGuitarStrumming,
    SetupSwing,
    SetupStaccatoLegato,
    SetupTranspose,
    SetupExpression,
    SetupLimitNoteRange,
    SetupRests,
    SetupAdjustNoteLengths,
    SetupAdjustNoteLengthsV2,
    SetupSimplifyPhrase,
    SetupAddChordNotes,
    SetupExtractRhythm,
    SetupApplyRhythm,
    SetupAddInterval,
    SetupSpreadOutChordNotes,
    SetupDelayNotes,
    SetupRotateNotes,
    SetupVelocityGenerator,
    SetupVelocity,
    SetupMidiEcho,
    SetupAudioGain,
    SetupRemoveShortNotes,
    SetupMakeMonophonic,
    SetupVelocityRange,
    SetupAccents,
    SetupShowHideChordNotes,
};

struct Alias {
    const char* oldName;
    const char* name;
};

// Names that older compositions stored.
const Alias kAliases[] = {{"Drum Accents 8ths&16ths", "Accents 4ths/8ths/16ths"}};

} // namespace

// The registry is created on the first call and starts out empty.
VariationRegistry& VariationRegistry::Global() {
    static VariationRegistry registry;
    return registry;
}

VariationRegistry::VariationRegistry() {
    // AddVariation gives up its ownership with release, so the list has to own the items.
    mVariations.ownsItems = true;
}

void VariationRegistry::AddVariation(std::unique_ptr<GeneratorDescriptor> variation) {
    if (variation != nullptr)
        mVariations.AddItem(variation.release());
}

// Pointers handed out by Find or CreateScriptVariation must not be used after this.
void VariationRegistry::Clear() {
    mVariations.MakeEmpty();
}

// Replaces an old name first and then returns the first variation that matches, or null.
const GeneratorDescriptor* VariationRegistry::Find(const char* name) const {
    if (name == nullptr)
        return nullptr;
    for (const Alias& alias : kAliases) {
        if (std::strcmp(name, alias.oldName) == 0)
            name = alias.name;
    }
    for (int32 i = 0; i < mVariations.CountItems(); ++i) {
        const GeneratorDescriptor* variation = mVariations.ItemAt(i);
        if (variation != nullptr && variation->name == name)
            return variation;
    }
    return nullptr;
}

// Copies the prototype, so changes by the caller do not reach the registry.
std::unique_ptr<GeneratorDescriptor> VariationRegistry::Create(const char* name) const {
    const GeneratorDescriptor* prototype = Find(name);
    return prototype != nullptr ? std::make_unique<GeneratorDescriptor>(*prototype) : nullptr;
}

// Returns 0 if the name is known and -1 if not. The out pointer may be null; otherwise it receives
// the shared prototype, or null on failure.
int32 VariationRegistry::CreateScriptVariation(const char* name, const GeneratorDescriptor** out) const {
    const GeneratorDescriptor* prototype = Find(name);
    if (out != nullptr)
        *out = prototype;
    return prototype != nullptr ? 0 : -1;
}

void BuildVariationRegistry(VariationRegistry& registry) {
    // Emptying the list first keeps a second build from adding each variation twice.
    registry.Clear();
    for (const SetupFunction setup : kVariationSetups) {
        auto variation = std::make_unique<GeneratorDescriptor>();
        setup(*variation);
        registry.AddVariation(std::move(variation));
    }
}
