#pragma once
// ScriptDB: the library through which phrase files and the variation panels find variations by name. Its
// records list the variation registry's prototypes in registry order; the registry owns them and is built
// before the library, so the library never deletes a descriptor. No script files are read yet: their
// format is not settled, so the records are exactly the built-in variations.

#include "BaseClasses/Core/VariationLibraryLookup.h"
#include "BaseClasses/Libraries/Database2.h"

class CxList;
class VariationRegistry;

class ScriptDB : public Database2, public VariationLibraryLookup {
public:
    // The registry must outlive the library and is not rebuilt while it lives.
    ScriptDB(const char* folder, const VariationRegistry& registry);
    ~ScriptDB() override;

    // Fills nothing: the records come from the registry.
    int32 ReadRecord(Record2* record, PropertyList* line) override;
    // The registry owns the descriptor; the record lets go of it.
    void DeleteObject(Record2* record) override;

    // 0 with the prototype of that name (old names taken to the current ones) in out, shared with the
    // library; -1 with out unchanged when no record has the name.
    int32 CreateScriptVariation(const char* name, const GeneratorDescriptor** out) const override;

private:
    void AddVariation(const GeneratorDescriptor* variation);

    const VariationRegistry& mRegistry;
};
