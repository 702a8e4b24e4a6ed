#pragma once
// What the phrase model asks of the script and variation library: the prototype of a variation by name, which
// stored variations are set up from before their values are read. The library proper implements it; tests
// install a fake. Without one no variation is found.

#include "CORVEX/UtilityKit/CxTypes.h"

class GeneratorDescriptor;

class VariationLibraryLookup {
public:
    virtual ~VariationLibraryLookup() = default;

    // 0 with the library's prototype (which callers copy) in out; -1 when no variation has that name.
    virtual int32 CreateScriptVariation(const char* name, const GeneratorDescriptor** out) const = 0;

    static VariationLibraryLookup* Current() { return sCurrent; }
    static void SetCurrent(VariationLibraryLookup* lookup) { sCurrent = lookup; }

private:
    static inline VariationLibraryLookup* sCurrent = nullptr;
};
