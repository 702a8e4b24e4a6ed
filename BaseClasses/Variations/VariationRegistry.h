#pragma once
// The variation registry: one prototype descriptor per built-in variation, fully set up (name,
// explanation, flags, parameters with their initial values, apply function), in menu order. Built once at
// start-up and only read afterwards; phrases and tracks work on copies. It is the variation library the
// phrase model asks for stored variations by name.

#include "BaseClasses/Core/VariationLibraryLookup.h"
#include "CORVEX/UtilityKit/CxOwningList.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <memory>

class GeneratorDescriptor;

class VariationRegistry : public VariationLibraryLookup {
public:
    static VariationRegistry& Global();

    VariationRegistry();
    VariationRegistry(const VariationRegistry&) = delete;
    VariationRegistry& operator=(const VariationRegistry&) = delete;

    void AddVariation(std::unique_ptr<GeneratorDescriptor> variation);
    void Clear();

    int32 CountVariations() const { return mVariations.CountItems(); }
    const GeneratorDescriptor* VariationAt(int32 index) const { return mVariations.ItemAt(index); }
    // The prototype of exactly that name (old names are taken to the current ones); null when none.
    const GeneratorDescriptor* Find(const char* name) const;
    // A fresh copy of the prototype of that name; null when none.
    std::unique_ptr<GeneratorDescriptor> Create(const char* name) const;

    int32 CreateScriptVariation(const char* name, const GeneratorDescriptor** out) const override;

private:
    CxOwningList<GeneratorDescriptor> mVariations;
};

// Empties the registry and sets up every built-in variation in menu order.
void BuildVariationRegistry(VariationRegistry& registry);
