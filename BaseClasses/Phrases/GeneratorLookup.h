#pragma once
// What the phrase model asks of the generator registry: the prototype of a rhythm generator by name, which
// stored descriptors are set up from before their values are read. The registry installs itself when it is
// first used; tests may install a fake. Without one no prototype is found.

#include "CORVEX/UtilityKit/CxTypes.h"

class GeneratorDescriptor;

// The library groups of the rhythm and phrase generators, and the entry flag of a rhythm generator.
constexpr const char* kRhythmGeneratorsGroup = "Rhythm Generators";
constexpr const char* kGeneratorsGroup = "Generators";
// Entry flag: the entry is a rhythm generator.
constexpr uint32 kRhythmGeneratorEntry = 0x80;

class GeneratorLookup {
public:
    virtual ~GeneratorLookup() = default;

    // The prototype of the rhythm generator whose name equals name, ignoring ASCII case; null when none.
    virtual const GeneratorDescriptor* FindPrototype(const char* name) const = 0;

    static const GeneratorLookup* Current() { return sCurrent; }
    static void SetCurrent(const GeneratorLookup* lookup) { sCurrent = lookup; }

    // The prototype from the current lookup; null without one.
    static const GeneratorDescriptor* Prototype(const char* name) {
        return sCurrent != nullptr ? sCurrent->FindPrototype(name) : nullptr;
    }

private:
    static inline const GeneratorLookup* sCurrent = nullptr;
};
